/*
 * Tests the platform helpers that turn the environment and names into folders and language IDs.
 * Locale names map to numeric language IDs, and the system language follows LANGUAGE, LC_ALL,
 * LC_MESSAGES and LANG in a fixed precedence. XDG folder values are used only when absolute.
 * Program folders are found by looking for config.xml, and arbitrary names are turned into safe
 * single path components. Folder trees and a private runtime folder are created on disk inside
 * temporary folders.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ctx_test_util.h"

namespace qv {
namespace {

using test::TempDir;

TEST(Locale, MapsLocaleNamesToWindowsLanguageIds) {
  const struct {
    const char* locale;
    std::int32_t id;
  } cases[] = {
      {"de_DE.UTF-8", 1031}, {"de_AT", 3079}, {"de_XX", 1031}, {"en_US", 1033}, {"en_GB.utf8", 2057},
      {"zh_CN.UTF-8", 2052}, {"zh_TW", 1028}, {"zh-cn", 2052}, {"fr", 1036}, {"fr_CA@euro", 3084},
      {"ja_JP.eucJP", 1041}, {"pt_BR", 1046}, {"C", 0}, {"POSIX", 0}, {"C.UTF-8", 0}, {"", 0},
      {"xx_YY", 0}, {"_", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageIdFromLocale(c.locale), c.id) << c.locale;
}

TEST(Locale, SystemLanguageFollowsVariablePrecedence) {
  const struct {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::int32_t id;
  } cases[] = {
      {"", "", "", "", 1033},                         // nothing set
      {"", "", "", "de_DE.UTF-8", 1031},
      {"", "", "ja_JP", "de_DE", 1041},               // LC_MESSAGES over LANG
      {"", "fr_FR", "ja_JP", "de_DE", 1036},          // LC_ALL over both
      {"xx:zh_CN:de", "", "", "en_US", 2052},         // first known LANGUAGE entry
      {"ru", "C", "", "de_DE", 1033},                 // LANGUAGE ignored under C
      {"", "", "", "tlh_QO", 1033},                   // unknown language
  };
  for (const auto& c : cases) {
    Environment env;
    env.Set("LANGUAGE", c.language);
    env.Set("LC_ALL", c.lc_all);
    env.Set("LC_MESSAGES", c.lc_messages);
    env.Set("LANG", c.lang);
    EXPECT_EQ(SystemUiLanguage(env), c.id) << c.language << '|' << c.lc_all << '|' << c.lang;
  }
}

// Without XDG values the folders fall back to HOME. A relative XDG_DATA_HOME is ignored, and every
// result ends in '/'.
TEST(Folders, XdgFoldersUseAbsoluteValuesOrHomeDefaults) {
  Environment env;
  env.Set("HOME", "/home/u");
  EXPECT_EQ(DataHome(env), "/home/u/.local/share/");
  EXPECT_EQ(ConfigHome(env), "/home/u/.config/");
  env.Set("XDG_DATA_HOME", "relative/data");  // relative values are ignored
  env.Set("XDG_CONFIG_HOME", "/x/config");
  EXPECT_EQ(DataHome(env), "/home/u/.local/share/");
  EXPECT_EQ(ConfigHome(env), "/x/config/");
}

TEST(Folders, ProgramFolderPrefersExecutableFolderThenInstalledShare) {
  TempDir dir;
  const std::string exe = dir / "bin/quorvex";
  test::WriteFile(exe, "");
  // Neither has config.xml: the executable's folder.
  EXPECT_EQ(ProgramFolderFor(exe), dir / "bin/");
  test::WriteFile(dir / "share/quorvex/config.xml", "<config/>");
  EXPECT_EQ(ProgramFolderFor(exe), dir / "bin/../share/quorvex/");
  test::WriteFile(dir / "bin/config.xml", "<config/>");
  EXPECT_EQ(ProgramFolderFor(exe), dir / "bin/");
  // Checked against the running test binary, so only non-emptiness is asserted.
  EXPECT_FALSE(ProgramFolder().empty());
}

// The folder of the program's data and settings: lower case, one component, no surprises.
TEST(Folders, AppFolderNameIsLowerCaseAndSafe) {
  // Runs of spaces, slashes or non-ASCII bytes become a single '-': "My  Mouse/2" gives
  // "my-mouse-2". Leading dots and dashes are removed, and a name left empty falls back to
  // "quorvex".
  const struct {
    const char* name;
    const char* folder;
  } cases[] = {
      {"Quorvex", "quorvex"},
      {"Quorvex Files", "quorvex-files"},
      {"My  Mouse/2", "my-mouse-2"},
      {"Strix_Pro-2.1", "strix_pro-2.1"},
      {"../../etc", "etc"},
      {"..", "quorvex"},
      {".hidden", "hidden"},
      {"-rf", "rf"},
      {"", "quorvex"},
      {"   ", "quorvex"},
      {"Qu\xC3\xB6rvex", "qu-rvex"},  // no bytes outside ASCII in the path
  };
  for (const auto& c : cases) EXPECT_EQ(AppFolderName(c.name), c.folder) << c.name;
  // An embedded NUL counts as a separator, just like newline and tab.
  EXPECT_EQ(AppFolderName(std::string_view("a\0b", 3)), "a-b");
  EXPECT_EQ(AppFolderName("A\nB\tC"), "a-b-c");
}

// Unlike AppFolderName, the case is kept. Each '/' becomes '_', "." and ".." become "_", and an
// empty name stays empty.
TEST(Folders, SafePathComponentKeepsNamesInsideTheirParent) {
  EXPECT_EQ(SafePathComponent("Quorvex"), "Quorvex");
  EXPECT_EQ(SafePathComponent("A/B"), "A_B");
  EXPECT_EQ(SafePathComponent("../../etc"), ".._.._etc");
  EXPECT_EQ(SafePathComponent(".."), "_");
  EXPECT_EQ(SafePathComponent("."), "_");
  EXPECT_EQ(SafePathComponent(""), "");
}

// A trailing '/' is optional and repeating the call succeeds. A path on or under a plain file
// fails, and so does an empty path.
TEST(Folders, CreateFolderTreeIsIdempotentAndFailsUnderAFile) {
  TempDir dir;
  EXPECT_TRUE(CreateFolderTree(dir / "a/b/c/"));
  EXPECT_TRUE(IsDirectory(dir / "a/b/c"));
  EXPECT_TRUE(CreateFolderTree(dir / "a/b/c"));
  test::WriteFile(dir / "file", "x");
  EXPECT_FALSE(CreateFolderTree(dir / "file/sub"));
  EXPECT_FALSE(CreateFolderTree(dir / "file"));
  EXPECT_FALSE(CreateFolderTree(""));
}

// XDG_RUNTIME_DIR is used as given. Without it, "/tmp/<base>-<uid>/" is created with mode 0700,
// and a folder that is writable by others makes the call return "".
TEST(Folders, RuntimeFolderFallsBackToPrivateTmpFolder) {
  TempDir dir;
  Environment env;
  env.Set("XDG_RUNTIME_DIR", dir.path());
  EXPECT_EQ(RuntimeFolder(env, "x"), dir.path());

  env.Unset("XDG_RUNTIME_DIR");
  // The process ID in the base keeps parallel test runs from sharing one folder.
  const std::string base = "qvctx-runtime-" + std::to_string(::getpid());
  const std::string expected = "/tmp/" + base + "-" + std::to_string(::getuid()) + "/";
  EXPECT_EQ(RuntimeFolder(env, base), expected);
  struct stat st {};
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder others can write into is not used.
  ::chmod(expected.c_str(), 0777);
  EXPECT_EQ(RuntimeFolder(env, base), "");
  ::rmdir(expected.c_str());
}

}  // namespace
}  // namespace qv
