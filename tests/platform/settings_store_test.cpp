/*
 * Exercises the key=value settings file kept in a per-application folder. Integers are read by
 * case-insensitive name, and the folder is created on demand. One value can be replaced or removed
 * while the others stay, and names or values the line format cannot hold are refused. Nothing is
 * written when the folder cannot be made, and writers in separate objects are serialised through a
 * lock file beside the settings file. Each test uses its own TempDir, so no files pass between
 * tests.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/ctx_test_util.h"

namespace qv {
namespace {

using test::TempDir;

TEST(SettingsStore, ReadsNumbersAsTheRegistryHelpersDo) {
  TempDir dir;
  SettingsStore store(dir / "cfg");
  EXPECT_EQ(store.ReadInt("LCID"), 0);  // no folder, no file
  // Each line hits one parsing rule: a comment, a non-numeric value, a padded pair ending in CR, a
  // line with no '=', an empty name, and a duplicate LCID after the first.
  test::WriteFile(store.file_path(),
                  "# comment\nLCID = 1031\nexit_mode=abc\n  DeviceType=120  \r\nbroken line\n=5\n"
                  "LCID=2052\n");
  EXPECT_EQ(store.ReadInt("LCID"), 1031);       // first of duplicates
  EXPECT_EQ(store.ReadInt("lcid"), 1031);       // names ignore case
  EXPECT_EQ(store.ReadInt("exit_mode"), 0);     // not numeric
  EXPECT_EQ(store.ReadInt("DeviceType"), 120);  // whitespace and CR around the pair
  EXPECT_EQ(store.ReadInt("autorun_minimize"), 0);
}

TEST(SettingsStore, WritesReplaceOneValueAndKeepTheOthers) {
  TempDir dir;
  // The trailing slash and two missing parent levels mean OpenOrCreate must build the whole chain.
  // The later lookup without the slash must reach the same folder.
  SettingsStore store(dir / "a/b/cfg/");
  // The first call reports kCreated and the second kOpened, so the result tells a new folder from
  // an existing one.
  EXPECT_EQ(store.OpenOrCreate(), SettingsStore::OpenResult::kCreated);
  EXPECT_EQ(store.OpenOrCreate(), SettingsStore::OpenResult::kOpened);
  ASSERT_TRUE(store.WriteInt("LCID", 1031));
  ASSERT_TRUE(store.WriteInt("DeviceType", 101));
  // Because names ignore case, writing "lcid" replaces the LCID line instead of adding a second
  // one; the next read shows -4.
  ASSERT_TRUE(store.WriteInt("lcid", -4));
  EXPECT_EQ(store.ReadInt("LCID"), -4);
  EXPECT_EQ(store.ReadInt("DeviceType"), 101);
  ASSERT_TRUE(store.Remove("DeviceType"));
  EXPECT_EQ(store.ReadInt("DeviceType"), 0);
  EXPECT_EQ(store.ReadInt("LCID"), -4);
  // A fresh object sees the same file; no temporary file is left behind.
  EXPECT_EQ(SettingsStore(dir / "a/b/cfg").ReadInt("LCID"), -4);
  // A name still containing XXXX would be a temporary file from a template that was never renamed.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "a/b/cfg"))
    EXPECT_EQ(entry.path().filename().string().find("XXXX"), std::string::npos);
  // Only the settings file and its lock file may remain in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "a/b/cfg"))
    EXPECT_TRUE(entry.path().filename() == "quorvex.conf" ||
                entry.path().filename() == ".quorvex.conf.lock")
        << entry.path();
}

TEST(SettingsStore, RejectsWhatTheFormatCannotCarry) {
  TempDir dir;
  SettingsStore store(dir / "cfg");
  // Each refused write would break one pair per line: an empty name, '=' in the name, a newline in
  // the name or value, or a leading space that reading would trim away.
  EXPECT_FALSE(store.WriteText("", "1"));
  EXPECT_FALSE(store.WriteText("a=b", "1"));
  EXPECT_FALSE(store.WriteText("a\nLCID", "1"));
  EXPECT_FALSE(store.WriteText("LCID", "1\nexit_mode=1"));
  EXPECT_FALSE(store.WriteText(" LCID", "1"));
  // Refusal happens before any file is created.
  EXPECT_FALSE(test::Exists(store.file_path()));
}

TEST(SettingsStore, NothingIsWrittenWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A plain file where a folder is needed makes creating dir/plain/Quorvex fail.
  test::WriteFile(dir / "plain", "not a folder");
  SettingsStore store(dir / "plain/Quorvex");
  EXPECT_EQ(store.OpenOrCreate(), SettingsStore::OpenResult::kFailed);
  EXPECT_FALSE(store.WriteInt("LCID", 1033));
  EXPECT_EQ(store.ReadInt("LCID"), 0);
  // The file that blocked the folder keeps its contents.
  EXPECT_EQ(test::ReadFile(dir / "plain"), "not a folder");
}

TEST(SettingsStore, ConcurrentWritersDoNotLoseEachOthersValues) {
  TempDir dir;
  const std::string folder = dir / "cfg";
  auto writer = [&](const char* name) {
    SettingsStore store(folder);  // own object: the file lock is what serialises them
    // Each of three threads writes its own name 40 times. If one writer's read-modify-write
    // overwrote another's, some name would end below 40.
    for (int i = 1; i <= 40; ++i) store.WriteInt(name, i);
  };
  std::thread a(writer, "DeviceType");
  std::thread b(writer, "exit_mode");
  // The main thread is the third writer.
  writer("LCID");
  a.join();
  b.join();
  SettingsStore store(folder);
  EXPECT_EQ(store.ReadInt("DeviceType"), 40);
  EXPECT_EQ(store.ReadInt("exit_mode"), 40);
  EXPECT_EQ(store.ReadInt("LCID"), 40);
}

TEST(SettingsStore, FolderIsNamedAfterTheApplication) {
  Environment env;
  env.Set("XDG_CONFIG_HOME", "/c");
  // The folder name is lowercased and only its last path part is kept, so "../x" gives /c/x/. An
  // empty name falls back to quorvex.
  EXPECT_EQ(SettingsStore::FolderFor(env, "Quorvex"), "/c/quorvex/");
  EXPECT_EQ(SettingsStore::FolderFor(env, "../x"), "/c/x/");
  // Never the config home itself.
  EXPECT_EQ(SettingsStore::FolderFor(env, ""), "/c/quorvex/");
}

}  // namespace
}  // namespace qv
