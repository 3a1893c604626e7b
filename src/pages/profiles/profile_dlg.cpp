#include "pages/profiles/profile_dlg.h"

#include <string>
#include <vector>

#include "core/app_codes.h"
#include "i18n/language_text.h"
#include "profiles/profile_names.h"
#include "store/config_store.h"

namespace qv {

namespace {

constexpr int kImportTextId = 26;
constexpr int kExportTextId = 27;

struct Layout {
  DUI::Rect area;
  DUI::Rect import_button;
  DUI::Rect export_button;
};

Layout LayoutFor(const DUI::Rect& client) {
  const int w = client.Width();
  const int h = client.Height();
  const int middle = w / 2;
  return Layout{DUI::Rect{10, 10, w - 10, h - 45}, DUI::Rect{10, h - 35, middle - 5, h - 7},
                DUI::Rect{middle + 5, h - 35, w - 10, h - 7}};
}

}  // namespace

ProfileDlg::ProfileDlg(ConfigStore& store, std::int32_t current_profile, DUI::MWindow* target)
    : store_(store), current_profile_(current_profile), target_(target) {}

void ProfileDlg::InitUI() {
  const Layout layout = LayoutFor(GetClientRect());
  CreateControl("MPicture", kBackgroundId, layout.area, "img_area_content.png");
  if (auto* list =
          CreateControlAs<DUI::DListBox>("DListBox", kListId, layout.area, "img_list_bkg.png")) {
    list->SetFontWidth(14);
    list->SetAlignment(1);
  }
  if (auto* button = CreateControlAs<DUI::MButton>("MButton", kImportButtonId, layout.import_button,
                                                   "img_button.png")) {
    button->SetTitle(LookupText(kImportTextId));
  }
  if (auto* button = CreateControlAs<DUI::MButton>("MButton", kExportButtonId, layout.export_button,
                                                   "img_button.png")) {
    button->SetTitle(LookupText(kExportTextId));
  }
  LoadList();
}

void ProfileDlg::UISize() {
  const Layout layout = LayoutFor(GetClientRect());
  if (auto* c = GetControl(kBackgroundId)) c->SetRect(layout.area);
  if (auto* c = GetControl(kListId)) c->SetRect(layout.area);
  if (auto* c = GetControl(kImportButtonId)) c->SetRect(layout.import_button);
  if (auto* c = GetControl(kExportButtonId)) c->SetRect(layout.export_button);
}

void ProfileDlg::LoadList() {
  auto* list = GetControlAs<DUI::DListBox>(kListId);
  if (list == nullptr) return;
  std::vector<ProfileRecord> profiles;
  store_.LoadProfiles(profiles);
  const std::string word = LookupText(kProfileWordTextId);
  list->DeleteAllItems();
  for (const ProfileRecord& p : profiles) {
    list->AddString(ProfileDisplayName(p.name, word), p.profile);
  }
  list->SetCurData(current_profile_);
}

int ProfileDlg::OnMessage(int id, int code, int value) {
  if (closed_) return 0;
  auto* list = GetControlAs<DUI::DListBox>(kListId);
  if (list == nullptr) return 0;
  switch (id) {
    case kListId:
      if (code == DUI::kNotifyActivate) {
        const int chosen = list->GetItemData(value);
        if (chosen > 0) Post(kProfileSwitch, chosen);
        CloseDialog();
        return 1;
      }
      if (code == DUI::kNotifyEditEnded) return OnListEdit(value);
      return 0;
    case kImportButtonId:
    case kExportButtonId: {
      if (code != DUI::kNotifyActivate) return 0;
      const int selected = list->GetCurData();
      // With nothing selected (no profile matched the current one) there is nothing to
      // import into or export from; posting -1 would name a profile that does not exist.
      if (selected > 0) {
        if (name_edited_) Post(kProfileSwitch, selected);
        Post(id == kImportButtonId ? kProfileImport : kProfileExport, selected);
      }
      CloseDialog();
      return 1;
    }
    default:
      return 0;
  }
}

int ProfileDlg::OnListEdit(int index) {
  auto* list = GetControlAs<DUI::DListBox>(kListId);
  const int profile = list->GetItemData(index);
  if (profile <= 0) return 0;
  const std::string text = list->GetItemText(index);
  std::string stored;
  const bool known = store_.GetProfileName(profile, stored);
  // An edit ended without a change is no rename: storing the shown text would pin a generated
  // name to the current language, and closing the list would then switch profiles.
  if (known && text == ProfileDisplayName(stored)) return 0;
  // A name that cannot be stored is not stored, and the list must not keep showing it as if
  // it were: put the stored name back.
  if (CheckProfileName(text) != ProfileNameCheck::kOk || !known ||
      !store_.RenameProfile(profile, text)) {
    if (known) list->ModifyItemString(index, ProfileDisplayName(stored));
    return 0;
  }
  list->ModifyItemString(index, ProfileDisplayName(text));
  edited_profile_ = profile;
  name_edited_ = true;
  return 1;
}

int ProfileDlg::OnNcActivate(bool active) {
  if (!active && !closed_) {
    // The list behaves like a drop-down: clicking elsewhere closes it. A renamed profile is
    // switched to so the main window shows its new name.
    if (name_edited_) Post(kProfileSwitch, edited_profile_);
    CloseDialog();
  }
  return 1;
}

void ProfileDlg::CloseDialog() {
  if (closed_) return;
  closed_ = true;
  if (IsModalRunning()) {
    DoOK();
  } else {
    ShowWindow(DUI::kSwHide);
  }
}

void ProfileDlg::Post(ProfileCommand command, std::int32_t profile) {
  if (target_ != nullptr) target_->PostMessage(kMsgProfileResult, command, profile);
}

}  // namespace qv
