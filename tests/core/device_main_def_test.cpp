// Shared state between the UI thread and the device worker: a reader never sees half of a
// model switch.

#include "core/device_main_def.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qv {
namespace {

// Every field depends on the name, so a reader can tell whether a copy mixes two models.
ModelState Model(const char* file, std::size_t buttons, bool light) {
  ModelState m;
  m.model_file = file;
  m.light = light;
  m.buttons.resize(buttons);
  m.button_definitions.resize(buttons);
  return m;
}

// Defaults: profile 1, device type 0, light mode 3 and pending macro key -1.
TEST(DeviceMainDef, StartsWithTheWindowsInitialValues) {
  const DeviceMainDef s;
  EXPECT_EQ(s.current_profile(), 1);
  EXPECT_EQ(s.current_device_type(), 0);
  EXPECT_EQ(s.light_mode(), 3);
  EXPECT_EQ(s.pending_macro_key(), -1);
  EXPECT_FALSE(s.pending_macro() || s.device_present() || s.pages_shown());
  EXPECT_TRUE(s.has_light() && s.show_dpitips() && s.show_savetips());
}

TEST(DeviceMainDef, ModelSwitchIsSeenWhole) {
  DeviceMainDef s;
  s.SetModel(Model("a", 1, true));
  std::atomic<bool> stop{false};
  // Alternates a whole-model UpdateModel with SetModel, with a SetBattery call between them, 20000
  // times.
  std::thread worker([&] {
    for (int i = 0; i < 20000; ++i) {
      if (i % 2 == 0) {
        s.UpdateModel([](ModelState& m) { m = Model("b", 2, false); });
      } else {
        s.SetModel(Model("a", 1, true));
      }
      s.SetBattery(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
    }
    stop = true;
  });
  int torn = 0;
  // Each copy from model() must match "a" or "b" in every field. Any mix counts as torn.
  while (!stop) {
    const ModelState m = s.model();
    const bool a = m.model_file == "a" && m.buttons.size() == 1 && m.button_definitions.size() == 1 && m.light;
    const bool b = m.model_file == "b" && m.buttons.size() == 2 && m.button_definitions.size() == 2 && !m.light;
    if (!a && !b) ++torn;
  }
  worker.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace qv
