/*
 * Drives RunStartup and PrepareContext for a throwaway user whose home, XDG folders and German
 * locale come from the fixture, with a program folder whose catalogue names the application
 * "QvCtxTest". Each test fills a fresh AppContext and checks the outcome, the hide flags, the
 * chosen language and the folders built from the lowercased name. Starts within one test share
 * home_, so a second RunStartup finds the first still running and sends it a request instead of
 * running; PrepareContext fills a context beside such a running window.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ui/manager.h"
#include "platform/ctx_test_util.h"
#include "platform/settings_store.h"

namespace qv {
namespace {

using test::TempDir;

// A per-test user: its own XDG folders and locale.
class StartupTest : public ::testing::Test {
 protected:
  // Builds the options for one start: the arguments as given, an environment holding only these
  // variables, and the fixture program folder. Only the runtime folder is created on disk by each
  // call.
  StartupOptions Options(std::vector<std::string> arguments = {}) {
    StartupOptions options;
    options.arguments = std::move(arguments);
    options.environment = Environment();
    options.environment.Set("HOME", home_.path());
    options.environment.Set("XDG_DATA_HOME", home_ / "data");
    options.environment.Set("XDG_CONFIG_HOME", home_ / "config");
    options.environment.Set("XDG_RUNTIME_DIR", home_ / "run");
    options.environment.Set("LANG", "de_DE.UTF-8");
    test::CreateFolder(home_ / "run");
    options.program_folder = test::FixtureFolder() + "program/";  // config.xml names "QvCtxTest"
    return options;
  }

  TempDir home_;
};

TEST_F(StartupTest, FirstStartPreparesTheContext) {
  AppContext context;
  StartupResult result = RunStartup(Options(), context);
  EXPECT_EQ(result.outcome, StartupOutcome::kRun);
  // A start that goes on to run reports exit code 1 here, while the starts that stop early report
  // 0.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_FALSE(result.hidden);
  ASSERT_NE(result.instance, nullptr);

  EXPECT_EQ(context.application_name(), "QvCtxTest");
  EXPECT_EQ(DUI::Manager::GetDeviceName(), "QvCtxTest");
  EXPECT_EQ(context.supported_languages(), (std::vector<std::int32_t>{1033, 2052, 1031}));
  // No stored language, system German offered: German now and for the next start.
  EXPECT_EQ(context.current_language(), 1031);
  // The settings folder is the catalogue name lowercased under XDG_CONFIG_HOME, here
  // config/qvctxtest.
  EXPECT_EQ(SettingsStore(home_ / "config/qvctxtest").ReadInt("LCID"), 1031);
  EXPECT_EQ(context.settings_folder(), home_ / "config/qvctxtest/");
  EXPECT_EQ(context.data_folder(), home_ / "data/qvctxtest/");
  EXPECT_TRUE(IsDirectory(context.database_folder()));
  EXPECT_TRUE(IsDirectory(context.temp_folder()));
}

TEST_F(StartupTest, HideAnywhereStartsHidden) {
  AppContext context;
  // -hidewindow hides even when it is not the first argument; -autorun alone does not, because no
  // autorun_minimize is stored for this user.
  EXPECT_TRUE(RunStartup(Options({"--simulate", "-hidewindow"}), context).hidden);
  AppContext other;
  EXPECT_FALSE(RunStartup(Options({"-autorun"}), other).hidden);
}

TEST_F(StartupTest, AutorunStartsHiddenWhenTheStartMinimisedOptionIsOn) {
  SettingsStore settings(home_ / "config/qvctxtest/");
  ASSERT_TRUE(settings.WriteInt("autorun_minimize", 1));
  {
    AppContext context;
    const StartupResult autorun = RunStartup(Options({"-autorun"}), context);
    EXPECT_TRUE(autorun.hidden);
    EXPECT_TRUE(autorun.hidden_by_autorun);
  }
  {
    // A start by hand shows the window whatever the option says.
    AppContext context;
    EXPECT_FALSE(RunStartup(Options(), context).hidden);
  }
  {
    AppContext context;
    const StartupResult hide = RunStartup(Options({"-autorun", "-hide"}), context);
    EXPECT_TRUE(hide.hidden);
    // Both reasons to hide apply here, yet hidden_by_autorun stays false once -hide is given.
    EXPECT_FALSE(hide.hidden_by_autorun);
  }
}

TEST_F(StartupTest, SecondStartActivatesOrQuitsTheRunningOne) {
  AppContext context;
  StartupResult first = RunStartup(Options(), context);
  ASSERT_EQ(first.outcome, StartupOutcome::kRun);
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<InstanceRequest> received;
  // The handler is guarded as if it runs on another thread: each request is stored under the mutex
  // and the waiter below is woken.
  first.instance->SetHandler([&](InstanceRequest r) {
    std::lock_guard lock(mutex);
    received.push_back(r);
    cv.notify_all();
  });

  AppContext second_context;
  StartupResult second = RunStartup(Options({"-hide"}), second_context);
  EXPECT_EQ(second.outcome, StartupOutcome::kOtherActivated);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.instance, nullptr);
  // The second start stops before the language choice: nothing of its own is set up.
  EXPECT_EQ(second_context.current_language(), 0);

  AppContext quit_context;
  EXPECT_EQ(RunStartup(Options({"--quit"}), quit_context).outcome, StartupOutcome::kOtherQuit);

  std::unique_lock lock(mutex);
  // Waits at most five seconds for both requests; if they never arrive the comparison below fails
  // instead of the test hanging.
  cv.wait_for(lock, std::chrono::seconds(5), [&] { return received.size() >= 2; });
  EXPECT_EQ(received, (std::vector<InstanceRequest>{InstanceRequest::kActivate, InstanceRequest::kQuit}));
}

TEST_F(StartupTest, QuitWithNothingRunningStartsNothing) {
  AppContext context;
  StartupResult result = RunStartup(Options({"--quit"}), context);
  EXPECT_EQ(result.outcome, StartupOutcome::kNothingToQuit);
  EXPECT_EQ(result.exit_code, 0);
  // A quit with nothing to quit creates no data folder for this user.
  EXPECT_FALSE(test::Exists(home_ / "data/qvctxtest"));
  // And the lock is free again for a real start.
  AppContext next;
  EXPECT_EQ(RunStartup(Options(), next).outcome, StartupOutcome::kRun);
}

TEST_F(StartupTest, MissingCatalogueStillStarts) {
  StartupOptions options = Options();
  options.program_folder = home_ / "empty_program/";
  AppContext context;
  StartupResult result = RunStartup(options, context);
  EXPECT_EQ(result.outcome, StartupOutcome::kRun);
  EXPECT_EQ(context.application_name(), "");
  EXPECT_TRUE(context.supported_languages().empty());
  // Nothing offered: the system language is used for this run, 1033 stored for the next.
  EXPECT_EQ(context.current_language(), 1031);
  // With no catalogue name the folders fall back to config/quorvex and data/quorvex.
  EXPECT_EQ(SettingsStore(home_ / "config/quorvex/").ReadInt("LCID"), 1033);
  EXPECT_TRUE(IsDirectory(home_ / "data/quorvex/db"));
}

TEST_F(StartupTest, UnusableSettingsFolderFallsBackTo2052) {
  StartupOptions options = Options();
  // XDG_CONFIG_HOME points at a plain file, so no settings folder can be made there; the start
  // still runs, takes language 2052 and leaves the file's content as it was.
  test::WriteFile(home_ / "not_a_folder", "x");
  options.environment.Set("XDG_CONFIG_HOME", home_ / "not_a_folder");
  AppContext context;
  ASSERT_EQ(RunStartup(options, context).outcome, StartupOutcome::kRun);
  EXPECT_EQ(context.current_language(), 2052);
  EXPECT_EQ(test::ReadFile(home_ / "not_a_folder"), "x");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(StartupTest, CommandLineToolGetsTheContextBesideARunningWindow) {
  AppContext window;
  StartupResult running = RunStartup(Options(), window);
  ASSERT_EQ(running.outcome, StartupOutcome::kRun);
  AppContext tool;
  // The window's start holds the running instance, yet PrepareContext still succeeds and gives the
  // tool the same name, language and data folder.
  EXPECT_TRUE(PrepareContext(Options(), tool));
  EXPECT_EQ(tool.application_name(), "QvCtxTest");
  EXPECT_EQ(tool.current_language(), 1031);
  EXPECT_EQ(tool.data_folder(), window.data_folder());
}

}  // namespace
}  // namespace qv
