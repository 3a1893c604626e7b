// The mouse's memory kept in a file between runs.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
    // The folder name combines the random seed and the test name, so tests in one run never share
    // a folder. Any leftover from an earlier run is removed before the folder is created.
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
    // Every request must be accepted. The macro packets' answers are not checked, but RoundTrip
    // expects one stored macro. The Vireo Air battery is set so the battery also takes part in the
    // round trip.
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

  void WriteFile(const std::string& text) { WriteText(path_, text); }
  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }

  // Every entry of the test folder: its name, kind, and contents or link target.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> out;
    // A directory entry's is_symlink does not follow the link, so a link records its target text
    // and never the file behind it. A file that cannot be read records "?".
    for (const auto& e : fs::directory_iterator(dir_)) {
      const fs::path& p = e.path();
      if (e.is_symlink())
        out[p.filename().string()] = "link " + fs::read_symlink(p).string();
      else if (e.is_regular_file())
        out[p.filename().string()] = "file " + ReadWholeFile(p.string()).value_or("?");
      else
        out[p.filename().string()] = "other";
    }
    return out;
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
    // Every model's memory and battery level must match, including models Change never touched.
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

  // The lambda copies the good text and swaps the first occurrence of a pattern. EXPECT_NE reports
  // a pattern missing from the saved text, which would mean the case no longer exercises what its
  // name says.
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
    // A failed load wipes what Change set: every model is back to factory memory, not left half
    // loaded.
    EXPECT_FALSE(sim.LoadState(path_));
    for (const ModelStatus& s : sim.Models())
      EXPECT_EQ(sim.Memory(s.device_type), VirtualMouse().Memory(s.device_type)) << s.name;
  }
  fs::remove(path_);
  VirtualMouse sim;
  // A file that does not exist also fails LoadState and leaves factory memory.
  EXPECT_FALSE(sim.LoadState(path_));
  EXPECT_EQ(sim.Memory(kStrix), VirtualMouse().Memory(kStrix));
}

TEST_F(StateFile, ModelsTheFileDoesNotKnowKeepFactoryMemory) {
  VirtualMouse saved;
  Change(saved);
  ASSERT_TRUE(saved.SaveState(path_));
  // A sim of only one other model loads the file and ignores the rest.
  std::vector<ModelDescription> one = {DefaultModels()[1]};
  // The sim knows only one model. It loads the file, which holds other models' data, and that
  // model keeps its factory memory because Change never touched it.
  VirtualMouse lance(one);
  EXPECT_TRUE(lance.LoadState(path_));
  EXPECT_EQ(lance.Memory(kLance), VirtualMouse(one).Memory(kLance));
}

TEST_F(StateFile, SavingIntoAMissingFolderFailsAndLeavesNothing) {
  VirtualMouse sim;
  EXPECT_FALSE(sim.SaveState((dir_ / "missing" / "sim.state").string()));
  // The failed save creates no folder on its way.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// Only a missing file or a state file is ever read as memory or replaced; whatever else is at
// the path stays exactly as it was, and nothing is left beside it.
TEST_F(StateFile, OnlyAMissingFileOrAStateFileIsUsed) {
  VirtualMouse saved;
  ASSERT_TRUE(saved.SaveState(path_));
  const std::string state = ReadWholeFile(path_).value_or("");
  const std::string text_file = (dir_ / "notes.txt").string();
  WriteText(text_file, "my notes\n");

  struct Case {
    const char* name;
    std::function<std::string()> make;  // creates the thing, returns the path to give
    StatePath::Kind kind;
    const char* problem;  // part of the reason, for refused paths
  };
  // For accepted paths the expected problem is empty, and find("") returns 0, so that check always
  // passes for them.
  const std::vector<Case> cases = {
      {"missing", [&] { return (dir_ / "new.state").string(); }, StatePath::kMissing, ""},
      {"state file", [&] { return path_; }, StatePath::kStateFile, ""},
      {"state file of a later version",
       [&] {
         WriteText((dir_ / "v2.state").string(), "quorvex-sim-state 2\nwhatever\n");
         return (dir_ / "v2.state").string();
       },
       StatePath::kStateFile, ""},
      {"text file", [&] { return text_file; }, StatePath::kRefused,
       "not a virtual mouse state file"},
      {"empty file",
       [&] {
         WriteText((dir_ / "empty").string(), "");
         return (dir_ / "empty").string();
       },
       StatePath::kRefused, "not a virtual mouse state file"},
      {"directory", [&] { return dir_.string(); }, StatePath::kRefused, "directory"},
      {"link to a state file",
       [&] {
         fs::create_symlink(path_, dir_ / "link.state");
         return (dir_ / "link.state").string();
       },
       StatePath::kRefused, "symbolic link"},
      {"link to a text file",
       [&] {
         fs::create_symlink(text_file, dir_ / "link.txt");
         return (dir_ / "link.txt").string();
       },
       StatePath::kRefused, "symbolic link"},
      {"dangling link",
       [&] {
         fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
         return (dir_ / "dangling").string();
       },
       StatePath::kRefused, "symbolic link"},
      {"named pipe",
       [&] {
         const std::string fifo = (dir_ / "fifo").string();
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
         return fifo;
       },
       StatePath::kRefused, "not a regular file"},
      // Unreadable by its mode even for root, who the kernel lets read anything.
      {"unreadable state file",
       [&] {
         const std::string locked = (dir_ / "locked.state").string();
         WriteText(locked, state);
         fs::permissions(locked, fs::perms::none);
         return locked;
       },
       StatePath::kRefused, "not readable"},
      {"below a file", [&] { return text_file + "/x"; }, StatePath::kRefused, "Not a directory"},
      {"system file", [] { return std::string("/proc/version"); }, StatePath::kRefused,
       "not a virtual mouse state file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    const StatePath found = InspectStatePath(path);
    EXPECT_EQ(found.kind, c.kind);
    EXPECT_NE(found.problem.find(c.problem), std::string::npos) << found.problem;
    // A reason must fit on one line.
    EXPECT_EQ(found.problem.find('\n'), std::string::npos);

    // The snapshot is taken after make, so whatever the case created belongs to the baseline.
    const auto before = Snapshot();
    VirtualMouse sim;
    std::string problem;
    const VirtualMouse::StateLoad loaded = sim.LoadStateFile(path, problem);
    std::string why;
    // Load and save both run on every path. For a missing path, the save then creates the file.
    const bool written = sim.SaveState(path, &why);
    if (c.kind == StatePath::kRefused) {
      EXPECT_EQ(loaded, VirtualMouse::StateLoad::kRefused);
      EXPECT_EQ(problem, found.problem);
      EXPECT_FALSE(written);
      EXPECT_FALSE(why.empty());
      // A refused path must come through the failed load and save unchanged, including link
      // targets and files in the folder.
      EXPECT_EQ(Snapshot(), before);  // nothing replaced, nothing left over
    } else {
      EXPECT_NE(loaded, VirtualMouse::StateLoad::kRefused);
      EXPECT_TRUE(written) << why;
      // The sim holds factory memory, as did the sim that wrote state, so the save must leave
      // exactly that text. This holds even for the later-version file it overwrites.
      EXPECT_EQ(ReadWholeFile(path), state);
    }
  }
  // The text file, reached through a link and as a parent of a path, still has its contents.
  EXPECT_EQ(ReadWholeFile(text_file), "my notes\n");
}

TEST_F(StateFile, LoadTellsAFirstRunFromADamagedFile) {
  VirtualMouse sim;
  std::string problem;
  // A missing file reports kMissing with an empty problem, which sets a first run apart from
  // damage.
  EXPECT_EQ(sim.LoadStateFile(path_, problem), VirtualMouse::StateLoad::kMissing);
  EXPECT_EQ(problem, "");
  WriteFile("quorvex-sim-state 1\nmodel 120\nrate fast\nend\n");
  // The header is right but "rate fast" does not parse, so the file counts as ours yet damaged,
  // and a problem is given.
  EXPECT_EQ(sim.LoadStateFile(path_, problem), VirtualMouse::StateLoad::kDamaged);
  EXPECT_FALSE(problem.empty());
  // A damaged file of ours is replaced by the next save.
  EXPECT_TRUE(sim.SaveState(path_));
  EXPECT_EQ(sim.LoadStateFile(path_, problem), VirtualMouse::StateLoad::kLoaded);
}

TEST_F(StateFile, ReadOnlyStateFileIsNotReplaced) {
  VirtualMouse saved;
  ASSERT_TRUE(saved.SaveState(path_));
  const std::string before = ReadWholeFile(path_).value_or("");
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Unchanged memory needs no write.
  EXPECT_TRUE(saved.SaveState(path_));
  Change(saved);
  std::string why;
  // After Change the memory differs, so a write is needed, and it fails with a reason naming
  // read-only.
  EXPECT_FALSE(saved.SaveState(path_, &why));
  EXPECT_NE(why.find("read-only"), std::string::npos) << why;
  EXPECT_EQ(ReadWholeFile(path_), before);
  // The refused save changed nothing and left no other file in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(StateFile, ReplacedFileKeepsItsPermissions) {
  VirtualMouse sim;
  ASSERT_TRUE(sim.SaveState(path_));
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  Change(sim);
  ASSERT_TRUE(sim.SaveState(path_));
  // Masking compares only the permission bits: the replaced file must keep mode 0600.
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace qv::sim::test
