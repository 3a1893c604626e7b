// The factory reset: the mouse first, then the store, then what the mouse holds read back;
// nothing of the store goes when the mouse did not take the reset.

#include <gtest/gtest.h>

#include "lighting/light_jobs.h"
#include "perf_fixture.h"
#include "performance/factory_reset.h"
#include "protocol/commands.h"

namespace qv::test {
namespace {

class FactoryResetTest : public PerfFixture {
 protected:
  void SetUp() override {
    Connect(kStrix);
    state.set_sensor_code(149);
    state.UpdateModel([](ModelState& m) {
      m.light = true;
      m.light_modes = {true, true, true, true, true, true};
    });
    ProfileRecord record;
    record.name = "Profile 2";
    second = store.AddProfile(record);
    KeyAssignment a;
    a.profile = second;
    a.key_code = 3;
    a.macro_type = 9;
    a.macro_value = 1;
    ASSERT_GT(store.StoreAssignment(a), 0);
    state.set_current_profile(second);
    ASSERT_TRUE(store.SetConfigValue(second, "report_rate", "8"));
    // The mouse was changed by hand: the reset must bring back its factory memory.
    sim::MouseMemory m = Memory(kStrix);
    m.report_rate = 2;
    m.light.mode = 1;
    ASSERT_TRUE(mouse->SetMemory(kStrix, m));
    recorder->ClearLog();
  }
  performance::FactoryResetTimings fast{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
  performance::SynchronisedTypes synced;
  std::int32_t second = 0;
};

TEST_F(FactoryResetTest, TheMouseIsResetThenTheStoreThenReadBack) {
  synced.Add(kStrix);
  ASSERT_TRUE(performance::FactoryReset(context, synced, fast));
  const std::vector<std::uint8_t> commands = recorder->Commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(commands[0], protocol::kSetFactoryReset);
  EXPECT_EQ(commands[1], protocol::kSetLightControl);
  EXPECT_EQ(commands[2], protocol::kGetLight);
  // The factory memory has its lights in mode 4: no second light reset; the read-back follows.
  EXPECT_NE(std::find(commands.begin() + 3, commands.end(), protocol::kGetReportRate), commands.end());
  EXPECT_EQ(state.current_profile(), 1);
  std::vector<KeyAssignment> rows;
  EXPECT_EQ(store.ReadAssignments(second, rows), 0);
  EXPECT_EQ(store.GetConfigInt(1, "report_rate"), 1);  // what the reset mouse reported
  EXPECT_EQ(store.GetActiveLightMode(1), 4);
  EXPECT_TRUE(synced.Contains(kStrix));
}

TEST_F(FactoryResetTest, AResetTheMouseDidNotTakeLeavesTheStoreAlone) {
  recorder->Unanswered(protocol::kSetFactoryReset);
  EXPECT_FALSE(performance::FactoryReset(context, synced, fast));
  EXPECT_EQ(recorder->Commands(), std::vector<std::uint8_t>{protocol::kSetFactoryReset});
  EXPECT_EQ(state.current_profile(), second);
  std::vector<KeyAssignment> rows;
  EXPECT_EQ(store.ReadAssignments(second, rows), 1);
  EXPECT_EQ(store.GetConfigInt(second, "report_rate"), 8);
  EXPECT_EQ(Memory(kStrix).report_rate, 2);
}

}  // namespace
}  // namespace qv::test
