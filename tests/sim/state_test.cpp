// The mouse's memory kept in a file between runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "protocol/answers.h"
#include "sim/sim_state.h"
#include "sim_harness.h"

namespace qv::sim::test {
namespace {

using namespace qv::protocol;
namespace fs = std::filesystem;

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qv_sim_state_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "sim.state").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A sim whose Strix Pro and Vireo Air memories differ from the factory in every group.
  static void Change(VirtualMouse& sim) {
    sim.PlugCable(kStrix, true);
    auto h = OpenInterface(sim, 0x0A5A);
    DpiStages stages;
    stages.count = 6;
    stages.index = 5;
    stages.codes = {1, 2, 3, 4, 5, 600};
    LightEffect light;
    light.mode = 2;
    light.brightness = 1;
    light.speed = 7;
    light.colours = {7, 6, 5, 4, 3, 2, 0xFFFFFF};
    std::vector<MacroEvent> events(9, MacroEvent{kMacroButtonDown, 300, 1});
    const Request requests[] = {
        BuildSetReportRate(32), BuildSetDpiStages(stages), BuildSetDpiColours({{1, 2, 3, 4, 5, 6}}),
        BuildSetLight(light), BuildSetSensorOptions({2, 0x0C}), BuildSetPowerOptions({90, 0, 0, 20}),
    };
    for (const Request& r : requests) ASSERT_EQ(Ask(*h, r)[1], 0x00);
    for (const Request& p : BuildSetMacro(BuildMacroBlock(6, events))) Ask(*h, p);
    sim.SetBattery(kVireoAir, 12, 1);
  }

  void WriteFile(const std::string& text) {
    std::ofstream out(path_, std::ios::binary);
    out << text;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(StateFile, RoundTripKeepsEveryModelsMemory) {
  VirtualMouse first;
  Change(first);
  ASSERT_TRUE(first.SaveState(path_));
  // Nothing beside the file is left over from the atomic write.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  VirtualMouse second;
  ASSERT_TRUE(second.LoadState(path_));
  for (const ModelStatus& s : first.Models()) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(second.Memory(s.device_type), first.Memory(s.device_type));
    EXPECT_EQ(second.Status(s.device_type)->battery_level, s.battery_level);
  }
  EXPECT_EQ(second.Memory(kStrix)->macros.size(), 1u);
  // Saving again over the old file replaces it.
  second.FactoryResetAll();
  ASSERT_TRUE(second.SaveState(path_));
  VirtualMouse third;
  ASSERT_TRUE(third.LoadState(path_));
  EXPECT_EQ(third.Memory(kStrix), VirtualMouse().Memory(kStrix));
}

TEST_F(StateFile, MissingOrCorruptFilesGiveFactoryMemory) {
  VirtualMouse saved;
  Change(saved);
  ASSERT_TRUE(saved.SaveState(path_));
  const std::string good = ReadWholeFile(path_).value_or("");
  ASSERT_NE(good.find("end\n"), std::string::npos);

  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut off", good.substr(0, good.size() / 2)},
      {"no end", replace("end\n", "")},
      {"something after the end", good + "rate 2\n"},
      {"wrong header", replace("quorvex-sim-state 1", "quorvex-sim-state 2")},
      {"not a number", replace("rate 32", "rate fast")},
      {"out of range", replace("rate 32", "rate 300")},
      {"stage beyond the count", replace("dpi 6 5", "dpi 3 5")},
      {"no stages", replace("dpi 6 5", "dpi 0 0")},
      {"field twice", replace("rate 32\n", "rate 32\nrate 8\n")},
      {"field missing", replace("rate 32\n", "")},
      {"odd hex", replace("keys 1", "keys ")},
      {"macro of another key", replace("macro 6 06", "macro 7 06")},
      {"binary garbage", std::string("\x00\xff\x13quorvex", 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.text);
    VirtualMouse sim;
    Change(sim);  // whatever was there before the load goes
    EXPECT_FALSE(sim.LoadState(path_));
    for (const ModelStatus& s : sim.Models())
      EXPECT_EQ(sim.Memory(s.device_type), VirtualMouse().Memory(s.device_type)) << s.name;
  }
  fs::remove(path_);
  VirtualMouse sim;
  EXPECT_FALSE(sim.LoadState(path_));
  EXPECT_EQ(sim.Memory(kStrix), VirtualMouse().Memory(kStrix));
}

TEST_F(StateFile, ModelsTheFileDoesNotKnowKeepFactoryMemory) {
  VirtualMouse saved;
  Change(saved);
  ASSERT_TRUE(saved.SaveState(path_));
  // A sim of only one other model loads the file and ignores the rest.
  std::vector<ModelDescription> one = {DefaultModels()[1]};
  VirtualMouse lance(one);
  EXPECT_TRUE(lance.LoadState(path_));
  EXPECT_EQ(lance.Memory(kLance), VirtualMouse(one).Memory(kLance));
}

TEST_F(StateFile, SavingIntoAMissingFolderFailsAndLeavesNothing) {
  VirtualMouse sim;
  EXPECT_FALSE(sim.SaveState((dir_ / "missing" / "sim.state").string()));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace qv::sim::test
