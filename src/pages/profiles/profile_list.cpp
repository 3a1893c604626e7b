/*
 * Fills the profile label with the current profile's name and opens the profile list above it as a
 * modal popup. The list dialog posts its choices to the main window, so this code only places the
 * popup, runs it and destroys it.
 */
#include "pages/profiles/profile_list.h"

#include "core/app_codes.h"
#include "i18n/language_text.h"
#include "pages/profiles/profile_dlg.h"
#include "profiles/profile_manager.h"
#include "ui/dui.h"

namespace qv {
namespace {

constexpr int kNoMouseTextId = 576;
constexpr int kNoMouseCaptionId = 57;

}  // namespace

void ShowProfileName(DeviceContext& context, DUI::MControlFont& label) {
  label.SetTitle(ProfileDisplayNameOf(context, context.profile()));
}

int ShowProfileList(DeviceContext& context, DUI::MWindow& main_window, const DUI::MControl& label) {
  // With no mouse present, the list is never created: only the message box is shown, and 0 is
  // returned.
  if (!context.state.device_present()) {
    DUI::MessageBoxRequest request;
    request.owner = &main_window;
    request.kind = 0;
    request.caption = LookupText(kNoMouseCaptionId);
    request.text = LookupText(kNoMouseTextId);
    DUI::Manager::Host().MessageBox(request);
    return 0;
  }
  // Drops up from the label: same left and right edges, bottom 5 pixels above its top.
  const DUI::Rect at = label.GetRect();
  // The label's rectangle is in the main window's client coordinates, while the popup is placed on
  // the screen. For example, a label at screen (100, 500) that is 120 wide gives bottom 495 and
  // the rectangle {100, 290, 220, 495}.
  const DUI::Point top_left = main_window.ClientToScreen(DUI::Point{at.left, at.top});
  const int bottom = top_left.y - 5;
  const DUI::Rect rect{top_left.x, bottom - ProfileDlg::kHeight, top_left.x + at.Width(), bottom};
  // The dialog lives on this stack frame. Its commands are posted to main_window and are handled
  // after this function has returned.
  ProfileDlg dialog(context.store, context.profile(), &main_window);
  dialog.Create(&main_window, "ProfileDlg", kPopupStyle, kDropDownExStyle, rect);
  const int result = dialog.ShowModal(DUI::kSwShow);
  // The window is destroyed before the dialog object goes out of scope.
  dialog.DestroyWindow();
  return result;
}

}  // namespace qv
