// Creating, listing, switching, renaming and resetting the profiles of a model database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "profile_test_support.h"
#include "profiles/profile_manager.h"
#include "store/config_keys.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;

// Counts entries flagged active; a consistent list has exactly one.
int ActiveCount(const std::vector<ProfileEntry>& list) {
  int n = 0;
  for (const auto& e : list) n += e.active ? 1 : 0;
  return n;
}

// The factory values device/vireo.xml gives every new profile.
void ExpectVireoFactoryValues(ProfileTest& t, ConfigStore& store, std::int32_t profile) {
  // Labels any failure below with the profile id.
  SCOPED_TRACE("profile " + std::to_string(profile));
  EXPECT_EQ(store.GetConfigInt(profile, config_key::kDpiIndex), 2);
  EXPECT_EQ(store.GetConfigInt(profile, config_key::kDpiCount), 6);
  EXPECT_EQ(store.GetConfigInt(profile, DpiValueKey(0)), 400);
  EXPECT_EQ(store.GetConfigInt(profile, DpiValueKey(5)), 16000);
  EXPECT_EQ(store.GetConfigInt(profile, DpiRgbKey(0)), 255);       // #FF0000
  EXPECT_EQ(store.GetConfigInt(profile, DpiRgbKey(2)), 16711680);  // #0000FF
  EXPECT_EQ(store.GetConfigInt(profile, config_key::kSleepLight), 60);
  EXPECT_EQ(store.GetConfigInt(profile, config_key::kButtonRespondTime), 8);
  (void)t;
}

TEST_F(ProfileTest, NewDatabaseGetsFourProfilesWithFactoryValuesAndProfileOneActive) {
  Select();
  // InitProfiles returns the number of profiles it created: 4 on an empty database.
  EXPECT_EQ(InitProfiles(context_), 4);

  const auto list = ListProfiles(context_);
  ASSERT_EQ(list.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].id, i + 1);
    EXPECT_EQ(list[i].name, "Profile " + std::to_string(i + 1));
    EXPECT_EQ(list[i].active, i == 0);
    ExpectVireoFactoryValues(*this, store_, list[i].id);
  }
  EXPECT_EQ(state_.current_profile(), 1);
  EXPECT_GE(sink_.Count("profile"), 1);  // the label shows the new current profile
  // Creating profiles queues no device task.
  EXPECT_TRUE(tasks_.empty());
}

TEST_F(ProfileTest, ExistingDatabaseIsLeftAsItIs) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  // A value, a name and the active profile are changed, so the second run can show that none of
  // them were reset.
  ASSERT_TRUE(store_.SetConfigValue(2, DpiValueKey(0), 1200));
  ASSERT_EQ(RenameProfile(context_, 2, "Sniper"), RenameResult::kOk);
  ASSERT_TRUE(SwitchProfile(context_, 3));

  // The next run: a fresh state, the same database.
  state_.set_current_profile(1);
  Select();
  // Selecting again opens the same file, and 0 means nothing was created. current_profile comes
  // from the stored active flag (3), not from the 1 just set.
  EXPECT_EQ(InitProfiles(context_), 0);
  EXPECT_EQ(ListProfiles(context_).size(), 4u);
  EXPECT_EQ(state_.current_profile(), 3);
  EXPECT_EQ(Name(2), "Sniper");
  EXPECT_EQ(Value(2, DpiValueKey(0)), 1200);
}

TEST_F(ProfileTest, TheUiThreadNeverListsHalfOfTheNewProfiles) {
  std::set<std::size_t> seen;
  for (int round = 0; round < 8; ++round) {
    // A new database each round.
    store_.Close();
    // Closing before removing the file makes the next Select create a new database, so every round
    // repeats profile creation.
    std::filesystem::remove(store_.database_path());
    Select();
    std::atomic<bool> done{false};
    // The worker creates profiles while the main thread keeps listing them. Any count other than 0
    // or 4 would mean a partial set was visible.
    std::thread worker([&] {
      InitProfiles(context_);
      done = true;
    });
    while (!done) seen.insert(ListProfiles(context_).size());
    worker.join();
    seen.insert(ListProfiles(context_).size());
  }
  for (std::size_t n : seen) EXPECT_TRUE(n == 0 || n == 4) << n << " profiles listed";
}

TEST_F(ProfileTest, NoActiveProfileMakesProfileOneActive) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  {
    auto lock = store_.Lock();
    // Clears every status flag under the store lock, so no profile is active; the test expects
    // Exec to return 0.
    ASSERT_EQ(store_.connection().Exec("UPDATE t_profile_data SET status = 0"), 0);
  }
  state_.set_current_profile(3);
  // The current_profile of 3 is ignored. With no active row, InitProfiles picks profile 1 and
  // stores it as active.
  EXPECT_EQ(InitProfiles(context_), 0);
  EXPECT_EQ(state_.current_profile(), 1);
  EXPECT_EQ(store_.GetActiveProfile(), 1);
}

TEST_F(ProfileTest, NoActiveProfileAndNoProfileOneFallsBackToTheFirstProfile) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  {
    auto lock = store_.Lock();
    ASSERT_EQ(store_.connection().Exec("DELETE FROM t_profile_data WHERE profile = 1"), 0);
    // With profile 1 gone and no active row, the fallback is the first remaining profile, 2.
    ASSERT_EQ(store_.connection().Exec("UPDATE t_profile_data SET status = 0"), 0);
  }
  EXPECT_EQ(InitProfiles(context_), 0);
  EXPECT_EQ(state_.current_profile(), 2);
  EXPECT_EQ(store_.GetActiveProfile(), 2);
}

TEST_F(ProfileTest, GeneratedNamesAreStoredInTheLanguageOfCreationAndShownInTheCurrentOne) {
  // Names generated from here on use the Chinese word.
  AppContext::Get().SetCurrentLanguage(kChinese);
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  EXPECT_EQ(Name(1), "配置 1");
  // A typed name, which is shown as typed in any language.
  ASSERT_EQ(RenameProfile(context_, 4, "Büro"), RenameResult::kOk);

  AppContext::Get().SetCurrentLanguage(kGerman);
  std::vector<std::string> shown;
  for (const auto& e : ListProfiles(context_)) shown.push_back(e.display_name);
  // After the switch to German, generated names show the German word while their stored text stays
  // Chinese; "Büro" is unchanged.
  EXPECT_THAT(shown, ElementsAre("Konfiguration 1", "Konfiguration 2", "Konfiguration 3", "Büro"));
  EXPECT_EQ(ProfileDisplayNameOf(context_, 2), "Konfiguration 2");
}

TEST_F(ProfileTest, WithoutAnOpenDatabaseNothingIsCreatedAndNoProfileIsCurrent) {
  // No Select was made, so no database is open.
  EXPECT_EQ(InitProfiles(context_), 0);
  EXPECT_EQ(state_.current_profile(), 0);
  EXPECT_TRUE(ListProfiles(context_).empty());
  EXPECT_FALSE(SwitchProfile(context_, 1));
  EXPECT_EQ(RenameProfile(context_, 1, "x"), RenameResult::kUnknownProfile);
  EXPECT_TRUE(tasks_.empty());
}

TEST_F(ProfileTest, SwitchMakesTheProfileCurrentAndActiveAndSendsItsSettings) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  // Drops the refreshes caused by InitProfiles, so only those from switching are counted.
  sink_.calls.clear();

  // Profile 1 is switched to twice in a row. Each switch still queues a task and refreshes the
  // label, giving four of each.
  for (std::int32_t target : {3, 4, 1, 1}) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(SwitchProfile(context_, target));
    EXPECT_EQ(state_.current_profile(), target);
    EXPECT_EQ(store_.GetActiveProfile(), target);
    const auto list = ListProfiles(context_);
    EXPECT_EQ(ActiveCount(list), 1);
    // Ids 1 to 4 are listed in order, so the list index is the id minus 1.
    EXPECT_TRUE(list[static_cast<std::size_t>(target - 1)].current);
  }
  EXPECT_THAT(tasks_,
              ElementsAre(task::kProfileSwitch, task::kProfileSwitch, task::kProfileSwitch, task::kProfileSwitch));
  EXPECT_EQ(sink_.Count("profile"), 4);
}

TEST_F(ProfileTest, SwitchToAnUnknownProfileChangesNothing) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  ASSERT_TRUE(SwitchProfile(context_, 2));
  tasks_.clear();
  // 0, -1, and ids beyond the four profiles are all refused without effect.
  for (std::int32_t unknown : {0, -1, 5, 99}) {
    EXPECT_FALSE(SwitchProfile(context_, unknown)) << unknown;
  }
  EXPECT_EQ(state_.current_profile(), 2);
  EXPECT_EQ(store_.GetActiveProfile(), 2);
  EXPECT_TRUE(tasks_.empty());
}

TEST_F(ProfileTest, ProfileCommandSwitchesOnlyForTheSwitchCommand) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  // Import and export commands return false and do not switch.
  EXPECT_FALSE(OnProfileCommand(context_, kProfileImport, 3));
  EXPECT_FALSE(OnProfileCommand(context_, kProfileExport, 3));
  EXPECT_EQ(state_.current_profile(), 1);
  EXPECT_TRUE(tasks_.empty());
  EXPECT_TRUE(OnProfileCommand(context_, kProfileSwitch, 3));
  EXPECT_EQ(state_.current_profile(), 3);
  EXPECT_THAT(tasks_, ElementsAre(task::kProfileSwitch));
}

TEST_F(ProfileTest, RenameStoresUtf8NamesExactly) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  // Includes surrounding spaces and a 64-byte name at the length limit.
  const std::vector<std::string> names = {
      "Sniper",    "配置 FPS", "Конфигурация №2",   "  spaced  ",
      "🎮 Ünïcødé", "لتكوين",   std::string(64, 'x')};
  for (const std::string& name : names) {
    ASSERT_EQ(RenameProfile(context_, 2, name), RenameResult::kOk) << name;
    EXPECT_EQ(Name(2), name);
    const auto list = ListProfiles(context_);
    // list[1] is profile 2.
    EXPECT_EQ(list[1].name, name);
  }
}

TEST_F(ProfileTest, RejectedNamesLeaveTheStoredNameAlone) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  ASSERT_EQ(RenameProfile(context_, 2, "Keep me"), RenameResult::kOk);
  struct Case {
    std::int32_t profile;
    std::string name;
    RenameResult expected;
  };
  // " \t" is bad text because of the tab, while "   " counts as empty. 65 'x' is one over the
  // limit, and "\xC3" is a lone UTF-8 lead byte.
  const Case cases[] = {
      {2, "", RenameResult::kEmpty},
      {2, " \t", RenameResult::kBadText},
      {2, "   ", RenameResult::kEmpty},
      {2, std::string(65, 'x'), RenameResult::kTooLong},
      {2, "line\nbreak", RenameResult::kBadText},
      {2, "\xC3", RenameResult::kBadText},
      {7, "Nobody", RenameResult::kUnknownProfile},
      {0, "Nobody", RenameResult::kUnknownProfile},
  };
  for (const Case& c : cases) {
    const RenameResult got = RenameProfile(context_, c.profile, c.name);
    EXPECT_EQ(got, c.expected) << c.name;
    // Every result, including kUnknownProfile, has a non-empty description.
    EXPECT_FALSE(DescribeRenameResult(got).empty());
  }
  EXPECT_EQ(Name(2), "Keep me");
  EXPECT_EQ(ListProfiles(context_).size(), 4u);
}

TEST_F(ProfileTest, RenamingTheCurrentProfileRefreshesTheLabel) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  sink_.calls.clear();
  ASSERT_EQ(RenameProfile(context_, 3, "Other"), RenameResult::kOk);
  // Profile 1 is current after InitProfiles, so renaming profile 3 does not refresh the label.
  EXPECT_EQ(sink_.Count("profile"), 0);
  ASSERT_EQ(RenameProfile(context_, 1, "Mine"), RenameResult::kOk);
  EXPECT_EQ(sink_.Count("profile"), 1);
}

TEST_F(ProfileTest, FactoryResetRestoresTheFourProfilesAndClearsAssignmentsAndLights) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  // This model has lights, which the reset must clear.
  ASSERT_TRUE(state_.has_light());
  ASSERT_EQ(RenameProfile(context_, 3, "Mine"), RenameResult::kOk);
  ProfileRecord fifth;
  fifth.name = "Fifth";
  // A fifth profile added straight to the store, beyond the four from InitProfiles.
  ASSERT_EQ(store_.AddProfile(fifth), 5);
  // Every profile gets a changed DPI value, a changed sleep time, one key assignment and one light
  // setting, so the reset can be checked profile by profile.
  for (std::int32_t p = 1; p <= 5; ++p) {
    ASSERT_TRUE(store_.SetConfigValue(p, DpiValueKey(0), 3000 + p));
    ASSERT_TRUE(store_.SetConfigValue(p, config_key::kSleepLight, 5));
    KeyAssignment key;
    key.profile = p;
    key.key_code = 2;
    key.macro_type = 2;
    key.macro_value = 4;
    ASSERT_GT(store_.StoreAssignment(key), 0);
    LightSetting light;
    light.profile = p;
    light.mode = 3;
    ASSERT_GT(store_.InsertLightSetting(light), 0);
  }
  // A macro made before the reset must survive it.
  const std::int32_t macro = store_.CreateMacro("kept");
  ASSERT_GT(macro, 0);
  // Switching away from 1 means the reset must move the current profile back.
  ASSERT_TRUE(SwitchProfile(context_, 3));
  sink_.calls.clear();

  ResetProfilesToFactory(context_);

  for (std::int32_t p = 1; p <= 5; ++p) {
    if (p <= 4) ExpectVireoFactoryValues(*this, store_, p);
    std::vector<KeyAssignment> keys;
    EXPECT_EQ(store_.ReadAssignments(p, keys), 0) << p;
    EXPECT_EQ(store_.CountLightSettings(p), 0) << p;
  }
  // A profile made later keeps its values; only its assignments and lights go.
  EXPECT_EQ(store_.GetConfigInt(5, DpiValueKey(0)), 3005);
  // The reset does not touch the values of a profile beyond the four.
  EXPECT_EQ(store_.GetConfigInt(5, config_key::kSleepLight), 5);
  // The pages, the label and the stored flag agree on profile 1.
  EXPECT_EQ(state_.current_profile(), 1);
  EXPECT_EQ(store_.GetActiveProfile(), 1);
  // Names are not restored; the typed name stays.
  EXPECT_EQ(Name(3), "Mine");
  Macro kept;
  EXPECT_TRUE(store_.ReadMacro(macro, kept));
  // Every page, including the profile label, must be told to refresh at least once.
  for (const char* page : {"light", "key", "macro", "dpi", "performance", "profile"}) {
    EXPECT_GE(sink_.Count(page), 1) << page;
  }
}

}  // namespace
}  // namespace qv::test
