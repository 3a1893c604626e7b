/*
 * Builds the program's modal message box and maps its buttons to dialog results. ShowMessageBox
 * makes a box on the stack, runs it modally, destroys it, and turns any result other than OK into
 * Cancel, so callers only ever see two answers.
 */
#include "app/ui_message_box.h"

#include "core/app_codes.h"
#include "i18n/language_text.h"

namespace qv {

CUIMessageBox::CUIMessageBox(int kind, std::string caption, std::string text)
    : kind_(kind), caption_(std::move(caption)), text_(std::move(text)) {}

void CUIMessageBox::InitUI() {
  LoadBKImage("bk_prompt.png");
  const DUI::Rect client = GetClientRect();
  const int w = client.Width();
  const int h = client.Height();
  if (auto* caption = CreateControlAs<DUI::MText>("MText", kCaptionText, {20, 15, w - 20, 45})) {
    caption->SetFont({}, 16);
    caption->SetTitle(caption_);
  }
  if (auto* text = CreateControlAs<DUI::MText>("MText", kMessageText, {20, 50, w - 20, h - 60})) {
    text->SetFont({}, 13);
    text->SetTextColor(0xFFB8C0CCu);  // softer than the caption
    text->SetTitle(text_);
  }
  // Kinds other than 0 and 4 create no button, so OnMessage never receives a button id for them,
  // and however such a box ends, ShowMessageBox reports Cancel.
  if (kind_ == 0) {
    if (auto* ok = CreateControlAs<DUI::MButton>("MButton", kOkButton,
                                                 {(w - 100) / 2, h - 50, (w + 100) / 2, h - 20}))
      ok->SetTitle(LookupText(20));
  } else if (kind_ == 4) {
    // The two 100-pixel buttons sit 10 pixels on either side of the centre. With a client 430
    // wide, OK spans 105 to 205 and Cancel spans 225 to 325.
    if (auto* ok = CreateControlAs<DUI::MButton>("MButton", kOkButton,
                                                 {w / 2 - 110, h - 50, w / 2 - 10, h - 20}))
      ok->SetTitle(LookupText(20));
    if (auto* cancel = CreateControlAs<DUI::MButton>("MButton", kCancelButton,
                                                     {w / 2 + 10, h - 50, w / 2 + 110, h - 20}))
      cancel->SetTitle(LookupText(23));
  }
}

int CUIMessageBox::OnMessage(int id, int code, int) {
  // Only activation notifications end the dialog; any other code returns 0 as unhandled.
  if (code != DUI::kNotifyActivate) return 0;
  if (id == kOkButton) {
    DoOK();
    return 1;
  }
  if (id == kCancelButton) {
    DoCancel();
    return 1;
  }
  return 0;
}

int ShowMessageBox(int kind, const std::string& caption, const std::string& text,
                   DUI::MWindow* parent) {
  CUIMessageBox box(kind, caption, text);
  // A failed Create is reported as Cancel, the same answer as closing the box.
  if (box.Create(parent, "MessageBox", kPopupStyle, kToolWindowExStyle, {0, 0, 430, 230}) == 0)
    return DUI::kIdCancel;
  box.SetTopmost(true);
  box.CenterWindow(parent);
  // ShowModal blocks until DoOK, DoCancel or another end; the window is destroyed only after it
  // returns.
  const int result = box.ShowModal(1);
  box.DestroyWindow();
  return result == DUI::kIdOk ? DUI::kIdOk : DUI::kIdCancel;
}

}  // namespace qv
