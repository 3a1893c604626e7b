// quorvexctl options: the window's own options on the same code as its settings page.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/options_commands.h"
#include "options/app_options.h"
#include "platform/app_context.h"
#include "platform/ctx_test_util.h"
#include "platform/folders.h"

namespace qv::cli {
namespace {

// status starts at -1 so a run that never sets it stands out; out and err hold the two streams.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class CliAppOptions : public ::testing::Test {
 protected:
  // Every folder the command may touch lies under the test's own temporary folder, and English is
  // the system locale.
  void SetUp() override {
    env_.Set("HOME", dir_ / "home");
    env_.Set("XDG_CONFIG_HOME", dir_ / "config");
    env_.Set("XDG_DATA_HOME", dir_ / "data");
    env_.Set("LANG", "en_US.UTF-8");
  }
  // The command fills the global AppContext, which the tests read back; it is reset so the next
  // test starts empty.
  void TearDown() override { AppContext::Get().Reset(); }

  Result Options(std::vector<std::string> args) {
    std::ostringstream out, err;
    Result run;
    run.status = RunOptionsCommand(args, env_, ProgramFolder(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
  }
  // The autostart entry path for the name Quorvex under this environment; tests inspect it and one
  // writes a foreign entry there first.
  std::string Entry() { return options::AutostartPath(env_, "Quorvex"); }

  test::TempDir dir_;
  Environment env_;
};

TEST_F(CliAppOptions, EachOptionIsStoredAndShown) {
  EXPECT_EQ(Options({"autostart", "on"}).status, 0);
  EXPECT_EQ(options::InspectAutostart(Entry()), options::AutostartState::kOurs);
  // The entry starts the window, which sits beside quorvexctl, not quorvexctl itself.
  EXPECT_NE(test::ReadFile(Entry()).find("quorvex\" -autorun\n"), std::string::npos);
  // minimized is accepted here only because autostart is already on; see
  // MinimisedNeedsAStartWithTheSession.
  EXPECT_EQ(Options({"minimized", "on"}).status, 0);
  // close tray is stored as exit_mode 1 and language Deutsch as LCID 1031, as checked after show.
  EXPECT_EQ(Options({"close", "tray"}).status, 0);
  EXPECT_EQ(Options({"language", "Deutsch"}).status, 0);

  const Result show = Options({"show"});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("autostart: on ("), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("minimized: on\n"), std::string::npos);
  EXPECT_NE(show.out.find("close: tray\n"), std::string::npos);
  EXPECT_NE(show.out.find("language: 1031 Deutsch\n"), std::string::npos);
  EXPECT_EQ(AppContext::Get().ReadSetting("exit_mode"), 1);
  EXPECT_EQ(AppContext::Get().ReadSetting("LCID"), 1031);

  // Off removes the entry and the minimised option with it, as the page does.
  EXPECT_EQ(Options({"autostart", "off"}).status, 0);
  EXPECT_EQ(options::InspectAutostart(Entry()), options::AutostartState::kOff);
  EXPECT_EQ(AppContext::Get().ReadSetting("autorun_minimize"), 0);
  EXPECT_EQ(Options({"language", "1033"}).status, 0);
  EXPECT_EQ(AppContext::Get().ReadSetting("LCID"), 1033);
}

TEST_F(CliAppOptions, RefusalsSayWhyOnOneLineWithTheirExitStatus) {
  // A foreign entry sits at the autostart path, so both autostart on and off refuse with status 1
  // and leave it untouched.
  test::WriteFile(Entry(), "[Desktop Entry]\nExec=/usr/bin/other\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // Usage mistakes exit with 2 and refusals to act with 1; the language refusal lists each offered
  // code with its own name.
  const Case cases[] = {
      {{}, 2, "say what to do"},
      {{"colour"}, 2, "unknown option 'colour'"},
      {{"autostart"}, 2, "takes one value"},
      {{"autostart", "yes"}, 2, "'yes' is not on or off"},
      {{"close", "minimize"}, 2, "'minimize' is not tray or exit"},
      {{"show", "all"}, 2, "takes no value"},
      {{"language", "Klingon"}, 2, "offered: 2052 简体中文, 1031 Deutsch, 1033 English"},
      {{"language", "1041"}, 2, "'1041' is not offered"},
      {{"autostart", "off"}, 1, "not an entry of this program"},
      {{"autostart", "on"}, 1, "not an entry of this program"},
  };
  for (const Case& c : cases) {
    const Result run = Options(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // The first newline is the last character, so each message is exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  EXPECT_EQ(test::ReadFile(Entry()), "[Desktop Entry]\nExec=/usr/bin/other\n");
}

TEST_F(CliAppOptions, MinimisedNeedsAStartWithTheSession) {
  const Result run = Options({"minimized", "on"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("turn autostart on first"), std::string::npos);
}

TEST(CliAppOptionsHelp, HelpAndUsageThroughTheCommandLine) {
  // Runs a full command line: the program name goes first, the global options are parsed, then
  // RunCommand runs with an interrupt flag that is never raised.
  auto run = [](std::vector<const char*> args) {
    args.insert(args.begin(), "quorvexctl");
    GlobalOptions options;
    std::string error;
    EXPECT_TRUE(ParseGlobalOptions(static_cast<int>(args.size()), args.data(), options, error));
    std::ostringstream out, err;
    std::atomic<bool> interrupted{false};
    Result r;
    r.status = RunCommand(options, ProgramFolder(), out, err, interrupted);
    r.out = out.str();
    r.err = err.str();
    return r;
  };
  const Result help = run({"options", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("options autostart on|off"), std::string::npos);
  EXPECT_NE(run({"--help"}).out.find("options show"), std::string::npos);
  EXPECT_EQ(run({"options", "close", "sometimes"}).status, 2);
  // Mistaken values are refused with 2 through the language and autostart commands too, not only
  // through options.
  EXPECT_EQ(run({"language", "sometimes"}).status, 2);
  EXPECT_EQ(run({"autostart", "maybe"}).status, 2);
  EXPECT_NE(run({"language", "--help"}).out.find("language show|set"), std::string::npos);
  const Result language = run({"--simulate", "language", "show"});
  EXPECT_EQ(language.status, 0) << language.err;
  // rfind at position 0 checks that the output begins with the language prefix.
  EXPECT_EQ(language.out.rfind("language: ", 0), 0u) << language.out;
  EXPECT_EQ(run({"--simulate", "language", "set", "de"}).status, 0);
  // On the virtual mouse the options go to the run's own folders.
  const Result sim = run({"--simulate", "options", "show"});
  EXPECT_EQ(sim.status, 0) << sim.err;
  // The simulated run's folders are new, and show reports close: exit there.
  EXPECT_NE(sim.out.find("close: exit\n"), std::string::npos) << sim.out;
}

}  // namespace
}  // namespace qv::cli
