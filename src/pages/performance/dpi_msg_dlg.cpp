/*
 * Keeps one popup that is created hidden once by EnsureCreated and filled with its close button,
 * value text, "DPI" label and bar by InitUI. ShowDpiPopup then writes the value into the text and
 * the bar, moves the popup into the work area's bottom-right corner and restarts the hide timer.
 * The timer, the close button or the user's close request only hide it, and CloseDialog destroys
 * it.
 */
#include "pages/performance/dpi_msg_dlg.h"

#include <string>

#include "core/app_codes.h"
#include "i18n/language_text.h"
#include "platform/number_text.h"

namespace qv {

bool DPIMsgDlg::EnsureCreated(DUI::MWindow* parent) {
  if (IsCreated()) return true;
  // A failed Create leaves the popup uncreated, so ShowDpiPopup later returns without doing
  // anything.
  if (Create(parent, "DPIMsgDlg", kPopupStyle, kToolWindowExStyle | kNoActivateExStyle,
             {0, 0, kWidth, kHeight}) == 0)
    return false;
  SetTopmost(true);
  ShowWindow(DUI::kSwHide);
  return true;
}

void DPIMsgDlg::InitUI() {
  const int w = GetClientRect().Width();
  if (auto* close = CreateControlAs<DUI::CImageButton>("CImageButton", kCloseButton,
                                                       {w - 36, 10, w - 6, 40}, "sysbtn_close.png"))
    close->SetTooltip(LookupText(5));
  if (auto* value = CreateControlAs<DUI::MText>("MText", kValueText, {10, 30, 170, 80})) {
    value->SetFontWidth(36);
    value->SetTextColor(DUI::Manager::kSelectColor);
    value->SetTitle("1600");
  }
  if (auto* unit = CreateControlAs<DUI::MText>("MText", kUnitText, {170, 50, 310, 80})) {
    unit->SetFontWidth(20);
    unit->SetTextColor(0xFFC8C8C8u);
    unit->SetTitle("DPI");
  }
  // The bar's maximum is 16000, so a value of 1600 fills a tenth of it.
  if (auto* bar = CreateControlAs<DUI::MProgress>("MProgress", kProgress, {10, 80, w - 20, 100}))
    bar->SetMaxValue(kProgressMax);
}

void DPIMsgDlg::ShowDpiPopup(int value) {
  if (!IsCreated()) return;
  if (auto* text = GetControlAs<DUI::MText>(kValueText)) text->SetTitle(std::to_string(value));
  if (auto* bar = GetControlAs<DUI::MProgress>(kProgress)) bar->SetProgress(value);
  const DUI::Rect area = DUI::Manager::GetWorkArea();
  // With a work area whose right edge is 1920 and bottom edge is 1040, this gives {1618, 908,
  // 1918, 1038}, two pixels in from each edge.
  MoveWindow({area.right - kWidth - 2, area.bottom - kHeight - 2, area.right - 2, area.bottom - 2});
  // The timer is killed before it is set, so each new value gets the full kShowMs from now.
  KillTimer(kHideTimer);
  SetTimer(kHideTimer, kShowMs);
  ShowWindow(DUI::kSwShow);
  InvalidateRect();
}

void DPIMsgDlg::Hide() {
  KillTimer(kHideTimer);
  if (IsCreated()) ShowWindow(DUI::kSwHide);
}

int DPIMsgDlg::Value() const {
  auto* text = GetControlAs<DUI::MText>(kValueText);
  // Reads the value back from the shown text. It gives 0 when the text control does not exist.
  return text != nullptr ? ParseDecimalInt32(text->GetTitle()) : 0;
}

void DPIMsgDlg::OnTimer(int id) {
  if (id == kHideTimer) Hide();
}

int DPIMsgDlg::OnMessage(int id, int code, int) {
  if (id == kCloseButton && code == DUI::kNotifyActivate) Hide();
  return 1;
}

void DPIMsgDlg::CloseDialog() {
  KillTimer(kHideTimer);
  DestroyWindow();
}

}  // namespace qv
