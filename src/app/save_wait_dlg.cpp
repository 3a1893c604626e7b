/*
 * Runs the "saving" popup: the window is made once and kept hidden, then each save restarts its
 * progress bar and a one-shot timer and shows it, and the timer hides it again. ApplyTexts and
 * ShowSaveWait do nothing until the window exists, so EnsureCreated must run before them.
 */
#include "app/save_wait_dlg.h"

#include "core/app_codes.h"
#include "i18n/language_text.h"

namespace qv {

bool SaveWaitDlg::EnsureCreated(DUI::MWindow* parent) {
  if (IsCreated()) return true;
  // When Create returns 0 the popup stays uncreated, and a later call tries again.
  if (Create(parent, "SaveWaitDlg", kPopupStyle, kToolWindowExStyle | kNoActivateExStyle,
             {0, 0, 500, 200}) == 0)
    return false;
  CenterWindow(parent);
  ShowWindow(DUI::kSwHide);
  return true;
}

void SaveWaitDlg::InitUI() {
  const int w = GetClientRect().Width();
  CreateControl("MPicture", 0, {10, 10, 10 + 160, 10 + 60}, "logo.png");
  if (auto* text = CreateControlAs<DUI::MText>("MText", kText, {10, 100, w - 10, 130})) {
    text->SetFontWidth(20);
    text->SetAlignment(1);
    text->SetTextColor(DUI::Manager::kSelectColor);
    text->SetTitle(LookupText(630));
  }
  if (auto* bar = CreateControlAs<DUI::MProgress>("MProgress", kProgress, {10, 130, w - 20, 150}))
    bar->SetMaxValue(100);
}

void SaveWaitDlg::ApplyTexts() {
  if (!IsCreated()) return;
  if (auto* text = GetControlAs<DUI::MText>(kText)) text->SetTitle(LookupText(630));
}

void SaveWaitDlg::ShowSaveWait() {
  if (!IsCreated()) return;
  if (auto* bar = GetControlAs<DUI::MProgress>(kProgress)) {
    bar->SetProgress(0);
    bar->SetRunning(true);
  }
  // Killing the pending timer first lets a repeated save restart the full kShowMs period, so an
  // earlier timer cannot hide the popup too soon.
  KillTimer(kTimer);
  SetTimer(kTimer, kShowMs);
  ShowWindow(DUI::kSwShow);
}

void SaveWaitDlg::OnTimer(int id) {
  if (id != kTimer) return;
  // The timer is killed in its own handler, so it fires once per show.
  KillTimer(kTimer);
  if (auto* bar = GetControlAs<DUI::MProgress>(kProgress)) bar->SetRunning(false);
  ShowWindow(DUI::kSwHide);
}

void SaveWaitDlg::CloseDialog() {
  KillTimer(kTimer);
  DestroyWindow();
}

}  // namespace qv
