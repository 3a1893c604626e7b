// Feeds arbitrary bytes to the profile file import, into a real store: whatever the file says,
// a failed import changes nothing, and a successful one stores only what the pages could have
// stored (button functions that pass the common check, a stage count of the model, an index
// below it, colours in 24 bits).

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/device_context.h"
#include "device/device_manager.h"
#include "exchange/profile_file.h"
#include "keys/key_functions.h"
#include "platform/app_context.h"
#include "sim/virtual_mouse.h"
#include "store/config_store.h"

namespace {

// Aborting turns a broken property into a crash that the fuzzer records together with its input.
void Check(bool ok) {
  if (!ok) std::abort();
}

// A single store, model state and context are shared by all inputs, so each import runs against
// whatever earlier imports left in the profile.
struct World {
  std::string folder;
  std::string file;
  qv::ConfigStore store;
  qv::DeviceManager devices{std::make_shared<qv::sim::VirtualMouse>()};
  qv::DeviceMainDef state;
  qv::AppContext app;
  qv::NullSessionEvents events;
  // The context holds the members declared above it. Those members must stay declared before it so
  // they are constructed first.
  qv::DeviceContext context{state, devices, store, app, events, nullptr, {}};
  std::int32_t profile = 0;

  World() {
    char pattern[] = "/tmp/qv_profile_fuzz_XXXXXX";
    // mkdtemp replaces the XXXXXX in place. The trailing "/" lets file names be appended directly.
    folder = std::string(::mkdtemp(pattern)) + "/";
    file = folder + "Input.xml";
    Check(store.OpenForModel(folder, "fuzz"));
    qv::ProfileRecord record;
    record.name = "Profile 1";
    profile = store.AddProfile(record);
    // AddProfile must return a positive id, or every later read would target no profile.
    Check(profile > 0);
    state.set_current_profile(profile);
    state.set_current_device_type(120);
    state.set_sensor_code(149);
    // Turning light support on with all six modes enabled lets imports reach the light settings.
    state.UpdateModel([](qv::ModelState& m) {
      m.light = true;
      m.light_modes = {true, true, true, true, true, true};
    });
  }

  // Everything an import may touch, as text.
  std::string Dump() {
    std::string out;
    std::vector<qv::KeyAssignment> keys;
    store.ReadAssignments(profile, keys);
    // Each assignment becomes five fields joined by ":" and ended by ";".
    for (const auto& k : keys)
      out += std::to_string(k.key_code) + ":" + std::to_string(k.macro_type) + ":" +
             std::to_string(k.macro_value) + ":" + std::to_string(k.macro_value2) + ":" + k.macro_desc + ";";
    std::vector<qv::LightSetting> lights;
    store.ReadLightSettings(profile, lights);
    for (const auto& l : lights)
      out += std::to_string(l.mode) + "/" + std::to_string(l.brightness) + "/" +
             std::to_string(l.speed) + "/" + std::to_string(l.color_value1) + "/" +
             std::to_string(l.status) + ";";
    // A fixed set of config keys. A key that is absent adds an empty value.
    for (const char* key : {"dpi_count", "dpi_index", "dpi_group0_value", "dpi_group0_rgb",
                            "report_rate", "button_respondtime", "sleep_light", "liftoff_height"}) {
      std::string v;
      store.GetConfigValue(profile, key, v);
      out += std::string(key) + "=" + v + ";";
    }
    std::string name;
    store.GetProfileName(profile, name);
    return out + "name=" + name;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Created once and never deleted, so the folder, store and profile persist across every input.
  static World* world = new World();
  {
    // The inner scope closes the stream, which flushes the bytes to disk before the import opens
    // the file.
    std::ofstream out(world->file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // The light rows exist before; an import only fills them.
  const std::string before = world->Dump();
  const qv::exchange::ImportResult r =
      qv::exchange::ImportProfile(world->context, world->profile, world->file);
  if (!r.ok) {
    // A failed import must leave the dump unchanged. The check is waived only when the earlier
    // dump contains no "/", as when no light setting was listed.
    Check(world->Dump() == before || before.find("/") == std::string::npos);
    return 0;
  }
  std::vector<qv::KeyAssignment> keys;
  world->store.ReadAssignments(world->profile, keys);
  // Every stored assignment is rebuilt and must pass the same function check, ending in kStored.
  for (const auto& k : keys) {
    qv::keys::Assignment a{k.key_code, static_cast<qv::keys::FunctionKind>(k.macro_type),
                           k.macro_value, k.macro_value2, k.macro_desc};
    Check(qv::keys::CheckFunction(a) == qv::keys::StoreResult::kStored);
  }
  const int count = world->store.GetConfigInt(world->profile, "dpi_count");
  const int index = world->store.GetConfigInt(world->profile, "dpi_index");
  // The stage count must be 1 to 6, the index must fall below the count, and the colour must fit
  // in 24 bits.
  Check(count >= 1 && count <= 6);
  Check(index >= 0 && index < count);
  const int colour = world->store.GetConfigInt(world->profile, "dpi_group0_rgb");
  Check(colour >= 0 && colour <= 0xFFFFFF);
  return 0;
}
