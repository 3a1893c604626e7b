/*
 * Tests how the program picks its interface language from the stored LCID, the system language and
 * the offered set, and what it writes back. They also cover the "-hide" substring test on the
 * command line, the creation of the data folder with its db and temp parts, and how AppContext
 * normalises folders, removes duplicate languages and reads and writes settings. Each test builds
 * its own folder under a TempDir, so no test sees another's files.
 */
#include "platform/app_context.h"

#include <gtest/gtest.h>

#include "platform/ctx_test_util.h"
#include "platform/settings_store.h"

namespace qv {
namespace {

using test::TempDir;

TEST(LanguageChoice, FollowsStoredValueSystemLanguageAndOfferedSet) {
  const std::vector<std::int32_t> offered = {1033, 2052, 1031};
  // "current" is what ChooseLanguage returns and "written" is the LCID left in the settings file
  // afterwards. The two can differ: a stored 1036 that is not offered is still returned, but 1033
  // is written.
  const struct {
    const char* name;
    const char* stored;  // null: no settings file
    std::int32_t system;
    std::vector<std::int32_t> offered;
    std::int32_t current;
    std::int32_t written;
  } cases[] = {
      {"first start, system language offered", nullptr, 1031, offered, 1031, 1031},
      {"first start, system language not offered", nullptr, 1031, {1033, 2052}, 1031, 1033},
      {"stored value offered", "LCID=2052\n", 1031, offered, 2052, 2052},
      {"stored value not offered", "LCID=1036\n", 1031, offered, 1036, 1033},
      {"stored value not numeric", "LCID=zh\n", 1031, offered, 1031, 1031},
      {"stored zero", "LCID=0\n", 2052, offered, 2052, 2052},
      {"nothing offered", nullptr, 1041, {}, 1041, 1033},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SettingsStore store(dir / "Quorvex");
    // Without a stored value no file is created beforehand, so ChooseLanguage meets the
    // first-start case and must write the file itself.
    if (c.stored) test::WriteFile(store.file_path(), c.stored);
    EXPECT_EQ(ChooseLanguage(store, c.offered, c.system), c.current);
    // The "not numeric" and "stored zero" rows fall back to the system language, both as the
    // result and as the written value.
    EXPECT_EQ(store.ReadInt("LCID"), c.written);
  }
}

// The config home is a plain file, so the store's folder cannot be made. The choice then returns
// 2052 regardless of the system language 1031, and the file stays byte for byte as it was.
TEST(LanguageChoice, UnusableSettingsFolderGives2052AndWritesNothing) {
  TempDir dir;
  test::WriteFile(dir / "config", "a file where the config home should be");
  Environment env;
  env.Set("XDG_CONFIG_HOME", dir / "config");
  SettingsStore store(SettingsStore::FolderFor(env, "Quorvex"));
  EXPECT_EQ(ChooseLanguage(store, {1033, 2052}, 1031), 2052);
  EXPECT_EQ(test::ReadFile(dir / "config"), "a file where the config home should be");
  EXPECT_FALSE(test::Exists(store.file_path()));
}

// The arguments are joined with spaces and searched for the exact, case-sensitive text "-hide".
// That is why "-hideaway" and "x-hidey" count, while "- hide" and "-HIDE" do not.
TEST(CommandLine, HideIsAPlainSubstringSearch) {
  const struct {
    std::vector<std::string> args;
    bool hidden;
  } cases[] = {
      {{}, false},
      {{"-hide"}, true},
      {{"--simulate", "-hide"}, true},
      {{"-hideaway"}, true},         // inside another word
      {{"x-hidey"}, true},
      {{"-autorun"}, false},
      {{"-", "hide"}, false},        // joined with a space: "- hide"
      {{"-hid", "e"}, false},
      {{"-HIDE"}, false},            // case matters
  };
  for (const auto& c : cases) {
    std::string joined;
    // The joined text only labels a failing case. It is not passed to the function.
    for (const auto& a : c.args) joined += a + ' ';
    EXPECT_EQ(CommandLineRequestsHidden(c.args), c.hidden) << joined;
  }
}

// The data folder is the data home plus the lower-cased application name and a trailing '/'.
// Preparing it twice must keep existing files, as the second call with the database file in place
// shows.
TEST(DataFolder, IsCreatedWithItsPartsAndLeftAloneWhenPresent) {
  TempDir dir;
  Environment env;
  env.Set("XDG_DATA_HOME", dir / "share");
  const std::string folder = DataFolderFor(env, "Quorvex");
  EXPECT_EQ(folder, dir / "share/quorvex/");
  ASSERT_TRUE(PrepareDataFolder(folder));
  EXPECT_TRUE(IsDirectory(folder + "db"));
  EXPECT_TRUE(IsDirectory(folder + "temp"));
  test::WriteFile(folder + "db/strix_pro_data1.db", "data");
  ASSERT_TRUE(PrepareDataFolder(folder));
  EXPECT_EQ(test::ReadFile(folder + "db/strix_pro_data1.db"), "data");
  // A file where the folder belongs: reported, not replaced.
  test::WriteFile(dir / "share/other", "x");
  // "Other" maps to the folder "other", which already exists as a plain file, so preparation fails
  // without removing that file.
  EXPECT_FALSE(PrepareDataFolder(DataFolderFor(env, "Other")));
  EXPECT_EQ(test::ReadFile(dir / "share/other"), "x");
}

TEST(AppContext, KeepsFoldersLanguagesAndSettings) {
  TempDir dir;
  AppContext context;
  // The folder setters append '/'. The database and temp folders are derived from the data folder
  // as "db/" and "temp/".
  context.SetProgramFolder("/opt/q");
  context.SetDataFolder(dir / "data");
  // The duplicate 1033 is dropped, and the first-seen order 1033, 2052, 1031 is kept.
  context.SetSupportedLanguages({1033, 2052, 1033, 1031});
  context.SetCurrentLanguage(1031);
  EXPECT_EQ(context.program_folder(), "/opt/q/");
  EXPECT_EQ(context.database_folder(), dir / "data/db/");
  EXPECT_EQ(context.temp_folder(), dir / "data/temp/");
  EXPECT_EQ(context.supported_languages(), (std::vector<std::int32_t>{1033, 2052, 1031}));
  EXPECT_TRUE(context.IsSupportedLanguage(1031));
  EXPECT_FALSE(context.IsSupportedLanguage(1036));
  EXPECT_EQ(context.current_language(), 1031);

  // Before a settings folder is set, a write fails and a read gives 0.
  EXPECT_FALSE(context.WriteSetting("DeviceType", 120));  // no settings folder yet
  EXPECT_EQ(context.ReadSetting("DeviceType"), 0);
  context.SetSettingsFolder(dir / "cfg");
  EXPECT_TRUE(context.WriteSetting("DeviceType", 120));
  EXPECT_EQ(context.ReadSetting("DeviceType"), 120);
  // Reset clears the current language to 0 and empties the offered list.
  context.Reset();
  EXPECT_EQ(context.current_language(), 0);
  EXPECT_TRUE(context.supported_languages().empty());
}

}  // namespace
}  // namespace qv
