/*
 * Exercise the program's option helpers. They build a desktop autostart entry and choose where it
 * lives, and they write or remove that file only when it is the program's own: never through a
 * symlink, over a directory, or over another program's entry. Other checks cover the filter on web
 * addresses, when a start is hidden, the fallback for hiding to the tray, the settings stored
 * through AppContext, and the list of offered languages and how a language name is parsed.
 */
#include "options/app_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ctx_test_util.h"

namespace qv::options {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Inside the quotes, `"`, `$`, `` ` `` and `\` each get a backslash, and the whole value's
// backslashes are then doubled again. So a quote reaches the file as two backslashes and a quote,
// and one backslash in the path reaches it as four.
TEST(AutostartEntryTest, ExecQuotesThePathAndPassesTheAutorunSwitch) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/bin/quorvex", "Exec=\"/usr/bin/quorvex\" -autorun"},
      {"/home/ann/My Apps/quorvex", "Exec=\"/home/ann/My Apps/quorvex\" -autorun"},
      // Reserved characters inside the quotes, then the value's own backslash escape.
      {"/opt/a\"b/q", "Exec=\"/opt/a\\\\\"b/q\" -autorun"},
      {"/opt/$HOME/q", "Exec=\"/opt/\\\\$HOME/q\" -autorun"},
      {"/opt/a`b/q", "Exec=\"/opt/a\\\\`b/q\" -autorun"},
      {"/opt/a\\b/q", "Exec=\"/opt/a\\\\\\\\b/q\" -autorun"},
      // A field code would be expanded by the session: a literal % is doubled.
      {"/opt/100%/q", "Exec=\"/opt/100%%/q\" -autorun"},
  };
  for (const Case& c : cases) {
    const std::string entry = AutostartEntry(c.path, "Quorvex");
    EXPECT_NE(entry.find(std::string("\n") + c.exec + "\n"), std::string::npos) << c.path << "\n"
                                                                                << entry;
    // The entry must begin with the group header.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
  }
  // A line break in the path would start a new key: no entry at all.
  EXPECT_EQ(AutostartEntry("/opt/a\nExec=/bin/evil", "Quorvex"), "");
  EXPECT_EQ(AutostartEntry("", "Quorvex"), "");
  // Nor may the name from config.xml break the file.
  EXPECT_EQ(AutostartEntry("/q", "Quor\nExec=x").find("\nExec=x"), std::string::npos);
}

// The folder is $XDG_CONFIG_HOME if set, otherwise $HOME/.config, plus "autostart". The file name
// is the name in lower case with spaces turned into hyphens, so "My Mouse" gives my-mouse.desktop.
TEST(AutostartPathTest, UsesTheConfigHome) {
  Environment env;
  env.Set("HOME", "/home/ann");
  EXPECT_EQ(AutostartPath(env, "Quorvex"), "/home/ann/.config/autostart/quorvex.desktop");
  env.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(AutostartPath(env, "My Mouse"), "/cfg/autostart/my-mouse.desktop");
}

class AutostartFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_ / "autostart/quorvex.desktop"; }
  TempDir dir_;
};

// The state goes off, then ours, then off again. Writing again over the program's own entry
// replaces it.
TEST_F(AutostartFileTest, OnWritesOurEntryAndOffRemovesIt) {
  EXPECT_EQ(InspectAutostart(Path()), AutostartState::kOff);
  ASSERT_TRUE(EnableAutostart(Path(), "/opt/my apps/quorvex", "Quorvex"));
  EXPECT_EQ(InspectAutostart(Path()), AutostartState::kOurs);
  EXPECT_EQ(ReadFile(Path()), AutostartEntry("/opt/my apps/quorvex", "Quorvex"));
  // Again over our own entry: replaced, and no temporary file is left beside it.
  ASSERT_TRUE(EnableAutostart(Path(), "/usr/bin/quorvex", "Quorvex"));
  EXPECT_NE(ReadFile(Path()).find("Exec=\"/usr/bin/quorvex\" -autorun"), std::string::npos);
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_ / "autostart")) ++files;
  EXPECT_EQ(files, 1);
  ASSERT_TRUE(DisableAutostart(Path()));
  EXPECT_EQ(InspectAutostart(Path()), AutostartState::kOff);
  // Disabling when no file exists succeeds.
  EXPECT_TRUE(DisableAutostart(Path()));  // nothing there is fine
}

// A file without the program's mark counts as foreign. Disabling fails with an explaining error,
// enabling fails, and the file keeps its bytes.
TEST_F(AutostartFileTest, AFileThatIsNotOursIsNeverReplacedNorDeleted) {
  const std::string theirs = "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n";
  WriteFile(Path(), theirs);
  EXPECT_EQ(InspectAutostart(Path()), AutostartState::kForeign);
  std::string error;
  EXPECT_FALSE(DisableAutostart(Path(), &error));
  EXPECT_NE(error.find("not an entry of this program"), std::string::npos);
  EXPECT_FALSE(EnableAutostart(Path(), "/usr/bin/quorvex", "Quorvex", &error));
  EXPECT_EQ(ReadFile(Path()), theirs);
}

// The path is checked with lstat, so the link itself is seen: it counts as foreign, both calls
// fail, and the link and its target both stay.
TEST_F(AutostartFileTest, ASymlinkAtThePathIsNeitherFollowedNorRemoved) {
  // Even a link to a file that carries our mark: the link is someone's, and so is its target.
  const std::string target = dir_ / "target.desktop";
  const std::string ours = AutostartEntry("/usr/bin/quorvex", "Quorvex");
  WriteFile(target, ours);
  std::filesystem::create_directories(dir_ / "autostart");
  ASSERT_EQ(::symlink(target.c_str(), Path().c_str()), 0);
  EXPECT_EQ(InspectAutostart(Path()), AutostartState::kForeign);
  EXPECT_FALSE(DisableAutostart(Path()));
  EXPECT_FALSE(EnableAutostart(Path(), "/opt/other", "Quorvex"));
  struct stat st {};
  ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(target), ours);
}

// A directory at the path also counts as foreign; both calls fail, and the directory is left in
// place.
TEST_F(AutostartFileTest, AFolderInTheWayIsRefused) {
  std::filesystem::create_directories(Path());
  EXPECT_EQ(InspectAutostart(Path()), AutostartState::kForeign);
  EXPECT_FALSE(EnableAutostart(Path(), "/usr/bin/quorvex", "Quorvex"));
  EXPECT_FALSE(DisableAutostart(Path()));
  EXPECT_TRUE(std::filesystem::is_directory(Path()));
}

// Only http or https, in any case, followed by "://" and a non-empty host is accepted. Whitespace,
// a line break, a missing host, or any other scheme or plain path is refused.
TEST(WebAddressTest, OnlyHttpAndHttpsWithAHost) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://www.quorvex.example/", true},
      {"http://quorvex.example/faq?x=1", true},
      {"HTTPS://QUORVEX.EXAMPLE", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://quorvex.example/", false},
      {"mailto:help@quorvex.example", false},
      {"/usr/bin/xterm", false},
      {"--help", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"http:quorvex.example", false},
      {"https://a.example/ b", false},
      {"https://a.example/\nb", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.ok) << c.url;
  // What is refused is not started at all.
  EXPECT_FALSE(OpenWebAddress("file:///etc/passwd"));
}

// "-autorun" hides only as a whole argument and only with the start-minimised option set. An
// argument merely containing "-hide" hides whatever the option says.
TEST(StartHiddenTest, AutorunHidesOnlyWithTheStartMinimisedOption) {
  struct Case {
    std::vector<std::string> args;
    bool minimized;
    bool hidden;
  };
  const Case cases[] = {
      {{"-autorun"}, true, true},
      {{"-autorun"}, false, false},
      {{}, true, false},
      {{"--simulate", "-autorun"}, true, true},
      {{"x-autorunx"}, true, false},  // the switch is a word of its own
      {{"-hide"}, false, true},
      {{"--no-hidesoon"}, false, true},  // "-hide" is looked for anywhere
  };
  for (const Case& c : cases)
    EXPECT_EQ(StartsHidden(c.args, c.minimized), c.hidden)
        << (c.args.empty() ? "" : c.args.back()) << " " << c.minimized;
}

// Hiding to the tray falls back to exiting when no tray is available; exit stays exit.
TEST(CloseModeTest, HidingNeedsATray) {
  EXPECT_EQ(EffectiveCloseMode(CloseMode::kHideToTray, true), CloseMode::kHideToTray);
  EXPECT_EQ(EffectiveCloseMode(CloseMode::kHideToTray, false), CloseMode::kExit);
  EXPECT_EQ(EffectiveCloseMode(CloseMode::kExit, true), CloseMode::kExit);
}

// Missing settings read as exit and as not minimised. The stored keys are exit_mode,
// autorun_minimize and LCID.
TEST(SettingsValuesTest, StoredInTheSettingsFileAndMissingReadsAsOff) {
  TempDir dir;
  AppContext context;
  context.SetSettingsFolder(dir / "cfg/");
  context.SetSupportedLanguages({1033, 2052});
  EXPECT_EQ(StoredCloseMode(context), CloseMode::kExit);
  EXPECT_FALSE(StoredStartMinimized(context));
  ASSERT_TRUE(StoreCloseMode(context, CloseMode::kHideToTray));
  ASSERT_TRUE(StoreStartMinimized(context, true));
  EXPECT_EQ(context.ReadSetting("exit_mode"), 1);
  EXPECT_EQ(context.ReadSetting("autorun_minimize"), 1);
  EXPECT_EQ(StoredCloseMode(context), CloseMode::kHideToTray);

  bool stored = false;
  // The out flag reports that the choice was written to the settings.
  EXPECT_TRUE(SelectLanguage(context, 2052, &stored));
  EXPECT_TRUE(stored);
  EXPECT_EQ(context.current_language(), 2052);
  EXPECT_EQ(context.ReadSetting("LCID"), 2052);
  // A language config.xml does not offer changes nothing.
  EXPECT_FALSE(SelectLanguage(context, 1031));
  EXPECT_EQ(context.current_language(), 2052);
  EXPECT_EQ(context.ReadSetting("LCID"), 2052);
}

// Only known ids are offered, in a fixed order (2052, 1031, 1033) whatever the input order, and
// unknown 9999 is dropped. ParseLanguage takes an id, an English or native name in any case, or a
// short code. Anything else, including "10310", gives 0.
TEST(LanguageListTest, OfferedInTheFixedOrderAndParsedByIdOrName) {
  const auto offered = OfferedLanguages({1033, 1031, 2052, 9999});
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0].id, 2052);
  EXPECT_EQ(offered[1].id, 1031);
  EXPECT_EQ(offered[2].id, 1033);
  EXPECT_STREQ(offered[0].name, "简体中文");

  struct Case {
    const char* text;
    std::int32_t id;
  };
  const Case cases[] = {{"1031", 1031},     {"German", 1031},  {"deutsch", 1031}, {"de", 1031},
                        {"简体中文", 2052}, {"english", 1033}, {"9999", 0},       {"", 0},
                        {"klingon", 0},     {"10310", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseLanguage(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace qv::options
