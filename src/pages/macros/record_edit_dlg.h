#pragma once
// The small dialog that captures one key for an inserted key event: a field that takes the
// next key typed (by its position on the keyboard, named by the active layout), OK and close.
// The caller looks only at the captured key: a key inserts its press and release whichever
// button closed the dialog.

#include <string>

#include "ui/dui.h"

namespace qv {

class RecordEditDlg final : public DUI::MDialog {
 public:
  static constexpr const char* kTitle = "RecordEditDlg";
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 150;
  static constexpr int kTitleId = 31;
  static constexpr int kCloseId = 32;
  static constexpr int kLabelId = 33;
  static constexpr int kKeyFieldId = 34;
  static constexpr int kOkId = 35;

  void InitUI() override;
  int OnMessage(int id, int code, int value) override;
  void OnDestroy() override;

  // One key typed while the field captures.
  void OnKey(const DUI::MWindow::KeyInput& key);

  int key_code() const { return key_code_; }
  const std::string& key_name() const { return key_name_; }

  // Runs the dialog centred on `owner`; the captured key code (0 when none) and its name.
  static int Run(DUI::MDialog& owner, std::string& name);

 private:
  void EndCapture();
  int key_code_ = 0;
  std::string key_name_;
};

// The name of the key at `key_code` for an event row: the fixed names (Shift, Enter, F5 …),
// then what the active layout prints on it, then the US name.
std::string MacroKeyName(int key_code, const std::string& layout_name);

}  // namespace qv
