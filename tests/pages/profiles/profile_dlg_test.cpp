// The profile list run from the main window's profile label, answered by a script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ui_test_support.h"
#include "profiles/profile_test_support.h"
#include "pages/profiles/profile_dlg.h"
#include "pages/profiles/profile_list.h"
#include "profiles/profile_manager.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using Message = RecordingDialog::Message;

// The message the list posts to its main window. It carries the command and the profile id, which
// the switch test passes back to OnProfileCommand as wparam and lparam.
Message Command(int command, int profile) {
  return Message{kMsgProfileResult, command, profile};
}

class ProfileDlgTest : public ProfileTest {
 protected:
  // Four profiles with profile 2 current. Task and message records are cleared after set-up so
  // each test sees only what it causes.
  void SetUp() override {
    ProfileTest::SetUp();
    Select();
    ASSERT_EQ(InitProfiles(context_), 4);
    ASSERT_TRUE(SwitchProfile(context_, 2));
    tasks_.clear();
    state_.set_device_present(true);
    main_.Create(nullptr, "Main", 0, 0, {100, 50, 1400, 838});
    // The profile label, id 45, at the bottom-left of the main window. Its place decides where the
    // list opens.
    label_ = main_.CreateControl("MButton", 45, {10, 600, 190, 640});
    DUI::Manager::Pump();
    main_.messages.clear();
  }

  // Runs the list with `script` acting as the user, then delivers what it posted.
  int Run(DUI::ScriptedHost::ModalScript script) {
    // The script plays the user while the list runs modally.
    host_.AnswerModal("ProfileDlg", std::move(script), DUI::kIdNone);
    const int result = ShowProfileList(context_, main_, *label_);
    // Delivers what the list posted, so main_.messages holds it when Run returns.
    DUI::Manager::Pump();
    return result;
  }

  static DUI::DListBox& List(DUI::MWindow& w) {
    // The window passed to a script is the ProfileDlg itself.
    return *static_cast<ProfileDlg&>(w).GetControlAs<DUI::DListBox>(ProfileDlg::kListId);
  }

  TestHost host_;
  RecordingDialog main_;
  DUI::MControl* label_ = nullptr;
};

TEST_F(ProfileDlgTest, WithoutAMouseTheUserIsAskedToConnectOne) {
  state_.set_device_present(false);
  // The answer for the "not connected" box. The list is never run.
  host_.AnswerMessageBox(DUI::kIdOk);
  EXPECT_EQ(ShowProfileList(context_, main_, *label_), 0);
  ASSERT_EQ(host_.message_boxes().size(), 1u);
  EXPECT_EQ(host_.message_boxes()[0].caption, "Mouse not connected");
  EXPECT_EQ(host_.message_boxes()[0].text,
            "No mouse is connected. Connect your mouse by cable or through its receiver and try "
            "again.");
  EXPECT_TRUE(host_.modal_runs().empty());
}

TEST_F(ProfileDlgTest, ListsDisplayNamesAboveTheLabelWithTheCurrentProfileSelected) {
  ASSERT_EQ(RenameProfile(context_, 3, "Konfiguration 3"), RenameResult::kOk);
  ASSERT_EQ(RenameProfile(context_, 4, "Sniper"), RenameResult::kOk);
  Run([&](DUI::MWindow& w) {
    auto& dlg = static_cast<ProfileDlg&>(w);
    // Same left and right edges as the label, bottom 5 pixels above it, 205 high.
    EXPECT_EQ(w.GetWindowRect(), (DUI::Rect{110, 440, 290, 645}));
    EXPECT_EQ(w.GetStyle(), 0x96000000u);
    std::vector<std::string> texts;
    std::vector<int> ids;
    for (const auto& item : List(w).GetItems()) {
      texts.push_back(item.text);
      ids.push_back(item.data);
    }
    // Generated names in the current language, also those made in another language.
    EXPECT_THAT(texts, ElementsAre("Profile 1", "Profile 2", "Profile 3", "Sniper"));
    EXPECT_THAT(ids, ElementsAre(1, 2, 3, 4));
    // The current profile, 2, is the selected item.
    EXPECT_EQ(List(w).GetCurData(), 2);
    EXPECT_EQ(dlg.GetControlAs<DUI::MButton>(ProfileDlg::kImportButtonId)->GetTitle(), "Import");
    EXPECT_EQ(dlg.GetControlAs<DUI::MButton>(ProfileDlg::kExportButtonId)->GetTitle(), "Export");
    EXPECT_EQ(dlg.GetControl(ProfileDlg::kImportButtonId)->GetRect(),
              (DUI::Rect{10, 170, 85, 198}));
    EXPECT_EQ(dlg.GetControl(ProfileDlg::kExportButtonId)->GetRect(),
              (DUI::Rect{95, 170, 170, 198}));
    // Leaving the list without a choice posts nothing.
    dlg.Deactivate();
  });
  EXPECT_TRUE(main_.messages.empty());
}

TEST_F(ProfileDlgTest, ChoosingAProfilePostsTheSwitchWhichTheWindowCarriesOut) {
  const int result = Run([](DUI::MWindow& w) {
    // Item index 3 holds profile id 4.
    EXPECT_TRUE(static_cast<ProfileDlg&>(w).SelectItem(ProfileDlg::kListId, 3));
  });
  EXPECT_EQ(result, DUI::kIdOk);
  ASSERT_THAT(main_.messages, ElementsAre(Command(kProfileSwitch, 4)));
  // Nothing changes before the main window handles its message.
  EXPECT_EQ(state_.current_profile(), 2);
  for (const auto& m : main_.messages) {
    // Passes each posted message on as the main window would.
    OnProfileCommand(context_, static_cast<int>(m.wparam), static_cast<std::int32_t>(m.lparam));
  }
  EXPECT_EQ(state_.current_profile(), 4);
  EXPECT_EQ(store_.GetActiveProfile(), 4);
  EXPECT_THAT(tasks_, ElementsAre(task::kProfileSwitch));
}

TEST_F(ProfileDlgTest, RenamingInPlaceThenLeavingTheListSwitchesToTheRenamedProfile) {
  // Clicking elsewhere, or closing the list with the keyboard.
  for (bool by_keyboard : {false, true}) {
    main_.messages.clear();
    // Names outside ASCII, so stored and shown text is compared byte for byte.
    const std::string name = by_keyboard ? "Клавиатура ⌨" : "Раш 🎯";
    Run([&](DUI::MWindow& w) {
      auto& dlg = static_cast<ProfileDlg&>(w);
      // Index 2 holds profile 3, so a switch to profile 3 is posted although profile 2 was
      // current.
      EXPECT_TRUE(dlg.EditItemText(ProfileDlg::kListId, 2, name));
      EXPECT_EQ(List(w).GetItemText(2), name);
      if (by_keyboard) {
        dlg.OnUserCloseWindow();
      } else {
        dlg.Deactivate();
      }
      dlg.Deactivate();  // the closed list posts nothing more
    });
    EXPECT_EQ(Name(3), name);
    EXPECT_THAT(main_.messages, ElementsAre(Command(kProfileSwitch, 3))) << by_keyboard;
  }
}

TEST_F(ProfileDlgTest, RejectedInPlaceNamesAreNotStoredAndTheListShowsTheStoredName) {
  // An empty name, blanks only, and 65 characters: each is refused, and the item goes back to the
  // stored name.
  for (const std::string& bad : {std::string(), std::string("   "), std::string(65, 'x')}) {
    Run([&](DUI::MWindow& w) {
      auto& dlg = static_cast<ProfileDlg&>(w);
      EXPECT_TRUE(dlg.EditItemText(ProfileDlg::kListId, 0, bad));
      EXPECT_EQ(List(w).GetItemText(0), "Profile 1");
      EXPECT_FALSE(dlg.name_edited());
      dlg.Deactivate();
    });
    EXPECT_EQ(Name(1), "Profile 1");
    EXPECT_TRUE(main_.messages.empty()) << bad.size();
  }
}

TEST_F(ProfileDlgTest, AnEditEndedWithoutAChangeRenamesNothingAndSwitchesNothing) {
  // Set before Run so the list is built and edited in that language.
  AppContext::Get().SetCurrentLanguage(kChinese);
  Run([](DUI::MWindow& w) {
    auto& dlg = static_cast<ProfileDlg&>(w);
    EXPECT_TRUE(dlg.EditItemText(ProfileDlg::kListId, 2, "配置 3"));
    dlg.Deactivate();
  });
  // No rename is stored, so the name is still the generated one.
  EXPECT_EQ(Name(3), "Profile 3");  // still follows the language
  EXPECT_TRUE(main_.messages.empty());
}

TEST_F(ProfileDlgTest, ImportAndExportPostTheirCommandForTheSelectedProfile) {
  struct Case {
    int button;
    bool rename;
    std::vector<Message> posted;
  };
  // The list's selection is the current profile, 2. It is the one imported or exported.
  const Case cases[] = {
      {ProfileDlg::kImportButtonId, false, {Command(kProfileImport, 2)}},
      {ProfileDlg::kExportButtonId, false, {Command(kProfileExport, 2)}},
      // After a rename the window first switches, so its label shows the new name.
      {ProfileDlg::kExportButtonId, true, {Command(kProfileSwitch, 2), Command(kProfileExport, 2)}},
  };
  for (const Case& c : cases) {
    main_.messages.clear();
    Run([&](DUI::MWindow& w) {
      auto& dlg = static_cast<ProfileDlg&>(w);
      if (c.rename) {
        EXPECT_TRUE(dlg.EditItemText(ProfileDlg::kListId, 0, "Renamed"));
      }
      EXPECT_TRUE(dlg.Click(c.button));
      // Either button also ends the list.
      EXPECT_TRUE(dlg.IsModalEnded());
    });
    EXPECT_EQ(main_.messages, c.posted) << c.button << " rename " << c.rename;
  }
}

TEST_F(ProfileDlgTest, WithNoCurrentProfileInTheListTheButtonsOnlyClose) {
  // Profile 9 is not among the four, so the list has no selection.
  state_.set_current_profile(9);
  Run([](DUI::MWindow& w) {
    EXPECT_EQ(List(w).GetCurData(), -1);
    // With nothing selected, the button only closes the list and posts nothing.
    EXPECT_TRUE(static_cast<ProfileDlg&>(w).Click(ProfileDlg::kImportButtonId));
  });
  EXPECT_TRUE(main_.messages.empty());
}

TEST_F(ProfileTest, LabelShowsTheCurrentProfileName) {
  Select();
  ASSERT_EQ(InitProfiles(context_), 4);
  ASSERT_EQ(RenameProfile(context_, 1, "Mine"), RenameResult::kOk);
  DUI::MDialog window;
  auto* label = window.CreateControlAs<DUI::MButton>("MButton", 45, {20, 600, 190, 640});
  ASSERT_NE(label, nullptr);
  ShowProfileName(context_, *label);
  EXPECT_EQ(label->GetTitle(), "Mine");
  ASSERT_TRUE(SwitchProfile(context_, 2));
  // After the switch the label shows profile 2's generated name.
  ShowProfileName(context_, *label);
  EXPECT_EQ(label->GetTitle(), "Profile 2");
}

}  // namespace
}  // namespace qv::test
