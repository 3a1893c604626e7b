/*
 * Builds and runs the modal dialog that captures one key for a macro's key event. Run creates it
 * centred on the owner, and InitUI lays out the title, close button, label, key field and OK, then
 * focuses the field. When the field gains focus, OnMessage clears it and routes keys to OnKey,
 * which keeps the code and name of the last usable press. Capture is released on edit end, close,
 * OK and destroy, and again after the modal loop. Run reads the key before destroying the window.
 */
#include "pages/macros/record_edit_dlg.h"

#include "core/app_codes.h"
#include "i18n/language_text.h"
#include "keys/key_codes.h"

namespace qv {
namespace {

constexpr int kCloseTooltipText = 5;
constexpr int kOkText = 22;
constexpr int kKeyLabelText = 103;
constexpr int kPromptText = 385;
constexpr int kTitleText = 397;

}  // namespace

std::string MacroKeyName(int key_code, const std::string& layout_name) {
  return keys::KeyDisplayName(key_code, layout_name);
}

void RecordEditDlg::InitUI() {
  const int w = GetClientRect().Width();
  const int h = GetClientRect().Height();
  if (auto* title =
          CreateControlAs<DUI::MText>("MText", kTitleId, {(w - 200) / 2, 10, (w + 200) / 2, 40})) {
    title->SetAlignment(1);
    title->SetTitle(LookupText(kTitleText));
  }
  if (auto* close = CreateControlAs<DUI::MButton>("CImageButton", kCloseId,
                                                  {w - 40, 10, w - 10, 40}, "sysbtn_close.png"))
    close->SetTooltip(LookupText(kCloseTooltipText));
  if (auto* label = CreateControlAs<DUI::MText>("MText", kLabelId, {25, 60, 125, 90}))
    label->SetTitle(LookupText(kKeyLabelText));
  if (auto* field =
          CreateControlAs<DUI::MEdit>("MEdit", kKeyFieldId, {125, 60, 325, 90}, "img_edit.png")) {
    field->SetAlignment(1);
    field->SetPrompt(LookupText(kPromptText));
  }
  if (auto* ok = CreateControlAs<DUI::MButton>(
          "MButton", kOkId, {(w - 120) / 2, h - 50, (w + 120) / 2, h - 20}, "img_button.png"))
    ok->SetTitle(LookupText(kOkText));
  SetFocusControl(kKeyFieldId);
}

int RecordEditDlg::OnMessage(int id, int code, int) {
  switch (id) {
    case kKeyFieldId:
      if (code == DUI::kNotifyFocusGained) {
        if (auto* field = GetControlAs<DUI::MEdit>(kKeyFieldId)) field->SetEditText({});
        // Each focus gain empties the field and starts a fresh capture, but the stored key code
        // stays until OnKey replaces it.
        SetKeyboardCapture([this](const DUI::MWindow::KeyInput& key) { OnKey(key); });
      } else if (code == DUI::kNotifyEditEnded) {
        EndCapture();
      }
      return 1;
    case kCloseId:
      if (code == DUI::kNotifyActivate) {
        EndCapture();
        DoCancel();
      }
      return 1;
    case kOkId:
      if (code == DUI::kNotifyActivate) {
        EndCapture();
        DoOK();
      }
      return 1;
    default:
      return 1;
  }
}

void RecordEditDlg::OnDestroy() {
  EndCapture();
}

void RecordEditDlg::EndCapture() {
  if (HasKeyboardCapture()) SetKeyboardCapture(nullptr);
}

void RecordEditDlg::OnKey(const DUI::MWindow::KeyInput& key) {
  // Only fresh presses count. A key with no code or no name leaves the earlier capture and the
  // field text unchanged.
  if (key.up || key.auto_repeat) return;
  const int code = keys::KeyCodeFromXkbKeycode(key.native_scan_code);
  if (code == 0) return;
  const std::string name = MacroKeyName(code, key.layout_name);
  if (name.empty()) return;
  key_code_ = code;
  key_name_ = name;
  if (auto* field = GetControlAs<DUI::MEdit>(kKeyFieldId)) field->SetEditText(name);
}

int RecordEditDlg::Run(DUI::MDialog& owner, std::string& name) {
  // Centred on the owner from the start: the window is visible as soon as it is created.
  const DUI::Rect around = owner.GetWindowRect();
  // A 360-wide dialog over an owner at left 100 and 800 wide gets left = 100 + 440 / 2 = 320.
  const int left = around.left + (around.Width() - kWidth) / 2;
  const int top = around.top + (around.Height() - kHeight) / 2;
  RecordEditDlg dialog;
  dialog.Create(&owner, kTitle, kPopupStyle, 0, {left, top, left + kWidth, top + kHeight});
  dialog.ShowModal(DUI::kSwShow);
  // Released here too, so the key sink never outlives the modal loop, whatever ended it.
  dialog.EndCapture();
  const int code = dialog.key_code();
  // Read before DestroyWindow. The code is 0 when no key was captured.
  name = dialog.key_name();
  dialog.DestroyWindow();
  return code;
}

}  // namespace qv
