// The window and quorvexctl reach the mouse through the same device session: given the same
// remembered model, a scan makes the same model current in both.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/session.h"
#include "main_window_fixture.h"
#include "platform/settings_store.h"

namespace qv::test {
namespace {

struct ChoiceCase {
  const char* name;
  std::int32_t remembered;
  std::int32_t chosen;
};

class SharedSessionTest : public MainWindowTest,
                          public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SharedSessionTest, RememberedModelIsChosenAlikeByWindowAndCommandLine) {
  const ChoiceCase& c = GetParam();
  // Lance by cable and Strix Pro through its receiver.
  mouse_->PlugCable(kLance, true);
  mouse_->PlugReceiver(kStrixPro, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  // The window remembers 101 at start; from here on the stored value is the user's.
  AppContext::Get().WriteSetting("DeviceType", c.remembered);
  window_->QueueTask(task::kStartScan);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(window_->CurrentDeviceType(), c.chosen);
  window_.reset();

  // quorvexctl on the same virtual devices, with the same settings.
  cli::GlobalOptions options;
  options.simulate = true;
  options.sim_devices = {{kLance, sim::SimAttach::kWired}, {kStrixPro, sim::SimAttach::kReceiver}};
  std::ostringstream out, err;
  cli::Session session(options, out, err);
  Environment env;
  env.Set("HOME", home_.path());
  env.Set("XDG_CONFIG_HOME", home_ / "cli-config");
  env.Set("XDG_DATA_HOME", home_ / "cli-data");
  session.SetEnvironment(env);
  SettingsStore stored(SettingsStore::FolderFor(env, AppContext::Get().application_name()));
  ASSERT_NE(stored.OpenOrCreate(), SettingsStore::OpenResult::kFailed);
  ASSERT_TRUE(stored.WriteInt("DeviceType", c.remembered));
  ASSERT_TRUE(session.Open(ProgramFolder())) << err.str();
  EXPECT_EQ(session.ChooseCurrent(), c.chosen) << err.str();
  EXPECT_EQ(session.state().current_device_type(), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedSessionTest,
    ::testing::Values(ChoiceCase{"RememberedOnCable", kLance, kLance},
                      ChoiceCase{"RememberedThroughReceiver", kStrixPro, kStrixPro},
                      // Not plugged: the first model of the catalogue that answers.
                      ChoiceCase{"RememberedAbsent", kShade, kStrixPro},
                      ChoiceCase{"NothingRemembered", 101, kStrixPro}),
    [](const ::testing::TestParamInfo<ChoiceCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qv::test
