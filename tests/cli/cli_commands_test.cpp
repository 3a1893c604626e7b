/*
 * Tests the quorvexctl command line end to end against simulated mice, checking exit codes, the
 * exact text on standard output and standard error, and what ends up in the virtual mouse's memory
 * file. Most tests call RunCli, which parses the global options and runs the command in-process
 * with string streams, so output can be compared directly. The two HID-trace tests instead start
 * the built program through a shell, because the trace is written to the real standard error. The
 * CliSettings fixture and its subclasses give each test private XDG folders and a --sim-state
 * file, so settings persist from one run to the next within a test. CliLight and CliKeys then read
 * the light and key lines back out of that file.
 */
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
#include "cli/button_commands.h"
#include "platform/folders.h"

namespace qv::cli {
namespace {

// Outcome of one in-process run: the exit status and the full text written to the command's
// standard output and standard error.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs one command line in-process and captures its result. A parse error in the global options
// returns kExitUsage with the parser's message as err and leaves out empty, without calling
// RunCommand.
CliRun RunCli(std::vector<const char*> args) {
  // The parser expects argv[0] to be the program name, so the test arguments start at index 1,
  // just as in a real invocation.
  args.insert(args.begin(), "quorvexctl");
  GlobalOptions options;
  std::string error;
  CliRun run;
  // Only failures of the global option parse are caught here. Errors in a command's own arguments
  // come back from RunCommand as its return status.
  if (!ParseGlobalOptions(static_cast<int>(args.size()), args.data(), options, error)) {
    run.status = kExitUsage;
    run.err = error;
    return run;
  }
  std::ostringstream out, err;
  // Nothing sets this flag, so a watch command runs until its --seconds limit and is never cut
  // short.
  std::atomic<bool> interrupted{false};
  // ProgramFolder() is passed as the program's folder, the same location the trace tests use to
  // find the built executable.
  run.status = RunCommand(options, ProgramFolder(), out, err, interrupted);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Splits text on newlines with getline. A trailing newline does not add an empty last line, so
// "a\nb\n" gives 2 lines and an empty string gives 0. The tests rely on this to count messages,
// for example "exactly one line on stderr".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A bare --simulate gives exactly one mouse: the type 120 model on its receiver. The firmware and
// battery parts are matched loosely because the simulation chooses those values.
TEST(CliList, DefaultSimulationShowsTheReceiverModel) {
  const CliRun run = RunCli({"--simulate", "list"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex("Quorvex Strix Pro  \\(type 120\\)  receiver  online  firmware "
                           "V[0-9A-F]\\.[0-9A-F]{2}  battery [0-9]+ %, (not )?charging")))
      << lines[0];
}

// The human-readable list says "battery none (wired only)" for a cable-only model, while
// --porcelain prints "-" for both battery and charging rather than a number.
TEST(CliList, WordsForPeopleAndKeyValueFieldsForScripts) {
  // A cable-only model has no battery: said in words, not as level 0.
  const CliRun people = RunCli({"--simulate=111:wired", "list"});
  ASSERT_EQ(people.status, kExitOk) << people.err;
  EXPECT_TRUE(std::regex_match(
      people.out, std::regex("Quorvex Lance  \\(type 111\\)  wired  online  firmware "
                             "V[0-9A-F]\\.[0-9A-F]{2}  battery none \\(wired only\\)\n")))
      << people.out;

  // Porcelain output is one line per device of tab-separated key=value fields in a fixed order,
  // with a single trailing newline, so regex_match checks the whole string.
  const CliRun lance = RunCli({"--simulate=111:wired", "list", "--porcelain"});
  ASSERT_EQ(lance.status, kExitOk) << lance.err;
  EXPECT_TRUE(std::regex_match(lance.out,
                               std::regex("name=Quorvex Lance\ttype=111\tconnection=wired\tstate="
                                          "online\tfirmware=V1\\.03\tbattery=-\tcharging=-\n")))
      << lance.out;
  // Only the tail of the line is checked here: a numeric battery level followed by charging=yes or
  // charging=no.
  const CliRun strix =
      RunCli({"--simulate=120:receiver", "--sim-events", "0:battery=40", "list", "--porcelain"});
  ASSERT_EQ(strix.status, kExitOk) << strix.err;
  EXPECT_TRUE(std::regex_search(strix.out, std::regex("\tbattery=[0-9]+\tcharging=(yes|no)\n")))
      << strix.out;
}

// Each spec mixes connection kinds and orders. The list must have exactly one line per simulated
// mouse, and each expected "(type N)  connection" fragment must appear somewhere in the output.
TEST(CliList, EveryMouseIsListedHoweverTheOthersAreConnected) {
  const struct {
    const char* spec;
    std::vector<const char*> listed;
  } cases[] = {
      {"--simulate=120:wired,121:receiver",
       {"(type 120)  wired", "(type 121)  receiver"}},
      {"--simulate=111:wired,125:receiver,122:receiver",
       {"(type 111)  wired", "(type 125)  receiver",
        "(type 122)  receiver"}},
      {"--simulate=120:wired,111:wired",
       {"(type 120)  wired", "(type 111)  wired"}},
  };
  // SCOPED_TRACE tags every failure inside the loop with the spec that produced it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const CliRun run = RunCli({c.spec, "list"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(Lines(run.out).size(), c.listed.size()) << run.out;
    for (const char* line : c.listed) EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  }
}

// A receiver whose mouse is switched off counts as no device. Nothing goes to stdout, and a single
// stderr line asks the user to switch the mouse on.
TEST(CliList, MouseSwitchedOffBehindItsReceiverIsNoDevice) {
  const CliRun run = RunCli({"--simulate=121:receiver-off", "list"});
  EXPECT_EQ(run.status, kExitNoDevice);
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(Lines(run.err).size(), 1u);
  EXPECT_NE(run.err.find("switched on"), std::string::npos);
}

// Checks that info prints labelled fields in words. The last check makes sure no internal terms
// such as "step" or "state" leak into the text meant for people.
TEST(CliInfo, ReportsTheDeviceInformationOfTheCurrentModelInWords) {
  const CliRun run = RunCli({"--simulate=122:wired", "info"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_NE(run.out.find("Quorvex Vireo"), std::string::npos);
  EXPECT_TRUE(std::regex_search(run.out, std::regex("model code: +VR22\n")));
  EXPECT_TRUE(std::regex_search(run.out, std::regex("connection: +wired\n")));
  EXPECT_TRUE(std::regex_search(run.out, std::regex("DPI range: +[0-9]+ to [0-9]+ ")));
  EXPECT_TRUE(
      std::regex_search(run.out, std::regex("report rates: +125, 250, 500, 1000[0-9, ]* Hz\n")));
  EXPECT_TRUE(std::regex_search(run.out, std::regex("mouse: +connected\n")));
  // regex_search finds the words anywhere in the output, so this fails if either word appears at
  // all.
  EXPECT_FALSE(std::regex_search(run.out, std::regex("step|state")));

  // The Lance's figures are checked exactly: a range of 100 to 4800 with sensor code 16, rates up
  // to 1000 Hz, and no battery.
  const CliRun lance = RunCli({"--simulate=111:wired", "info"});
  ASSERT_EQ(lance.status, kExitOk) << lance.err;
  EXPECT_TRUE(
      std::regex_search(lance.out, std::regex("DPI range: +100 to 4800 \\(sensor code 16\\)\n")));
  EXPECT_TRUE(std::regex_search(lance.out, std::regex("report rates: +125, 250, 500, 1000 Hz\n")));
  EXPECT_TRUE(std::regex_search(lance.out, std::regex("battery: +none \\(wired only\\)\n")));
}

// With --porcelain, info keeps the raw codes (sensor_code, rate_step, battery_level=0 for a wired
// model) that the human-readable form turns into words.
TEST(CliInfo, PorcelainKeepsTheMouseCodesForScripts) {
  const CliRun run = RunCli({"--simulate=111:wired", "info", "--porcelain"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  for (const char* line : {"device_type=111\n", "connection=wired\n", "sensor_code=16\n",
                           "dpi_min=100\n", "dpi_max=4800\n", "rate_step=4\n",
                           "report_rates=125,250,500,1000\n", "battery_level=0\n", "connected=1\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  // Every line must be a lowercase key, an equals sign, then any value, so scripts can split on
  // the first "=".
  for (const auto& line : Lines(run.out))
    EXPECT_TRUE(std::regex_match(line, std::regex("[a-z_]+=.*"))) << line;
}

// Events are scheduled in seconds from the start of the run. The last one is at 0.7 s, within the
// 1.2 s watch, so exactly four lines appear in event order: a DPI change, offline, back online
// with a battery report, and the new battery level of 40.
TEST(CliWatch, PrintsScheduledReportsInOrder) {
  const CliRun run = RunCli({"--simulate=120:receiver", "--sim-events",
                          "0.1:dpi,0.3:off,0.5:on,0.7:battery=40", "watch", "--seconds", "1.2"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("dpi stage [1-4] of 4"))) << lines[0];
  EXPECT_EQ(lines[1], "mouse offline");
  EXPECT_TRUE(
      std::regex_match(lines[2], std::regex("mouse online, battery [0-9]+ %, (not )?charging")))
      << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex("mouse online, battery 40 %, (not )?charging")))
      << lines[3];
}

// Battery reports of 19, 15, 9 and 8 produce one warning when the level first drops below 20 and
// one when it first drops below 10. The reports at 15 and 8 must not warn again.
TEST(CliWatch, WarnsOnceBelowTwentyAndTenPercent) {
  const CliRun run = RunCli({"--simulate=120:receiver", "--sim-events",
                             "0.1:battery=19,0.25:battery=15,0.4:battery=9,0.55:battery=8",
                             "watch", "--seconds", "0.9"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  std::vector<std::string> warnings;
  // rfind(prefix, 0) == 0 is a starts-with test. Status lines begin with "mouse", so only the
  // warning lines are kept.
  for (const std::string& line : Lines(run.out))
    if (line.rfind("battery", 0) == 0) warnings.push_back(line);
  EXPECT_EQ(warnings, (std::vector<std::string>{"battery low: 19 % left", "battery almost empty: 9 % left"}))
      << run.out;
}

// Unplugging and replugging a wired mouse is reported as removal and arrival, naming the model,
// its connection and its simulated node. The later DPI press must still be reported after the
// replug.
TEST(CliWatch, FollowsUnplugAndPlugByModelAndNode) {
  const CliRun run = RunCli({"--simulate=111:wired", "--sim-events",
                          "0.1:unplug-cable,0.3:plug-cable,0.6:dpi", "watch", "--seconds", "1"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  // The node has the form sim:simhidrawN. Its number is not fixed, so the pattern only requires
  // digits.
  const std::regex change(
      "device (removed|arrived): Quorvex Lance, wired \\(sim:simhidraw[0-9]+\\)");
  EXPECT_TRUE(std::regex_match(lines[0], change)) << lines[0];
  // The shared regex allows either word, so the order removed-then-arrived is checked separately
  // with a starts-with test.
  EXPECT_EQ(lines[0].rfind("device removed: ", 0), 0u) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], change)) << lines[1];
  EXPECT_EQ(lines[1].rfind("device arrived: ", 0), 0u) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("dpi stage [1-6] of [1-6]"))) << lines[2];
}

// A mouse that starts switched off behind its receiver is recognised from its first report after
// it switches on, and the DPI press that follows is reported too.
TEST(CliWatch, ReceiverMouseSwitchedOnIsIdentifiedByItsReport) {
  const CliRun run = RunCli({"--simulate=121:receiver-off", "--sim-events", "0.2:on,0.5:dpi", "watch",
                          "--seconds", "1"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0].rfind("mouse online", 0), 0u);
  EXPECT_EQ(lines[1].rfind("dpi stage ", 0), 0u);
}

TEST(CliUsage, BadInputIsAUsageErrorWithOneLine) {
  // Each case must fail with kExitUsage, exactly one stderr line, and nothing on stdout. The cases
  // cover an unknown command, no command at all, a surplus argument, unknown options, a bad or
  // missing --seconds value, a missing option value, bad help topics, simulation specs naming a
  // model code or connection the catalogue lacks, and events addressed with @ to a model code that
  // does not fit them.
  const std::vector<std::vector<const char*>> cases = {
      {"frobnicate"},
      {},
      {"list", "extra"},
      {"list", "--bogus"},
      {"info", "--porcelain", "--bogus"},
      {"--simulate", "watch", "--seconds", "x"},
      {"--simulate", "watch", "--seconds"},
      {"--simulate", "watch", "--bogus"},
      {"--simulate", "dpi", "show", "--bogus"},
      {"--simulate", "profile", "rename", "1", "--name"},
      {"help", "frobnicate"},
      {"help", "dpi", "show"},
      // The simulation names what the catalogue lacks.
      {"--simulate=999:wired", "list"},
      {"--simulate=111:receiver", "list"},
      {"--simulate", "--sim-events", "1:dpi@999", "list"},
      {"--simulate", "--sim-events", "1:battery=50@111", "list"},
      {"--simulate", "--sim-events", "1:plug-cable@121", "list"},
  };
  // The arguments are joined with spaces only so that a failure message shows which case failed.
  for (const auto& args : cases) {
    const CliRun run = RunCli(args);
    std::string joined;
    for (const char* a : args) joined += std::string(a) + ' ';
    EXPECT_EQ(run.status, kExitUsage) << joined << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << joined << run.err;
    EXPECT_TRUE(run.out.empty()) << joined << run.out;
  }
}

// For every command, "CMD --help" and "help CMD" must both succeed and print identical text. That
// text must name the program and contain the command preceded by a space.
TEST(CliUsage, HelpForEveryCommandBothWays) {
  for (const char* command :
       {"list", "info", "watch", "profile", "dpi", "rate", "lod", "sensor", "response", "sleep",
        "wake", "lightsoff", "light", "sync", "settings", "help"}) {
    const CliRun flag = RunCli({command, "--help"});
    EXPECT_EQ(flag.status, kExitOk) << command;
    // Only these two fragments are checked, so the wording of each help text can change without
    // breaking the test.
    EXPECT_NE(flag.out.find(std::string("quorvexctl ")), std::string::npos) << command;
    EXPECT_NE(flag.out.find(std::string(" ") + command), std::string::npos) << command;
    const CliRun word = RunCli({"help", command});
    EXPECT_EQ(word.status, kExitOk) << command;
    EXPECT_EQ(word.out, flag.out) << command;
  }
  // The global help must mention --sim-events and state that out-of-range values are refused with
  // the valid range. "help" with no topic must print the same text.
  const CliRun run = RunCli({"--help"});
  EXPECT_EQ(run.status, kExitOk);
  EXPECT_NE(run.out.find("--sim-events"), std::string::npos);
  EXPECT_NE(run.out.find("refused with the valid range"), std::string::npos);
  EXPECT_EQ(RunCli({"help"}).out, run.out);
}

// --version prints "quorvexctl X.Y.Z" and exits OK. It also wins when it comes after a command and
// the simulation option, so that command never runs.
TEST(CliUsage, VersionIsTheProgramsOwn) {
  for (auto args : {std::vector<const char*>{"--version"},
                    std::vector<const char*>{"--simulate", "list", "--version"}}) {
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex("quorvexctl [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << run.out;
  }
}

// The trace goes to the real standard error, so this runs the program itself.
TEST(CliTrace, EveryLineIsDirectionAndHexBytes) {
  // The test needs the built executable in the program folder and fails at once if it is not
  // there.
  const std::string exe = ProgramFolder() + "quorvexctl";
  ASSERT_TRUE(std::filesystem::exists(exe));
  // The redirections apply left to right. 2>&1 first points stderr at the pipe, then >/dev/null
  // sends stdout away, so the pipe carries only the trace.
  const std::string cmd = exe + " --simulate --hid-trace info 2>&1 >/dev/null";
  // popen runs the command through the shell and gives a stream of its output, which the loop
  // below reads in 4096-byte chunks until fread returns 0.
  std::FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
  // pclose returns the shell's exit status, so 0 here means the program itself exited OK.
  EXPECT_EQ(pclose(pipe), 0);
  const auto lines = Lines(text);
  ASSERT_GE(lines.size(), 2u);
  // Each trace line is W (written) or R (read) followed by one or more space-separated two-digit
  // uppercase hex bytes.
  const std::regex shape("[WR]( [0-9A-F]{2})+");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
  // The first line must be a write. Checking the start of the line pins its first bytes without
  // fixing the rest.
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
  // The root folder name combines the process id and the test name, so neither concurrent test
  // processes nor different tests share a folder. Anything left from an earlier run is removed
  // before the folder is created again.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("qv-cli-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // remove_all is used so that stale files from an aborted earlier run cannot change the
    // outcome.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    // The state file is not created here. The first command run with --sim-state writes it, and
    // "mouse.state.d" beside it then holds the simulated user's data.
    state_ = (root_ / "mouse.state").string();
  }
  // The XDG environment variables set in SetUp are left in place. The next test's SetUp overwrites
  // them.
  void TearDown() override { std::filesystem::remove_all(root_); }

  CliRun Cli(std::vector<const char*> args, const char* spec = "--simulate=120:receiver") {
    // c_str() points into state_, which lives as long as the fixture, so the pointer stays valid
    // for the whole run.
    args.insert(args.begin(), {spec, "--sim-state", state_.c_str()});
    return RunCli(args);
  }

  // The user's own folders (the XDG ones above), which a run on the virtual mouse leaves alone.
  bool UserFoldersUntouched() const {
    // SetUp only points the XDG variables at these folders and never creates them, so if either
    // one exists, something wrote to the user's folders.
    return !std::filesystem::exists(root_ / "data") && !std::filesystem::exists(root_ / "config");
  }
  // Where runs with --sim-state keep the simulated user's data.
  std::filesystem::path SimData() const { return root_ / "mouse.state.d" / "data"; }

  // Per-test scratch root. TearDown deletes it together with everything under it.
  std::filesystem::path root_;
  // Path of the virtual mouse's memory file, passed to every Cli call.
  std::string state_;
};

// A --sim-state path that holds anything but a state file is refused before the run and left
// as it was; a save that fails at the end fails the command.
TEST_F(CliSettings, StateFileExitCodes) {
  namespace fs = std::filesystem;
  // Writes text exactly as given, in binary mode so newlines are not translated.
  const auto write = [](const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  };
  // Reads a whole file into a string, used below to show that refused paths keep their old
  // contents byte for byte.
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // This first run creates a real state file, which is then copied to make the read-only case.
  ASSERT_EQ(Cli({"dpi", "show"}).status, kExitOk);  // a state file of our own
  write(root_ / "notes.txt", "my notes\n");
  fs::create_symlink(root_ / "notes.txt", root_ / "link");
  fs::create_directory(root_ / "folder");
  fs::copy_file(state_, root_ / "read-only.state");
  // Only the owner may read the copy, so a run can load it but cannot save to it.
  fs::permissions(root_ / "read-only.state", fs::perms::owner_read);

  struct Case {
    fs::path path;
    int status;
  };
  // Paths that are not a state file (a text file, a symlink, a directory, a /proc file) are usage
  // errors found before the run. A valid file that cannot be saved, or a path whose folder does
  // not exist, fails at the end with kExitNoDevice. A new path in an existing folder is created.
  const Case cases[] = {
      {root_ / "notes.txt", kExitUsage},
      {root_ / "link", kExitUsage},
      {root_ / "folder", kExitUsage},
      {"/proc/version", kExitUsage},
      {root_ / "read-only.state", kExitNoDevice},            // the change cannot be kept
      {root_ / "no-folder" / "mouse.state", kExitNoDevice},  // nowhere to write
      {root_ / "new.state", kExitOk},
  };
  // Each case changes the DPI count, so a save has to happen. That is what separates the read-only
  // case from a run that only reads.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const CliRun run =
        RunCli({"--simulate=120:receiver", "--sim-state", c.path.c_str(), "dpi", "count", "3"});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != kExitOk) {
      EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    }
  }
  // The refused paths must be left exactly as they were: same text, still a symlink, still an
  // empty folder, same bytes as the original state.
  EXPECT_EQ(read(root_ / "notes.txt"), "my notes\n");
  EXPECT_TRUE(fs::is_symlink(root_ / "link"));
  EXPECT_TRUE(fs::is_empty(root_ / "folder"));
  EXPECT_EQ(read(root_ / "read-only.state"), read(state_));
  EXPECT_TRUE(fs::is_regular_file(root_ / "new.state"));
}

// The values are set in separate runs, the simulated database is deleted, and the values are then
// read again. Whatever is shown afterwards can only have come from the mouse's memory file.
TEST_F(CliSettings, ValueSetInOneRunIsReadBackFromTheMouseInTheNext) {
  // 2475 lies inside the sensor's range but not on its step, so it is stored as 2450, and the
  // message gives both numbers.
  const CliRun stage = Cli({"dpi", "stage", "2", "2475"});
  ASSERT_EQ(stage.status, kExitOk) << stage.err;
  // Inside the range, a value off the sensor's step is stored rounded down, and says so.
  EXPECT_EQ(stage.out, "stage 2: 2450 DPI (2475 rounded down to the sensor's step)\n");
  ASSERT_EQ(Cli({"rate", "set", "8000"}).status, kExitOk);
  ASSERT_EQ(Cli({"sleep", "10"}).status, kExitOk);
  // A fresh database: what shows now can only have come back from the mouse.
  ASSERT_TRUE(std::filesystem::exists(SimData()));
  // Only the database under mouse.state.d is removed. The memory file stays, and it is what the
  // later runs read.
  std::filesystem::remove_all(SimData());
  const CliRun dpi = Cli({"dpi", "show"});
  ASSERT_EQ(dpi.status, kExitOk) << dpi.err;
  // The stage row starts with "*" if it is the current stage and a space otherwise, so the pattern
  // accepts either.
  EXPECT_TRUE(std::regex_search(dpi.out, std::regex("\\n[ *] 2  2450  "))) << dpi.out;
  const CliRun rate = Cli({"rate", "show"});
  EXPECT_NE(rate.out.find("report rate: 8000 Hz"), std::string::npos) << rate.out;
  const CliRun all = Cli({"settings"});
  // After "sleep 10", the settings output must contain sleep_light=60, the value read back from
  // the mouse.
  EXPECT_NE(all.out.find("sleep_light=60\n"), std::string::npos) << all.out;
  EXPECT_TRUE(UserFoldersUntouched());
}

// Takes a settings snapshot first. Every refused value must leave it unchanged, which is checked
// after the loop.
TEST_F(CliSettings, OutOfRangeIsRefusedWithTheRangeAndChangesNothing) {
  // A fresh fixture has the default four of six stages enabled, which is why the stage refusals
  // quote "1 to 4".
  const CliRun before = Cli({"settings"});
  ASSERT_EQ(before.status, kExitOk) << before.err;
  const struct {
    std::vector<const char*> args;
    const char* said;  // part of the one line on stderr
  } bad[] = {
      // The default has 4 of 6 stages enabled; sensor 149 takes 100 to 26000 DPI.
      {{"dpi", "stage", "1", "-5"}, "100 to 26000"},
      {{"dpi", "stage", "1", "99"}, "100 to 26000"},
      {{"dpi", "stage", "1", "26001"}, "100 to 26000"},
      {{"dpi", "stage", "1", "99999999999999999999999"}, "100 to 26000"},
      {{"dpi", "stage", "1", "fast"}, "100 to 26000"},
      {{"dpi", "stage", "9", "1600"}, "1 to 4, not \"9\" (4 of 6 stages are enabled"},
      {{"dpi", "stage", "5", "1600"}, "1 to 4"},
      {{"dpi", "stage", "0", "1600"}, "1 to 4"},
      {{"dpi", "current", "0"}, "1 to 4"},
      {{"dpi", "colour", "5", "#123456"}, "1 to 4"},
      {{"dpi", "color", "1", "#12345"}, "#RRGGBB"},
      {{"dpi", "count", "7"}, "1 to 6"},
      {{"dpi", "count", "0"}, "1 to 6"},
      {{"response", "-3"}, "4 to 20 ms"},
      {{"response", "3"}, "4 to 20 ms"},
      {{"response", "21"}, "4 to 20 ms"},
      {{"response", "1000"}, "4 to 20 ms"},
      {{"rate", "set", "300"}, "125, 250"},
      {{"lod", "3"}, "1 or 2"},
      {{"sensor", "0x01"}, "4, 8 and 16"},
      {{"sleep", "7"}, "1, 2, 5"},
      {{"wake", "maybe"}, "on or off"},
      {{"profile", "switch", "9"}, "1, 2, 3, 4"},
      {{"profile", "switch", "2x"}, "1, 2, 3, 4"},
  };
  // Each refusal is a usage error with one stderr line that contains the valid range, and nothing
  // on stdout. Non-numeric text and a number too big for any integer type get the same range
  // message as a plain out-of-range value.
  for (const auto& c : bad) {
    const CliRun run = Cli(c.args);
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + ' ';
    EXPECT_EQ(run.status, kExitUsage) << joined;
    EXPECT_EQ(Lines(run.err).size(), 1u) << joined << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << joined << run.err;
    EXPECT_TRUE(run.out.empty()) << joined << run.out;
  }
  // The settings must match the snapshot exactly, proving that no refused command stored anything.
  EXPECT_EQ(Cli({"settings"}).out, before.out);
}

// The cases run in order on the same state, so "dpi current 1" reports the 100 DPI stored for
// stage 1 in the first case. The output also shows normalisation: lowercase hex becomes uppercase,
// and "500Hz" is accepted. Sensor value 12 is 4 + 8, so it is listed as the two options 0x04 and
// 0x08.
TEST_F(CliSettings, EveryChangeSaysWhatIsStored) {
  const struct {
    std::vector<const char*> args;
    const char* out;
  } cases[] = {
      {{"dpi", "stage", "1", "100"}, "stage 1: 100 DPI\n"},
      {{"dpi", "stage", "4", "26000"}, "stage 4: 26000 DPI\n"},
      {{"dpi", "colour", "1", "#FF8000"}, "stage 1 colour: #FF8000\n"},
      {{"dpi", "color", "2", "#00ff00"}, "stage 2 colour: #00FF00\n"},
      {{"dpi", "current", "1"}, "current DPI stage: 1 (100 DPI)\n"},
      {{"rate", "set", "500Hz"}, "report rate: 500 Hz\n"},
      {{"response", "4"}, "button response time: 4 ms\n"},
      {{"response", "20"}, "button response time: 20 ms\n"},
      {{"sleep", "5"}, "sleep after 5 minutes\n"},
      {{"lod", "2"}, "lift-off distance: 2 mm\n"},
      {{"sensor", "12"}, "sensor options: 0x04 0x08\n"},
      {{"lightsoff", "off"}, "lights off on movement: off\n"},
  };
  // Only the exact stdout is compared. Each case's stderr appears only in the failure message.
  for (const auto& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, kExitOk) << c.args[0] << ' ' << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// Stage 1 is stored under the zero-based key dpi_group0_rgb, and both views write the colour as
// #RRGGBB.
TEST_F(CliSettings, ColoursReadTheSameInSettingsAndDpiShow) {
  ASSERT_EQ(Cli({"dpi", "colour", "1", "#FF8000"}).status, kExitOk);
  const CliRun all = Cli({"settings"});
  EXPECT_NE(all.out.find("dpi_group0_rgb=#FF8000\n"), std::string::npos) << all.out;
  // No _rgb value may begin with a digit, which rules out colours printed as plain numbers in the
  // settings dump.
  EXPECT_FALSE(std::regex_search(all.out, std::regex("_rgb=[0-9]"))) << all.out;
  const CliRun dpi = Cli({"dpi", "show"});
  EXPECT_TRUE(std::regex_search(dpi.out, std::regex("\\n[ *] 1  [0-9]+  #FF8000\\n"))) << dpi.out;
}

// 2000 Hz is refused on models that do not offer high rates, and "rate show" then lists only 125
// to 1000 Hz.
TEST_F(CliSettings, HighRatesOnlyWhereTheModelOffersThem) {
  // The spec argument replaces the default receiver model for this run only. The same memory file
  // is still used.
  const CliRun lance = Cli({"rate", "set", "2000"}, "--simulate=111:wired");
  EXPECT_EQ(lance.status, kExitUsage) << lance.out;
  const CliRun shown = Cli({"rate", "show"}, "--simulate=111:wired");
  EXPECT_NE(shown.out.find("offered: 125 250 500 1000\n"), std::string::npos) << shown.out;
  // Step 5 (the Vireo) is not enough for any of the high rates.
  EXPECT_EQ(Cli({"rate", "set", "2000"}, "--simulate=122:wired").status, kExitUsage);
  const CliRun vireo = Cli({"rate", "show"}, "--simulate=122:wired");
  EXPECT_NE(vireo.out.find("offered: 125 250 500 1000\n"), std::string::npos) << vireo.out;
}

// A profile name with non-ASCII text, an ampersand and quotes is stored and listed unchanged, and
// the switched-to profile is marked "*".
TEST_F(CliSettings, ProfilesSwitchAndRenameKeepUtf8) {
  ASSERT_EQ(Cli({"profile", "rename", "3", "Ünïcode & \"quotes\" 配置"}).status, kExitOk);
  ASSERT_EQ(Cli({"profile", "switch", "3"}).status, kExitOk);
  const CliRun list = Cli({"profile", "list"});
  EXPECT_NE(list.out.find("* 3  Ünïcode & \"quotes\" 配置\n"), std::string::npos) << list.out;
  // An empty profile name is a usage error.
  EXPECT_EQ(Cli({"profile", "rename", "1", ""}).status, kExitUsage);
  // After "--" a name may look like an option.
  ASSERT_EQ(Cli({"profile", "rename", "2", "--", "--fast"}).status, kExitOk);
  EXPECT_NE(Cli({"profile", "list"}).out.find("  2  --fast\n"), std::string::npos);
}

// Stage numbers on the command line and in the output start at 1, while the settings dump stores
// the index from 0: stage 6 is dpi_index=5.
TEST_F(CliSettings, StagesCountFromOneEverywhere) {
  ASSERT_EQ(Cli({"dpi", "count", "6"}).status, kExitOk);
  ASSERT_EQ(Cli({"dpi", "current", "6"}).status, kExitOk);
  EXPECT_NE(Cli({"settings"}).out.find("dpi_index=5\n"), std::string::npos);
  // Lowering the count keeps the current stage inside.
  const CliRun count = Cli({"dpi", "count", "3"});
  // Cutting the count from 6 to 3 while stage 6 is current moves the current stage to 3, the
  // highest one still enabled.
  EXPECT_EQ(count.out, "3 DPI stages, current stage 3\n");
  const CliRun show = Cli({"dpi", "show"});
  EXPECT_NE(show.out.find("stages: 3  current: 3  range: 100-26000 DPI\n"), std::string::npos)
      << show.out;
  EXPECT_TRUE(std::regex_search(show.out, std::regex("\\n  1  [0-9]+  #"))) << show.out;
  EXPECT_TRUE(std::regex_search(show.out, std::regex("\\n\\* 3  [0-9]+  #"))) << show.out;
  // Stages past the count are still listed with their colour and marked "(unused)".
  EXPECT_TRUE(
      std::regex_search(show.out, std::regex("\\n  6  [0-9]+  #[0-9A-F]{6}  \\(unused\\)\\n")))
      << show.out;
  // Stage 4 is now outside the three enabled stages, so it cannot become current.
  EXPECT_EQ(Cli({"dpi", "current", "4"}).status, kExitUsage);
  // The DPI button on the last stage goes round to the first.
  const CliRun watch = Cli({"--sim-events", "0.1:dpi", "watch", "--seconds", "0.6"});
  EXPECT_EQ(watch.out, "dpi stage 1 of 3\n");
}

// With the mouse switched off, the command fails with kExitNoDevice before any database file is
// created in the simulated data folder.
TEST_F(CliSettings, NoMouseIsExitOneAndNoDatabase) {
  const CliRun run = Cli({"dpi", "show"}, "--simulate=121:receiver-off");
  EXPECT_EQ(run.status, kExitNoDevice);
  EXPECT_EQ(Lines(run.err).size(), 1u);
  // The file name is the one the simulated data folder would use. The test only asserts that it is
  // absent.
  EXPECT_FALSE(std::filesystem::exists(SimData() / "quorvex" / "db" / "vireo_air_data1.db"));
}

// A model whose description hides an option reports that as a device limit (kExitNoDevice), not as
// a usage error.
TEST_F(CliSettings, ModelWithoutTheOptionSaysSo) {
  // The Lance's description file hides the sensor options.
  const CliRun run = Cli({"sensor", "0x04"}, "--simulate=111:wired");
  EXPECT_EQ(run.status, kExitNoDevice);
  EXPECT_NE(run.err.find("has no sensor option"), std::string::npos) << run.err;
}

// A run on the virtual mouse of a model has the same database names as the real mouse of that
// model: it must not reach the user's own data and settings.
TEST_F(CliSettings, SimulationNeverWritesIntoTheUsersFolders) {
  // This first run has no --sim-state, so a rename in it must neither reach the user's folders nor
  // survive into the next run.
  const std::vector<const char*> rename = {"--simulate=120:receiver", "profile", "rename", "2",
                                           "Simulated"};
  // RunCli is called directly here to leave out the fixture's --sim-state.
  const CliRun run = RunCli(rename);
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_TRUE(UserFoldersUntouched());
  // Nothing is kept without --sim-state: the next run starts afresh.
  EXPECT_EQ(RunCli({"--simulate=120:receiver", "profile", "list"}).out.find("Simulated"),
            std::string::npos);

  // With --sim-state, the rename is kept in the simulated data beside the state file and shows in
  // the next run, while the user's folders stay untouched.
  ASSERT_EQ(Cli({"profile", "rename", "2", "Kept"}).status, kExitOk);
  EXPECT_TRUE(UserFoldersUntouched());
  EXPECT_NE(Cli({"profile", "list"}).out.find("  2  Kept\n"), std::string::npos);
}

// The virtual mouse's light as its memory file keeps it: "light MODE BRIGHTNESS SPEED C1 .. C7".
class CliLight : public CliSettings {
 protected:
  // Returns the first line of the memory file that starts with "light ", or an empty string if the
  // file is missing or has no such line.
  std::string MouseLight() const {
    std::ifstream in(state_);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("light ", 0) == 0) return line;
    return "";
  }
};

// The steps build on each other in one state file. After each one the test checks the message and
// the start of the mouse's light line: mode, brightness and speed, then the colours the mode uses.
// Only a prefix is compared, so fields after it are not constrained.
TEST_F(CliLight, EachChangeIsStoredSentAndSaid) {
  const struct {
    std::vector<const char*> args;
    const char* out;
    const char* mouse;  // start of the mouse's light line afterwards
  } steps[] = {
      {{"light", "mode", "steady"}, "light mode: steady\n", "light 3 4 2 255 "},
      {{"light", "brightness", "1"}, "brightness: 1 (25 %)\n", "light 3 1 2 255 "},
      {{"light", "colour", "#00FF80"}, "colour: #00FF80\n", "light 3 1 2 8453888 65280 "},
      {{"light", "mode", "2"}, "light mode: breathing\n", "light 2 4 2 255 65280 16711680 "},
      {{"light", "color", "4", "#123456"},
       "colour 4: #123456\n",
       "light 2 4 2 255 65280 16711680 5649426 65535 "},
      {{"light", "speed", "12"}, "speed: 12\n", "light 2 4 12 "},
      {{"light", "mode", "OFF"}, "light mode: off\n", "light 0 4 2 "},
  };
  // SCOPED_TRACE uses the second and third arguments (for example "mode steady") to label
  // failures.
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.args[1]) + " " + step.args[2]);
    const CliRun run = Cli(step.args);
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, step.out);
    // MouseLight() is called again inside the failure message, so a failure prints the line
    // actually found.
    EXPECT_EQ(MouseLight().rfind(step.mouse, 0), 0u) << MouseLight();
  }
  // Each mode keeps its own settings row. Breathing keeps the speed and colour 4 set while it was
  // active, steady keeps brightness 1 and its colour, and off is current.
  const CliRun show = Cli({"light", "show"});
  EXPECT_NE(show.out.find("\n  2  breathing   brightness 4 (100 %)  speed 12  colours #FF0000 "
                          "#00FF00 #0000FF #123456 #FFFF00 #FF00FF #FFFFFF\n"),
            std::string::npos)
      << show.out;
  EXPECT_NE(show.out.find("\n  3  steady      brightness 1 (25 %)  colour #00FF80\n"),
            std::string::npos)
      << show.out;
  EXPECT_NE(show.out.find("\n* 6  off\n"), std::string::npos) << show.out;
  EXPECT_TRUE(UserFoldersUntouched());
}

// On a fresh profile, the mode the mouse is already in (neon, row 4) is marked current.
TEST_F(CliLight, TheMousesOwnModeIsShownOnTheFirstRun) {
  // A fresh profile gets its rows before the read-back, so the mode the mouse is in shows.
  const CliRun show = Cli({"light", "show"});
  ASSERT_EQ(show.status, kExitOk) << show.err;
  // The row numbers in "light show" are mode numbers, which is why neon appears as "* 4".
  EXPECT_NE(show.out.find("\n* 4  neon "), std::string::npos) << show.out;
  // The Lance offers no neon: its lights stay with the first mode rather than with none.
  const CliRun lance = Cli({"light", "show"}, "--simulate=111:wired");
  ASSERT_EQ(lance.status, kExitOk) << lance.err;
  EXPECT_EQ(lance.out.rfind("* 1  flowing ", 0), 0u) << lance.out;
}

// Switches to breathing first and snapshots the light line. Every refused command below must leave
// that line unchanged.
TEST_F(CliLight, OutOfRangeOrUnusedIsRefusedAndChangesNothing) {
  ASSERT_EQ(Cli({"light", "mode", "breathing"}).status, kExitOk);
  // The snapshot is taken after the mode change, so the comparison covers only the refused
  // commands.
  const std::string before = MouseLight();
  const struct {
    std::vector<const char*> args;
    const char* said;
  } bad[] = {
      {{"light", "brightness", "5"}, "0 to 4"},
      {{"light", "brightness", "-1"}, "0 to 4"},
      {{"light", "brightness", "1.5"}, "0 to 4"},
      {{"light", "speed", "16"}, "0 to 15"},
      {{"light", "mode", "0"}, "1 to 6 or one of flowing, breathing, steady, neon, wave, off"},
      {{"light", "mode", "7"}, "1 to 6"},
      {{"light", "mode", "disco"}, "1 to 6"},
      {{"light", "colour", "8", "#123456"}, "1 to 7"},
      {{"light", "colour", "0", "#123456"}, "1 to 7"},
      {{"light", "colour", "#12345"}, "#RRGGBB"},
      {{"light", "colour", "1", "2", "#123456"}, "light colour [SLOT] #RRGGBB"},
      {{"light", "brightness"}, "light brightness 0..4"},
      {{"light", "dim"}, "light --help"},
      {{"light"}, "light --help"},
  };
  // Each refusal is a usage error with one stderr line that quotes the allowed values or the
  // expected syntax, and nothing on stdout.
  for (const auto& c : bad) {
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + ' ';
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, kExitUsage) << joined;
    EXPECT_EQ(Lines(run.err).size(), 1u) << joined << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << joined << run.err;
    EXPECT_TRUE(run.out.empty()) << joined << run.out;
  }
  // The mouse's light line must be byte-identical to the snapshot.
  EXPECT_EQ(MouseLight(), before);

  // What the current mode does not use is refused too.
  ASSERT_EQ(Cli({"light", "mode", "neon"}).status, kExitOk);
  ASSERT_EQ(Cli({"light", "mode", "steady"}).status, kExitOk);
  // Steady has only colour slot 1, so slot 2 is refused with a message naming the mode and the
  // single allowed slot.
  const CliRun slot = Cli({"light", "colour", "2", "#123456"});
  EXPECT_EQ(slot.status, kExitUsage);
  EXPECT_NE(slot.err.find("steady must be 1, not \"2\""), std::string::npos) << slot.err;
  ASSERT_EQ(Cli({"light", "mode", "neon"}).status, kExitOk);
  const CliRun colour = Cli({"light", "colour", "#123456"});
  EXPECT_EQ(colour.status, kExitUsage);
  EXPECT_NE(colour.err.find("neon has no colour"), std::string::npos) << colour.err;
  // Modes the model does not offer are not in its list.
  const CliRun lance = Cli({"light", "mode", "neon"}, "--simulate=111:wired");
  EXPECT_EQ(lance.status, kExitUsage);
  EXPECT_NE(lance.err.find("1 to 4 or one of flowing, breathing, steady, off"), std::string::npos)
      << lance.err;
}

// Both a show and a change on a model without lights print the same one exact stderr line and
// nothing on stdout.
TEST_F(CliLight, ModelWithoutLightsSaysSoOnOneLine) {
  for (auto args : {std::vector<const char*>{"light", "show"},
                    std::vector<const char*>{"light", "brightness", "2"}}) {
    const CliRun run = Cli(args, "--simulate=125:wired");
    EXPECT_EQ(run.status, kExitNoDevice);
    // The message includes the program-name prefix and the model name.
    EXPECT_EQ(run.err, "quorvexctl: Quorvex Shade has no lights\n");
    EXPECT_TRUE(run.out.empty());
  }
}

// Switching profiles sends the new profile's light to the mouse. Profile 2 has its default flowing
// (mode 1), and switching back to profile 1 brings back steady (mode 3).
TEST_F(CliLight, ProfileSwitchSendsTheLightOfTheNewProfile) {
  ASSERT_EQ(Cli({"light", "mode", "steady"}).status, kExitOk);
  ASSERT_EQ(Cli({"profile", "switch", "2"}).status, kExitOk);
  // Only the mode field is checked, through the starts-with test.
  EXPECT_EQ(MouseLight().rfind("light 1 ", 0), 0u) << MouseLight();  // profile 2: flowing
  ASSERT_EQ(Cli({"profile", "switch", "1"}).status, kExitOk);
  EXPECT_EQ(MouseLight().rfind("light 3 ", 0), 0u) << MouseLight();
}

// The first change stores the profile with the mouse's neon mode. The profile is then set to
// steady, and reset restores the default rows.
TEST_F(CliLight, ResetRestoresTheDefaultsAndTakesTheMousesNewMode) {
  ASSERT_EQ(Cli({"light", "brightness", "0"}).status, kExitOk);  // neon, from the mouse
  ASSERT_EQ(Cli({"light", "mode", "steady"}).status, kExitOk);
  // The virtual mouse answers the light control by going on to its next effect.
  const CliRun reset = Cli({"light", "reset"});
  ASSERT_EQ(reset.status, kExitOk) << reset.err;
  EXPECT_EQ(reset.out, "lighting reset; light mode: neon\n");
  const CliRun show = Cli({"light", "show"});
  EXPECT_NE(show.out.find("\n* 4  neon        brightness 4 (100 %)  speed 2\n"), std::string::npos)
      << show.out;
}

// The bytes on the wire, as the HID trace shows them (the trace goes to the real standard
// error, so this runs the program itself).
TEST(CliLightTrace, BrightnessGoesOutInTheLightReport) {
  // Uses the same shell redirection as the trace test above: stderr goes to the pipe and stdout is
  // discarded.
  const std::string exe = ProgramFolder() + "quorvexctl";
  // --simulate=120:wired selects the type 120 model on a cable, whose lights start in neon.
  const std::string cmd =
      exe + " --simulate=120:wired --hid-trace light brightness 3 2>&1 >/dev/null";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0);
  // The mouse comes up in neon (mode 4): length 2, mode 4, brightness 3, speed 2; 65 bytes.
  std::string sent;
  // Keeps the last traced write that starts with "W 00 05 ", so an earlier write of that kind
  // cannot satisfy the check.
  for (const auto& line : Lines(text))
    if (line.rfind("W 00 05 ", 0) == 0) sent = line;
  // Per the comment above, the prefix carries length 2, mode 4, brightness 3 and speed 2.
  EXPECT_EQ(sent.rfind("W 00 05 00 01 02 04 32 00 ", 0), 0u) << text;
  // A traced line is "W" plus " XX" for each byte, so 65 bytes make 1 + 3 × 65 = 196 characters.
  EXPECT_EQ(sent.size(), 1 + 3 * 65u) << sent;
}

// A mouse.state.d folder that the program did not create is refused with one stderr line naming
// it. It is left empty, and the user's folders stay untouched.
TEST_F(CliSettings, AFolderBesideTheStateFileThatIsNotOursIsRefused) {
  // The folder is made by the test itself, so the run finds it already there before its first
  // save.
  std::filesystem::create_directories(root_ / "mouse.state.d");
  const CliRun run = Cli({"profile", "list"});
  EXPECT_EQ(run.status, kExitNoDevice);
  EXPECT_EQ(Lines(run.err).size(), 1u);
  EXPECT_NE(run.err.find("mouse.state.d"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(root_ / "mouse.state.d"));
  EXPECT_TRUE(UserFoldersUntouched());
}
// The virtual mouse's key table as its memory file keeps it: "keys" and 63 bytes in hex.
class CliKeys : public CliSettings {
 protected:
  // Returns the hex text after "keys " on the memory file's key line, or an empty string if there
  // is none. Entry(k) takes the six hex characters of key code k, starting at k × 6; key code 2,
  // for example, is characters 12 to 17.
  std::string MouseKeys() const {
    std::ifstream in(state_);
    // Reads the file again on each call, so every check sees what the last run saved.
    for (std::string line; std::getline(in, line);)
      if (line.rfind("keys ", 0) == 0) return line.substr(5);
    return "";
  }
  // The three bytes of key code k, as the memory file writes them.
  std::string Entry(int k) const { return MouseKeys().substr(static_cast<std::size_t>(k) * 6, 6); }
};

// Each step sets or resets a button and checks both the message and that button's entry in the
// mouse's key table. The cases show key code = button number minus one (button 3 is code 2).
// Buttons can be named by number or by name, such as wheel, dpi, back or "Forward button".
TEST_F(CliKeys, EachFunctionIsStoredSentAndSaid) {
  const struct {
    std::vector<const char*> args;
    const char* out;
    int key_code;
    const char* entry;
  } steps[] = {
      {{"button", "set", "3", "key", "ctrl+shift+a"}, "button 3 (Wheel button): Shift+ Ctrl + A\n",
       2, "700304"},
      {{"button", "set", "wheel", "key", "Ctrl"}, "button 3 (Wheel button): Ctrl\n", 2, "700100"},
      {{"button", "set", "4", "media", "volume-up"}, "button 4 (Back button): Volume up\n", 3,
       "80e900"},
      {{"button", "set", "Forward button", "fire", "left", "50", "3"},
       "button 5 (Forward button): Fire key\n", 4, "303203"},
      {{"button", "set", "5", "fire", "20", "0"}, "button 5 (Forward button): Fire key\n", 4,
       "301400"},
      {{"button", "set", "2", "disable"}, "button 2 (Right button): Disabled\n", 1, "600000"},
      {{"button", "set", "dpi", "dpi-up"}, "button 6 (DPI button): DPI +\n", 5, "400200"},
      {{"button", "set", "6", "system", "copy"}, "button 6 (DPI button): Copy\n", 5, "700106"},
      {{"button", "set", "7", "mode", "2"}, "", 6, "600100"},
      {{"button", "set", "4", "middle"}, "button 4 (Back button): Middle click\n", 3, "100400"},
      {{"button", "reset", "back"}, "button 4 (Back button): Back\n", 3, "100800"},
      {{"button", "reset", "all"}, "every button does its factory function\n", 1, "100200"},
  };
  // The steps share one state file, so each one starts from the table the previous steps left.
  for (const auto& step : steps) {
    std::string joined;
    for (const char* a : step.args) joined += std::string(a) + ' ';
    SCOPED_TRACE(joined);
    const CliRun run = Cli(step.args);
    ASSERT_EQ(run.status, kExitOk) << run.err;
    // An empty expected text means this step's stdout is not compared.
    if (*step.out != '\0') {
      EXPECT_EQ(run.out, step.out);
    }
    // MouseKeys() is added to the failure message so the whole table is visible when an entry
    // differs.
    EXPECT_EQ(Entry(step.key_code), step.entry) << MouseKeys();
  }
  // "reset all" restored the factory functions, so the list starts with the locked left button and
  // the right click.
  const CliRun list = Cli({"button", "list"});
  EXPECT_EQ(list.out.rfind("1  Left button       Left click  (locked)\n2  Right button      Right click\n", 0), 0u)
      << list.out;
  EXPECT_TRUE(UserFoldersUntouched());
}

// Gives button 2 a function first, then snapshots the table. None of the refused commands below
// may change it.
TEST_F(CliKeys, ThePrimaryButtonAndWhatTheMouseCannotTakeAreRefused) {
  ASSERT_EQ(Cli({"button", "set", "2", "media", "mute"}).status, kExitOk);
  // Snapshot of the key line. The check after the loop compares the whole table against it.
  const std::string before = MouseKeys();
  const struct {
    std::vector<const char*> args;
    const char* said;
  } bad[] = {
      {{"button", "set", "1", "media", "mute"}, "primary button"},
      {{"button", "set", "left button", "disable"}, "primary button"},
      {{"button", "set", "8", "disable"}, "1 to 7 or one of Left button, Right button"},
      {{"button", "set", "0", "disable"}, "1 to 7"},
      {{"button", "set", "2", "teleport"}, "Unknown function"},
      {{"button", "set", "2", "media", "louder"}, "volume-up, volume-down, mute"},
      {{"button", "set", "2", "mode", "3"}, "must be one of 1, 2"},
      {{"button", "set", "2", "fire", "4", "3"}, "5 to 255"},
      {{"button", "set", "2", "fire", "50", "256"}, "0 to 255"},
      {{"button", "set", "2", "fire", "right", "50", "3"}, "fires the left button"},
      {{"button", "set", "2", "fire", "50"}, "fire [[left] INTERVAL COUNT]"},
      {{"button", "set", "2", "key", "ctrl+q+w"}, "more than one key"},
      {{"button", "set", "2", "key", "ctrl+blah"}, "Unknown key \"blah\""},
      {{"button", "set", "2", "key", "ctrl+"}, "empty part"},
      {{"button", "set", "2", "macro", "1"}, "no macros"},
      {{"button", "set", "2"}, "set BUTTON FUNCTION"},
      {{"button", "reset"}, "reset BUTTON|all"},
      {{"button", "press"}, "button --help"},
  };
  // Each refusal is a usage error with one stderr line that contains the listed reason or syntax,
  // and nothing on stdout.
  for (const auto& c : bad) {
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + ' ';
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, kExitUsage) << joined;
    EXPECT_EQ(Lines(run.err).size(), 1u) << joined << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << joined << run.err;
    EXPECT_TRUE(run.out.empty()) << joined << run.out;
  }
  // The whole key table must match the snapshot.
  EXPECT_EQ(MouseKeys(), before);
}

// Calls ParseCombination directly, without the command line. Modifier words are case-insensitive,
// "super" sets win, and a letter yields its uppercase character code.
TEST(CliCombination, WordsBecomeModifiersAndOneUsKey) {
  const struct {
    const char* text;
    bool ok;
    bool shift, ctrl, win, alt;
    int key_code;
  } cases[] = {
      {"ctrl+shift+a", true, true, true, false, false, 'A'},
      {"Alt+F4", true, false, false, false, true, 115},
      {"super+d", true, false, false, true, false, 'D'},
      {"ctrl+page up", true, false, true, false, false, 33},
      {"shift+num 7", true, true, false, false, false, 103},
      {"ctrl++", false, false, false, false, false, 0},
      {"+", false, false, false, false, false, 0},
      {"", false, false, false, false, false, 0},
      {"a+b", false, false, false, false, false, 0},
      {"esc", true, false, false, false, false, 27},
  };
  // A fresh TypedCombination and error string are used for each case, so nothing carries over from
  // the previous one.
  for (const auto& c : cases) {
    TypedCombination got;
    std::string error;
    // Failure cases are an empty part ("ctrl++", "+"), empty text, and two non-modifier keys
    // ("a+b").
    EXPECT_EQ(ParseCombination(c.text, got, error), c.ok) << c.text << error;
    // On failure only the error text is checked. The fields of got are not looked at.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(got.shift, c.shift) << c.text;
    EXPECT_EQ(got.ctrl, c.ctrl) << c.text;
    EXPECT_EQ(got.win, c.win) << c.text;
    EXPECT_EQ(got.alt, c.alt) << c.text;
    EXPECT_EQ(got.key_code, c.key_code) << c.text;
  }
}

// Adds a per-test folder for the macro and profile XML files used by the import and export
// commands.
class CliMacro : public CliKeys {
 protected:
  // A folder under the fixture root, so TearDown removes it together with everything else.
  std::string Dir() const { return (root_ / "files").string(); }
  // Creates the folder if needed, writes text unchanged in binary mode, and returns the full path
  // for use as a command argument.
  std::string Write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(Dir());
    const std::string path = Dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

// The XML holds four items. The one with type 99 is left out on import, and the three left make "2
// events" in the list plus the 30 ms step that "macro show" prints between them.
TEST_F(CliMacro, ImportShowExportAssignAndDelete) {
  const std::string file = Write(
      "m.xml",
      "<macro><macroinfo macro_name=\"Greet\" macro_type=\"0\" play_times=\"2\" "
      "delay_type=\"1\" delay_time=\"0\"/><macroitems>"
      "<item desc=\"x\" index=\"0\" type=\"2\" value=\"72\" timestamp=\"1\"/>"
      "<item desc=\"x\" index=\"1\" type=\"1\" value=\"30\" timestamp=\"2\"/>"
      "<item desc=\"x\" index=\"2\" type=\"3\" value=\"72\" timestamp=\"3\"/>"
      "<item desc=\"x\" index=\"3\" type=\"99\" value=\"1\" timestamp=\"4\"/>"
      "</macroitems></macro>");
  // The file path is passed as is. The macro takes its name from macro_name and its play count
  // from play_times.
  CliRun run = Cli({"macro", "import", file.c_str()});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  // The import message also counts the events that were left out.
  EXPECT_EQ(run.out, "imported \"Greet\"\nleft out 1 event the mouse cannot play\n");
  EXPECT_EQ(Cli({"macro", "list"}).out, "1  Greet  (2 events, plays 2 times)\n");
  EXPECT_EQ(Cli({"macro", "show", "Greet"}).out,
            "Greet: plays 2 times\n  \xE2\x86\x93  H\n  30 ms\n  \xE2\x86\x91  H\n");

  // This name has no extension, and export appends ".xml", as the expected message shows.
  const std::string out = Dir() + "/copy";
  run = Cli({"macro", "export", "1", out.c_str()});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "exported \"Greet\" to " + out + ".xml\n");
  // Importing the exported copy adds a second macro with the same name instead of replacing the
  // first.
  ASSERT_EQ(Cli({"macro", "import", (out + ".xml").c_str()}).status, kExitOk);
  EXPECT_EQ(Cli({"macro", "list"}).out,
            "1  Greet  (2 events, plays 2 times)\n2  Greet  (2 events, plays 2 times)\n");

  // Given to a button, the mouse gets the macro and the button plays it twice.
  run = Cli({"button", "set", "4", "macro", "Greet"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  // Key code 3 is button 4.
  EXPECT_EQ(Entry(3), "902302");
  // Renamed, the button shows the new name; an empty name is refused.
  run = Cli({"macro", "rename", "1", "Hello"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "renamed \"Greet\" to \"Hello\"\n");
  EXPECT_NE(Cli({"button", "list"}).out.find("Hello"), std::string::npos);
  run = Cli({"macro", "rename", "Hello", ""});
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_NE(run.err.find("must not be empty"), std::string::npos);
  // Deleting the macro that a button uses puts the button back to its factory Back function, both
  // in the mouse's table and in the list.
  run = Cli({"macro", "delete", "1"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "deleted \"Hello\"\n");
  // This is the same entry that "button reset back" produced in the button test.
  EXPECT_EQ(Entry(3), "100800");  // the back button again
  EXPECT_NE(Cli({"button", "list"}).out.find("4  Back button       Back\n"), std::string::npos);
  EXPECT_TRUE(UserFoldersUntouched());
}

// Each bad macro command fails with one stderr line giving the reason. A missing or unparsable
// file is kExitNoDevice, while a bad name or wrong syntax is kExitUsage.
TEST_F(CliMacro, BadFilesAndNamesSayWhyOnOneLine) {
  // The text stops in the middle of a tag, so it cannot be read as XML.
  const std::string broken = Write("broken.xml", "<macro><macroinfo");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* said;
  } cases[] = {
      {{"macro", "import", Dir() + "/missing.xml"}, kExitNoDevice, "not a readable XML file"},
      {{"macro", "import", broken}, kExitNoDevice, "not a readable XML file"},
      {{"macro", "show", "nothing"}, kExitUsage, "no macros yet"},
      {{"macro", "export", "1"}, kExitUsage, "macro export NAME|N FILE"},
      {{"macro", "record"}, kExitUsage, "macro --help"},
  };
  // The arguments are kept as std::string, so this copies their c_str() pointers, which stay valid
  // while c.args lives.
  for (const auto& c : cases) {
    std::vector<const char*> args;
    // The pointer vector is rebuilt for each case because Cli takes const char* arguments.
    for (const std::string& a : c.args) args.push_back(a.c_str());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, c.status) << c.args[1];
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  // No case may have stored a macro, so the list stays empty.
  EXPECT_EQ(Cli({"macro", "list"}).out, "");
}

// A profile exported from profile 1 is imported into the current profile 2. Import with no profile
// number goes into the current profile, takes its name from the file name ("Arena"), and sends its
// settings to the mouse.
TEST_F(CliMacro, ProfilesTravelAsFilesIntoTheCurrentProfile) {
  ASSERT_EQ(Cli({"rate", "set", "500"}).status, kExitOk);
  ASSERT_EQ(Cli({"button", "set", "3", "media", "mute"}).status, kExitOk);
  const std::string file = Dir() + "/Arena.xml";
  std::filesystem::create_directories(Dir());
  // The file is written into a folder created just above, so the export can succeed.
  CliRun run = Cli({"profile", "export", "1", file.c_str()});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  ASSERT_EQ(Cli({"profile", "switch", "2"}).status, kExitOk);
  // Profile 2 still has its default wheel-button entry before the import.
  EXPECT_EQ(Entry(2), "100400");  // profile 2: the wheel button's middle click
  // Importing into the current profile updates the mouse too, so Entry(2) changes without a
  // switch.
  run = Cli({"profile", "import", file.c_str()});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "imported " + file + " into profile 2 (Arena)\n");
  EXPECT_EQ(Entry(2), "80e200");  // and the mouse has the file's mute
  EXPECT_NE(Cli({"profile", "list"}).out.find("* 2  Arena\n"), std::string::npos);
  EXPECT_NE(Cli({"rate", "show"}).out.find("report rate: 500 Hz"), std::string::npos);

  // Well-formed XML with no profile in it is refused with kExitNoDevice and one stderr line.
  const std::string junk = Write("junk.xml", "<macro/>");
  run = Cli({"profile", "import", junk.c_str()});
  EXPECT_EQ(run.status, kExitNoDevice);
  EXPECT_EQ(Lines(run.err).size(), 1u);
  EXPECT_NE(run.err.find("holds no profile"), std::string::npos) << run.err;
  // Profile 9 does not exist, so this is a usage error.
  run = Cli({"profile", "export", "9", file.c_str()});
  EXPECT_EQ(run.status, kExitUsage);
  // A target folder that does not exist is reported with the system's error text and
  // kExitNoDevice.
  run = Cli({"profile", "export", "1", (Dir() + "/no/such/dir/p.xml").c_str()});
  EXPECT_EQ(run.status, kExitNoDevice);
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
}

// Without --yes, factory-reset is a usage error that shows the exact command to type, and the
// mouse keeps its mute entry. With --yes, both the mouse and the stored settings go back to
// factory values and profile 1 becomes current.
TEST_F(CliMacro, FactoryResetAsksForYesThenResetsMouseAndStore) {
  ASSERT_EQ(Cli({"rate", "set", "500"}).status, kExitOk);
  ASSERT_EQ(Cli({"button", "set", "3", "media", "mute"}).status, kExitOk);
  // The refusal must come before anything is sent, as the unchanged Entry(2) below shows.
  CliRun run = Cli({"factory-reset"});
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_NE(run.err.find("factory-reset --yes"), std::string::npos) << run.err;
  EXPECT_EQ(Entry(2), "80e200");  // nothing changed
  // The second run carries the confirmation flag, so the reset actually happens.
  run = Cli({"factory-reset", "--yes"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "the mouse is back to its factory settings; profile 1 is current\n");
  // After the reset, the key table again holds the factory middle-click entry for the wheel
  // button.
  EXPECT_EQ(Entry(2), "100400");  // the mouse's factory table
  // The report rate set to 500 Hz earlier is back at 1000 Hz.
  EXPECT_NE(Cli({"rate", "show"}).out.find("report rate: 1000 Hz"), std::string::npos);
  EXPECT_NE(Cli({"button", "list"}).out.find("3  Wheel button      Middle click\n"), std::string::npos);
}

// An import that names a profile other than the current one only updates the stored profile. The
// mouse gets it only when that profile is switched to.
TEST_F(CliMacro, ProfileImportIntoAnotherProfileLeavesTheMouseAlone) {
  ASSERT_EQ(Cli({"button", "set", "3", "media", "mute"}).status, kExitOk);
  const std::string file = Dir() + "/Quiet.xml";
  std::filesystem::create_directories(Dir());
  ASSERT_EQ(Cli({"profile", "export", "1", file.c_str()}).status, kExitOk);
  ASSERT_EQ(Cli({"button", "reset", "3"}).status, kExitOk);
  // Profile 3 is named explicitly while profile 1 is current.
  const CliRun run = Cli({"profile", "import", "3", file.c_str()});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "imported " + file + " into profile 3 (Quiet)\n");
  // Profile 1 is still on the mouse, and its button 3 was reset before the import.
  EXPECT_EQ(Entry(2), "100400");  // profile 1 is on the mouse, unchanged
  // The switch sends profile 3, which carries the mute entry from the file.
  ASSERT_EQ(Cli({"profile", "switch", "3"}).status, kExitOk);
  EXPECT_EQ(Entry(2), "80e200");
}

}  // namespace
}  // namespace qv::cli
