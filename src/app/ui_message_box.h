#pragma once
// The program's own message box: a small topmost dialog titled "MessageBox" with a caption, a
// message and one or two buttons, run modally. Device changes close it (as "no").

#include <string>

#include "ui/dui.h"

namespace qv {

class CUIMessageBox : public DUI::MDialog {
 public:
  static constexpr int kOkButton = 33;
  static constexpr int kCancelButton = 34;
  static constexpr int kCaptionText = 35;
  static constexpr int kMessageText = 36;

  CUIMessageBox(int kind, std::string caption, std::string text);

  void InitUI() override;
  int OnMessage(int id, int code, int value) override;

 private:
  int kind_;
  std::string caption_;
  std::string text_;
};

// Kind 0: one button (text 20); kind 4: two (texts 20 and 23); other kinds: texts only.
// Returns 1 for the first button, 2 for the second or when the box was closed.
int ShowMessageBox(int kind, const std::string& caption, const std::string& text,
                   DUI::MWindow* parent);

}  // namespace qv
