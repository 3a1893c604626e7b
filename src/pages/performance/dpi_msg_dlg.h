#pragma once
// The small popup that shows the DPI value of the stage that just became current, on the page
// or by the mouse's DPI button: the value in large type, "DPI" and a bar, in the bottom-right
// corner of the primary screen's work area. It never takes the focus, stays on top, and hides
// two seconds after the last value it was given (a new value restarts the two seconds).

#include "ui/dui.h"

namespace qv {

class DPIMsgDlg : public DUI::MDialog {
 public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 130;
  static constexpr int kCloseButton = 30;
  static constexpr int kValueText = 31;
  static constexpr int kUnitText = 32;
  static constexpr int kProgress = 33;
  static constexpr int kProgressMax = 16000;
  static constexpr int kHideTimer = 100;
  static constexpr int kShowMs = 2000;

  // Creates the popup hidden (once; later calls do nothing).
  bool EnsureCreated(DUI::MWindow* parent);
  // Shows the value, moves the popup into the corner and (re)starts the two seconds.
  void ShowDpiPopup(int value);
  void Hide();
  int Value() const;
  void CloseDialog();

  void InitUI() override;
  void OnTimer(int id) override;
  int OnMessage(int id, int code, int value) override;
  int OnNcActivate(bool) override { return 0; }
  void OnUserCloseWindow() override { Hide(); }
};

}  // namespace qv
