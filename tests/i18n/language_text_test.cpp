/*
 * Checks the language-text lookup against the fixture program folder and temporary files. Each id
 * is read from the current language's file in UTF-8, UTF-8 with a byte-order mark or UTF-16LE,
 * edits to a file show at the next lookup, texts are cut to 259 code points, and lookups on
 * several threads agree. The composite builders are checked for the exact punctuation and letter
 * case of each interface format, both with given texts and with texts of the current language. The
 * fixture resets the shared AppContext before and after each test.
 */
#include "i18n/language_text.h"

#include <gtest/gtest.h>

#include <thread>

#include "i18n/composite_text.h"
#include "platform/app_context.h"
#include "platform/ctx_test_util.h"

namespace qv {
namespace {

using test::TempDir;

class LanguageTextTest : public ::testing::Test {
 protected:
  // Each test starts from a reset context whose program folder is the fixture, so the one-argument
  // LookupText reads that folder's language/<id>.lan for the current language.
  void SetUp() override {
    AppContext::Get().Reset();
    AppContext::Get().SetProgramFolder(test::FixtureFolder() + "program/");
  }
  // Reset again so the language and folder set in a test do not carry into later tests that share
  // the singleton.
  void TearDown() override { AppContext::Get().Reset(); }
};

TEST_F(LanguageTextTest, LooksUpTheCurrentLanguageInEachEncoding) {
  const struct {
    std::int32_t language;  // 1033 UTF-8, 1031 UTF-8 with BOM, 2052 UTF-16LE with BOM
    const char* version;
  } cases[] = {{1033, "Version"}, {1031, "Versión"}, {2052, "版本"}};
  // Text 17 differs between the three files while the other ids are expected to read the same in
  // all of them, so a wrong decoding of any one encoding shows as a mismatch.
  for (const auto& c : cases) {
    AppContext::Get().SetCurrentLanguage(c.language);
    EXPECT_EQ(LookupText(17), c.version) << c.language;
    EXPECT_EQ(LookupText(551), "Mouse firmware");
    EXPECT_EQ(LookupText(580), "Update available");
    EXPECT_EQ(LookupText(590), "下载");
    // A character outside the Basic Multilingual Plane checks that a surrogate pair in the UTF-16
    // file becomes one four-byte UTF-8 character.
    EXPECT_EQ(LookupText(1), "😀 Grin");
    EXPECT_EQ(LookupText(2), "");
  }
  // A language without a file gives empty texts, with no fallback to another language.
  AppContext::Get().SetCurrentLanguage(1036);
  EXPECT_EQ(LookupText(17), "");
}

TEST_F(LanguageTextTest, FilePathIsTheLanguageFolderOfTheProgramFolder) {
  // A trailing slash on the folder is optional: both forms give one separator before language/.
  EXPECT_EQ(LanguageFilePath("/opt/q/", 1033), "/opt/q/language/1033.lan");
  EXPECT_EQ(LanguageFilePath("/opt/q", 2052), "/opt/q/language/2052.lan");
}

TEST_F(LanguageTextTest, EditsToTheFileShowAtTheNextLookup) {
  TempDir dir;
  // The folder and language are passed in here rather than taken from the context.
  const std::string path = LanguageFilePath(dir.path(), 1033);
  test::WriteFile(path, "[LAN]\n580=Update available\n581=Later\n");
  EXPECT_EQ(LookupText(580, dir.path(), 1033), "Update available");
  // Key deleted: empty, no error.
  test::WriteFile(path, "[LAN]\n581=Later\n");
  EXPECT_EQ(LookupText(580, dir.path(), 1033), "");
  EXPECT_EQ(LookupText(581, dir.path(), 1033), "Later");
  // Same size, different text, written in place.
  test::WriteFile(path, "[LAN]\n581=Early\n");
  // The new file has the same size as the old one, so a lookup that judged changes by size alone
  // would still return Later.
  EXPECT_EQ(LookupText(581, dir.path(), 1033), "Early");
  // Replaced by another file through a rename.
  test::WriteFile(dir / "new.lan", "[LAN]\n581=Renamed\n");
  // On POSIX std::rename replaces the existing 1033.lan, so the path now names a different file.
  std::rename((dir / "new.lan").c_str(), path.c_str());
  EXPECT_EQ(LookupText(581, dir.path(), 1033), "Renamed");
  // Switching between two files back and forth.
  test::WriteFile(LanguageFilePath(dir.path(), 2052), "[LAN]\n581=稍后\n");
  EXPECT_EQ(LookupText(581, dir.path(), 2052), "稍后");
  // Going back to 1033 after 2052 must give 1033's newest text, so what was read for one file
  // never answers for another.
  EXPECT_EQ(LookupText(581, dir.path(), 1033), "Renamed");
  std::remove(path.c_str());
  // After the file is removed the lookup gives empty text, as for a language that has no file.
  EXPECT_EQ(LookupText(581, dir.path(), 1033), "");
}

TEST_F(LanguageTextTest, LongTextsAreCutTo259Characters) {
  TempDir dir;
  std::string text;
  // Each ü is two bytes, so 270 of them are 540 bytes and 259 code points are the first 518.
  for (int i = 0; i < 270; ++i) text += "ü";
  test::WriteFile(LanguageFilePath(dir.path(), 1031), "[LAN]\n5=" + text + "\n");
  const std::string got = LookupText(5, dir.path(), 1031);
  EXPECT_EQ(got, text.substr(0, 259 * 2));
}

TEST_F(LanguageTextTest, LookupsFromSeveralThreadsAgree) {
  // Two spawned threads and this one each alternate between the current-language lookup and an
  // explicit 1033 lookup, so the files are switched under each other and each must still give its
  // own language's text.
  AppContext::Get().SetCurrentLanguage(2052);
  auto worker = [] {
    for (int i = 0; i < 200; ++i) {
      EXPECT_EQ(LookupText(17), "版本");
      EXPECT_EQ(LookupText(17, test::FixtureFolder() + "program/", 1033), "Version");
    }
  };
  std::thread a(worker), b(worker);
  worker();
  a.join();
  b.join();
}

TEST(CompositeText, BuildsTheFormatsOfTheInterface) {
  // BuildSensorHelp takes exactly eight texts; the expected output has a blank line after the
  // fourth and after the sixth.
  const std::array<std::string, 8> help = {"a", "b", "c", "d", "e", "f", "g", "h"};
  // Version lines use a lowercase v; firmware lines join major and minor with a dot; the update
  // questions have no space after the colon, and their final bool switches V to v.
  const struct {
    std::string got;
    const char* expected;
  } cases[] = {
      {BuildVersionLine("Version", "1.0.3"), "Version: v1.0.3"},
      {BuildFirmwareLine("Mouse", "1", "05"), "Mouse: V1.05"},
      {BuildAboutVersionLine("Firmware", "1", "0a"), "Firmware: v1.0a"},
      {BuildUpdateQuestion("Latest", "2.0", "Update?", false), "Latest:V2.0, Update?"},
      {BuildUpdateQuestion("Latest", "2.0", "Update?", true), "Latest:v2.0, Update?"},
      {BuildFirmwareUpdateQuestion("Latest", "1", "07", "Flash?", false), "Latest:V1.07, Flash?"},
      {BuildFirmwareUpdateQuestion("Latest", "1", "07", "Flash?", true), "Latest:v1.07, Flash?"},
      {BuildProgressLine("Downloading", 42), "Downloading: 42%"},
      {BuildProgressLine("", 100), ": 100%"},
      {BuildSensorHelp(help), "a\nb\nc\nd\n\ne\nf\n\ng\nh"},
      {BuildSleepItem(30, "min"), "30 min"},
      {BuildVersionLine("100%s %d", "x"), "100%s %d: vx"},  // texts are never format strings
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(LanguageTextTest, CompositeTextsUseTheCurrentLanguage) {
  AppContext::Get().SetCurrentLanguage(2052);
  // The label is text 17 of the 2052 file, the same text the first test reads.
  EXPECT_EQ(SoftwareVersionLine("1.0.3"), "版本: v1.0.3");
  EXPECT_EQ(FirmwareLine(false, "1", "05"), "Mouse firmware: V1.05");
  EXPECT_EQ(FirmwareLine(true, "1", "05"), ": V1.05");  // text 552 is not in the file
  EXPECT_EQ(ProgressLine(590, 7), "下载: 7%");
  // The unit text is empty in the 2052 file, yet the space after the number stays.
  EXPECT_EQ(SleepItem(5), "5 ");
}

}  // namespace
}  // namespace qv
