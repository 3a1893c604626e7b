#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "platform/folders.h"

namespace qv::cli {
namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

CliRun RunCli(std::vector<const char*> args) {
  args.insert(args.begin(), "quorvexctl");
  GlobalOptions options;
  std::string error;
  CliRun run;
  if (!ParseGlobalOptions(static_cast<int>(args.size()), args.data(), options, error)) {
    run.status = kExitUsage;
    run.err = error;
    return run;
  }
  std::ostringstream out, err;
  std::atomic<bool> interrupted{false};
  run.status = RunCommand(options, ProgramFolder(), out, err, interrupted);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CliList, DefaultSimulationShowsTheReceiverModel) {
  const CliRun run = RunCli({"--simulate", "list"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_NE(lines[0].find("Quorvex Strix Pro"), std::string::npos);
  EXPECT_NE(lines[0].find("type=120"), std::string::npos);
  EXPECT_NE(lines[0].find("connection=receiver"), std::string::npos);
  EXPECT_NE(lines[0].find("state=online"), std::string::npos);
  EXPECT_TRUE(std::regex_search(lines[0], std::regex("firmware=V[0-9A-F]\\.[0-9A-F]{2}")));
  EXPECT_TRUE(std::regex_search(lines[0], std::regex("battery=[0-9]+ ")));
}

TEST(CliList, CableAndSeparateModelsAreListedOnePerDevice) {
  const CliRun run = RunCli({"--simulate=111:wired,125:wired", "list"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_NE(run.out.find("type=111"), std::string::npos);
  EXPECT_NE(run.out.find("type=125"), std::string::npos);
  EXPECT_EQ(run.out.find("connection=receiver"), std::string::npos);
}

TEST(CliList, EveryMouseIsListedHoweverTheOthersAreConnected) {
  const struct {
    const char* spec;
    std::vector<const char*> listed;
  } cases[] = {
      {"--simulate=120:wired,121:receiver",
       {"type=120  connection=wired", "type=121  connection=receiver"}},
      {"--simulate=111:wired,125:receiver,122:receiver",
       {"type=111  connection=wired", "type=125  connection=receiver",
        "type=122  connection=receiver"}},
      {"--simulate=120:wired,111:wired",
       {"type=120  connection=wired", "type=111  connection=wired"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const CliRun run = RunCli({c.spec, "list"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(Lines(run.out).size(), c.listed.size()) << run.out;
    for (const char* line : c.listed) EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  }
}

TEST(CliList, MouseSwitchedOffBehindItsReceiverIsNoDevice) {
  const CliRun run = RunCli({"--simulate=121:receiver-off", "list"});
  EXPECT_EQ(run.status, kExitNoDevice);
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(Lines(run.err).size(), 1u);
  EXPECT_NE(run.err.find("switched on"), std::string::npos);
}

TEST(CliInfo, ReportsTheDeviceInformationOfTheCurrentModel) {
  const CliRun run = RunCli({"--simulate=122:wired", "info"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_NE(run.out.find("Quorvex Vireo"), std::string::npos);
  EXPECT_TRUE(std::regex_search(run.out, std::regex("model code: +VR22")));
  EXPECT_TRUE(std::regex_search(run.out, std::regex("connection: +wired")));
  EXPECT_TRUE(std::regex_search(run.out, std::regex("connected: +1")));
}

TEST(CliWatch, PrintsScheduledReportsInOrder) {
  const CliRun run = RunCli({"--simulate=120:receiver", "--sim-events",
                          "0.1:dpi,0.3:off,0.5:on,0.7:battery=40", "watch", "--seconds", "1.2"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("dpi count=[1-6] index=[0-5]"))) << lines[0];
  EXPECT_EQ(lines[1], "connection connected=0");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("connection connected=1 battery=[0-9]+ state=[0-9]+")))
      << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex("connection connected=1 battery=40 state=[0-9]+")))
      << lines[3];
}

TEST(CliWatch, FollowsUnplugAndPlug) {
  const CliRun run = RunCli({"--simulate=111:wired", "--sim-events",
                          "0.1:unplug-cable,0.3:plug-cable,0.6:dpi", "watch", "--seconds", "1"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0].rfind("device removed ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("VID_1209&PID_0A60&MI_02"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("device arrived ", 0), 0u) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("dpi count=[1-6] index=[0-5]"))) << lines[2];
}

TEST(CliWatch, ReceiverMouseSwitchedOnIsIdentifiedByItsReport) {
  const CliRun run = RunCli({"--simulate=121:receiver-off", "--sim-events", "0.2:on,0.5:dpi", "watch",
                          "--seconds", "1"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0].rfind("connection connected=1", 0), 0u);
  EXPECT_EQ(lines[1].rfind("dpi count=", 0), 0u);
}

TEST(CliUsage, BadInputIsAUsageErrorWithOneLine) {
  const std::vector<std::vector<const char*>> cases = {
      {"frobnicate"}, {}, {"list", "extra"}, {"--simulate", "watch", "--seconds", "x"},
      {"--simulate", "watch", "--bogus"}, {"--simulate=999:wired", "list"}};
  for (const auto& args : cases) {
    const CliRun run = RunCli(args);
    const int expected = (args.size() == 2 && std::string(args[0]) == "--simulate=999:wired")
                             ? kExitNoDevice
                             : kExitUsage;
    EXPECT_EQ(run.status, expected) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
}

TEST(CliUsage, HelpForEveryCommand) {
  for (const char* command : {"list", "info", "watch"}) {
    const CliRun run = RunCli({command, "--help"});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_NE(run.out.find(std::string("quorvexctl [global options] ") + command),
              std::string::npos);
  }
  const CliRun run = RunCli({"--help"});
  EXPECT_EQ(run.status, kExitOk);
  EXPECT_NE(run.out.find("--sim-events"), std::string::npos);
}

// The trace goes to the real standard error, so this runs the program itself.
TEST(CliTrace, EveryLineIsDirectionAndHexBytes) {
  const std::string exe = ProgramFolder() + "quorvexctl";
  ASSERT_TRUE(std::filesystem::exists(exe));
  const std::string cmd = exe + " --simulate --hid-trace info 2>&1 >/dev/null";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0);
  const auto lines = Lines(text);
  ASSERT_GE(lines.size(), 2u);
  const std::regex shape("[WR]( [0-9A-F]{2})+");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
  EXPECT_EQ(lines.front().rfind("W 00 10 ", 0), 0u);  // a write starts with its report id
  bool read_seen = false;
  for (const auto& line : lines) read_seen = read_seen || line[0] == 'R';
  EXPECT_TRUE(read_seen);
}

}  // namespace
}  // namespace qv::cli

namespace qv::cli {
namespace {

// Settings commands keep a database under the data folder: each test gets its own XDG folders
// and virtual-mouse memory file.
class CliSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("qv-cli-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    state_ = (root_ / "mouse.state").string();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  CliRun Cli(std::vector<const char*> args, const char* spec = "--simulate=120:receiver") {
    args.insert(args.begin(), {spec, "--sim-state", state_.c_str()});
    return RunCli(args);
  }

  std::filesystem::path root_;
  std::string state_;
};

// A --sim-state path that holds anything but a state file is refused before the run and left
// as it was; a save that fails at the end fails the command.
TEST_F(CliSettings, StateFileExitCodes) {
  namespace fs = std::filesystem;
  const auto write = [](const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  };
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_EQ(Cli({"dpi", "show"}).status, kExitOk);  // a state file of our own
  write(root_ / "notes.txt", "my notes\n");
  fs::create_symlink(root_ / "notes.txt", root_ / "link");
  fs::create_directory(root_ / "folder");
  fs::copy_file(state_, root_ / "read-only.state");
  fs::permissions(root_ / "read-only.state", fs::perms::owner_read);

  struct Case {
    fs::path path;
    int status;
  };
  const Case cases[] = {
      {root_ / "notes.txt", kExitUsage},
      {root_ / "link", kExitUsage},
      {root_ / "folder", kExitUsage},
      {"/proc/version", kExitUsage},
      {root_ / "read-only.state", kExitNoDevice},            // the change cannot be kept
      {root_ / "no-folder" / "mouse.state", kExitNoDevice},  // nowhere to write
      {root_ / "new.state", kExitOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const CliRun run =
        RunCli({"--simulate=120:receiver", "--sim-state", c.path.c_str(), "dpi", "count", "3"});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != kExitOk) {
      EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    }
  }
  EXPECT_EQ(read(root_ / "notes.txt"), "my notes\n");
  EXPECT_TRUE(fs::is_symlink(root_ / "link"));
  EXPECT_TRUE(fs::is_empty(root_ / "folder"));
  EXPECT_EQ(read(root_ / "read-only.state"), read(state_));
  EXPECT_TRUE(fs::is_regular_file(root_ / "new.state"));
}

TEST_F(CliSettings, ValueSetInOneRunIsReadBackFromTheMouseInTheNext) {
  ASSERT_EQ(Cli({"dpi", "stage", "2", "2475"}).status, kExitOk);
  ASSERT_EQ(Cli({"rate", "set", "8000"}).status, kExitOk);
  ASSERT_EQ(Cli({"sleep", "10"}).status, kExitOk);
  // A fresh database: what shows now can only have come back from the mouse.
  std::filesystem::remove_all(root_ / "data");
  const CliRun dpi = Cli({"dpi", "show"});
  ASSERT_EQ(dpi.status, kExitOk) << dpi.err;
  EXPECT_TRUE(std::regex_search(dpi.out, std::regex("\\n  2  2450  ")))  // rounded to the step
      << dpi.out;
  const CliRun rate = Cli({"rate", "show"});
  EXPECT_NE(rate.out.find("report rate: 8000 Hz"), std::string::npos) << rate.out;
  const CliRun all = Cli({"settings"});
  EXPECT_NE(all.out.find("sleep_light=60\n"), std::string::npos) << all.out;
}

TEST_F(CliSettings, RejectedValuesChangeNothing) {
  const CliRun before = Cli({"settings"});
  ASSERT_EQ(before.status, kExitOk) << before.err;
  const std::vector<std::vector<const char*>> bad = {
      {"dpi", "stage", "6", "800"}, {"dpi", "stage", "0", "fast"}, {"dpi", "count", "7"},
      {"dpi", "colour", "1", "#12345"}, {"rate", "set", "300"},     {"lod", "3"},
      {"sensor", "0x01"},           {"sleep", "7"},                 {"wake", "maybe"}};
  for (const auto& args : bad) {
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, kExitUsage) << args[0] << ' ' << args[1];
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
  EXPECT_EQ(Cli({"settings"}).out, before.out);
}

TEST_F(CliSettings, HighRatesOnlyWhereTheModelOffersThem) {
  const CliRun lance = Cli({"rate", "set", "2000"}, "--simulate=111:wired");
  EXPECT_EQ(lance.status, kExitUsage) << lance.out;
  const CliRun shown = Cli({"rate", "show"}, "--simulate=111:wired");
  EXPECT_NE(shown.out.find("offered: 125 250 500 1000\n"), std::string::npos) << shown.out;
  // Step 5 (the Vireo) is not enough for any of the high rates.
  EXPECT_EQ(Cli({"rate", "set", "2000"}, "--simulate=122:wired").status, kExitUsage);
  const CliRun vireo = Cli({"rate", "show"}, "--simulate=122:wired");
  EXPECT_NE(vireo.out.find("offered: 125 250 500 1000\n"), std::string::npos) << vireo.out;
}

TEST_F(CliSettings, ProfilesSwitchAndRenameKeepUtf8) {
  ASSERT_EQ(Cli({"profile", "rename", "3", "Ünïcode & \"quotes\" 配置"}).status, kExitOk);
  ASSERT_EQ(Cli({"profile", "switch", "3"}).status, kExitOk);
  const CliRun list = Cli({"profile", "list"});
  EXPECT_NE(list.out.find("* 3  Ünïcode & \"quotes\" 配置\n"), std::string::npos) << list.out;
  EXPECT_EQ(Cli({"profile", "switch", "9"}).status, kExitUsage);
  EXPECT_EQ(Cli({"profile", "rename", "1", ""}).status, kExitUsage);
}

TEST_F(CliSettings, DpiCountKeepsTheCurrentStageInside) {
  ASSERT_EQ(Cli({"dpi", "count", "6"}).status, kExitOk);
  ASSERT_EQ(Cli({"dpi", "current", "5"}).status, kExitOk);
  ASSERT_EQ(Cli({"dpi", "count", "3"}).status, kExitOk);
  const CliRun show = Cli({"dpi", "show"});
  EXPECT_NE(show.out.find("stages: 3  current: 2"), std::string::npos) << show.out;
  EXPECT_EQ(Cli({"dpi", "current", "3"}).status, kExitUsage);
}

TEST_F(CliSettings, NoMouseIsExitOneAndNoDatabase) {
  const CliRun run = Cli({"dpi", "show"}, "--simulate=121:receiver-off");
  EXPECT_EQ(run.status, kExitNoDevice);
  EXPECT_EQ(Lines(run.err).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(root_ / "data" / "quorvex" / "db" / "vireo_air_data1.db"));
}

TEST_F(CliSettings, ModelWithoutTheOptionSaysSo) {
  // The Lance's description file hides the sensor options.
  const CliRun run = Cli({"sensor", "0x04"}, "--simulate=111:wired");
  EXPECT_EQ(run.status, kExitNoDevice);
  EXPECT_NE(run.err.find("has no sensor option"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qv::cli
