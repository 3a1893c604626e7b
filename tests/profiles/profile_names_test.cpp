// Generated profile names follow the language; names the user typed are shown as typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "i18n/language_text.h"
#include "platform/app_context.h"
#include "profiles/profile_names.h"

namespace qv {
namespace {

TEST(ProfileDisplayName, EveryKnownWordIsReplacedByTheCurrentLanguagesWord) {
  for (std::string_view word : kProfileWords) {
    for (std::string_view shown : {"Profile", "配置", "Konfiguration"}) {
      SCOPED_TRACE(std::string(word) + " shown as " + std::string(shown));
      EXPECT_EQ(ProfileDisplayName(std::string(word) + " 3", shown), std::string(shown) + " 3");
    }
  }
}

TEST(ProfileDisplayName, OtherNamesAreKeptAsTyped) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"", ""},
      {"Gaming", "Gaming"},
      {"My Profile 2", "My Profile 2"},      // the word only after the beginning
      {"profile 2", "profile 2"},            // compared exactly
      {" Profile 2", " Profile 2"},          // leading space: not the word first
      {"Profil 2", "Profil 2"},              // shorter than the word
      {"Profile", "配置"},                   // the word alone: no trailing space
      {"Profile3", "配置 3"},                // the word glued to the rest
      {"Profile  3", "配置  3"},             // the rest keeps its own spaces
      {"Cấu hình 2 (FPS)", "配置 2 (FPS)"},  // a word with a space inside
      {"Konfiguration 1 Büro", "配置 1 Büro"},
      {"構成4", "配置 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileDisplayName(c.stored, "配置"), c.shown) << c.stored;
  }
}

TEST(ProfileDisplayName, MissingLanguageTextLeavesNamesUnchanged) {
  EXPECT_EQ(ProfileDisplayName("Profile 1", ""), "Profile 1");
}

TEST(ProfileDisplayName, UsesTextSixtyOneOfTheCurrentLanguage) {
  AppContext& app = AppContext::Get();
  app.Reset();
  app.SetProgramFolder(std::filesystem::current_path().string() + "/");
  struct Case {
    std::int32_t language;
    const char* shown;
  };
  for (const Case& c :
       {Case{1033, "Profile 2"}, Case{2052, "配置 2"}, Case{1031, "Konfiguration 2"}}) {
    app.SetCurrentLanguage(c.language);
    ASSERT_FALSE(LookupText(kProfileWordTextId).empty()) << c.language;
    for (std::string_view word : kProfileWords) {
      EXPECT_EQ(ProfileDisplayName(std::string(word) + " 2"), c.shown)
          << word << " in " << c.language;
    }
    EXPECT_EQ(ProfileDisplayName("Sniper 2"), "Sniper 2");
  }
  app.Reset();
}

TEST(GeneratedProfileName, WordSpaceNumber) {
  EXPECT_EQ(GeneratedProfileName("Profile", 1), "Profile 1");
  EXPECT_EQ(GeneratedProfileName("配置", 4), "配置 4");
}

TEST(CheckProfileName, AcceptsAnyPrintableUtf8UpToSixtyFourCharacters) {
  const std::string cjk64 = [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "配";
    return s;
  }();
  struct Case {
    std::string name;
    ProfileNameCheck expected;
  };
  const Case cases[] = {
      {"Gaming", ProfileNameCheck::kOk},
      {"Büro – 🎮 FPS", ProfileNameCheck::kOk},
      {"  spaced  ", ProfileNameCheck::kOk},  // kept as typed
      {"Конфигурация тест", ProfileNameCheck::kOk},
      {"لتكوين ٢", ProfileNameCheck::kOk},
      {cjk64, ProfileNameCheck::kOk},  // 64 characters, 192 bytes
      {cjk64 + "x", ProfileNameCheck::kTooLong},
      {std::string(65, 'a'), ProfileNameCheck::kTooLong},
      {"", ProfileNameCheck::kEmpty},
      {"   ", ProfileNameCheck::kEmpty},
      {"\u3000\u00A0", ProfileNameCheck::kEmpty},  // ideographic and no-break spaces
      {"two\nlines", ProfileNameCheck::kBadText},
      {"tab\there", ProfileNameCheck::kBadText},
      {std::string("nul\0x", 5), ProfileNameCheck::kBadText},
      {"\xFF\xFE", ProfileNameCheck::kBadText},
      {"cut \xE9\x85", ProfileNameCheck::kBadText},  // a character cut in half
      {"\xC0\xAF", ProfileNameCheck::kBadText},      // overlong '/'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckProfileName(c.name), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace qv
