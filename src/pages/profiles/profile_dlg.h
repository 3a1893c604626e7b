#pragma once
// The profile list that drops up from the main window's profile label: pick a profile to
// switch to it, rename one in place, or import into / export the selected profile. The dialog
// itself changes nothing but names; every other choice is posted to the main window as
// kMsgProfileResult (wparam: a ProfileCommand, lparam: the profile id), which the window
// handles after the dialog has closed.

#include <cstdint>

#include "profiles/profile_manager.h"
#include "ui/dui.h"

namespace qv {

class ConfigStore;

class ProfileDlg : public DUI::MDialog {
 public:
  static constexpr int kBackgroundId = 30;
  static constexpr int kListId = 31;
  static constexpr int kImportButtonId = 32;
  static constexpr int kExportButtonId = 33;
  static constexpr int kHeight = 205;

  // `target` receives the posted commands (the main window); it must outlive the dialog's run.
  ProfileDlg(ConfigStore& store, std::int32_t current_profile, DUI::MWindow* target);

  std::string GetWindowClassName() const override { return "ProfileDlg"; }

  void InitUI() override;
  void UISize() override;
  int OnMessage(int id, int code, int value) override;
  int OnNcActivate(bool active) override;
  // Closing the list with the keyboard ends it as clicking elsewhere does.
  void OnUserCloseWindow() override { OnNcActivate(false); }

  // Ends the modal run (or hides the dialog); later notifications are ignored.
  void CloseDialog();

  // Fills the list from the store and selects the current profile.
  void LoadList();

  // The profile whose name was edited last, 0 before any edit.
  std::int32_t edited_profile() const { return edited_profile_; }
  bool name_edited() const { return name_edited_; }

 private:
  int OnListEdit(int index);
  void Post(ProfileCommand command, std::int32_t profile);

  ConfigStore& store_;
  const std::int32_t current_profile_;
  DUI::MWindow* const target_;
  std::int32_t edited_profile_ = 0;
  bool name_edited_ = false;
  bool closed_ = false;
};

}  // namespace qv
