/*
 * Fill in and read back the two update progress windows and build their controls. Both share one
 * text line and one progress bar, which SetProgress updates together. Each window is created at
 * its fixed size and centred over the parent.
 */
#include "pages/update/update_dialogs.h"

#include <algorithm>

#include "core/app_codes.h"
#include "i18n/language_text.h"

namespace qv {

void UpdateProgressDlg::SetProgress(const std::string& text, int percent) {
  // Out-of-range values are pinned before they reach the text and the bar: 130 shows as "text:
  // 100%" and -5 as "text: 0%".
  percent = std::clamp(percent, 0, 100);
  if (auto* step = GetControlAs<DUI::MText>(kText))
    step->SetTitle(text + ": " + std::to_string(percent) + "%");
  if (auto* bar = GetControlAs<DUI::MProgress>(kProgress)) bar->SetProgress(percent);
  // Repaints the whole window so the new text and bar show at once.
  InvalidateRect();
}

int UpdateProgressDlg::Progress() const {
  auto* bar = GetControlAs<DUI::MProgress>(kProgress);
  // Without a bar, this reads 0, the same as an untouched bar.
  return bar != nullptr ? bar->GetProgress() : 0;
}

std::string UpdateProgressDlg::StepText() const {
  auto* step = GetControlAs<DUI::MText>(kText);
  return step != nullptr ? step->GetTitle() : std::string();
}

bool UpdateProcessDlg::CreateCentred(DUI::MWindow* parent) {
  // A zero from Create means no window, and then the dialog is not centred.
  if (Create(parent, "UpdateProcessDlg", kPopupStyle, kToolWindowExStyle,
             {0, 0, kWidth, kHeight}) == 0)
    return false;
  CenterWindow(parent);
  return true;
}

void UpdateProcessDlg::InitUI() {
  SetLayeredWindow(true);
  LoadBKImage("img_area_content.png");
  const int w = GetClientRect().Width();
  if (auto* text = CreateControlAs<DUI::MText>("MText", kText, {10, 30, w - 20, 50}))
    text->SetTextColor(0xFFFFFFFFu);
  if (auto* bar = CreateControlAs<DUI::MProgress>("MProgress", kProgress, {10, 60, w - 20, 80}))
    bar->SetMaxValue(100);
}

bool UpdateTipDlg::CreateCentred(DUI::MWindow* parent) {
  if (Create(parent, "UpdateTipDlg", kPopupStyle, kToolWindowExStyle, {0, 0, kWidth, kHeight}) == 0)
    return false;
  CenterWindow(parent);
  return true;
}

void UpdateTipDlg::InitUI() {
  SetLayeredWindow(true);
  LoadBKImage("img_upgrade_bkg.png");
  const int w = GetClientRect().Width();
  if (auto* warning = CreateControlAs<DUI::MText>("MText", kWarning, {20, 10, w - 20, 60})) {
    warning->SetTextColor(0xFFC80A0Au);
    warning->SetTitle(LookupText(kWarningText));
  }
  // The step line has no title until the first SetProgress.
  CreateControlAs<DUI::MText>("MText", kText, {20, 60, w - 20, 80});
  if (auto* bar = CreateControlAs<DUI::MProgress>("MProgress", kProgress, {20, 80, w - 20, 116}))
    bar->SetMaxValue(100);
}

}  // namespace qv
