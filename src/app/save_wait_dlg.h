#pragma once
// The "saving" popup shown for two seconds after a page stores a setting. It is not tied to
// the end of the device task: the setting is already stored when it shows.

#include "ui/dui.h"

namespace qv {

class SaveWaitDlg : public DUI::MDialog {
 public:
  static constexpr int kText = 32;
  static constexpr int kProgress = 33;
  static constexpr int kTimer = 200;
  static constexpr int kShowMs = 2000;

  // Creates the popup (hidden) the first time; later calls do nothing.
  bool EnsureCreated(DUI::MWindow* parent);
  // Restarts the running bar and the two-second timer and shows the popup.
  void ShowSaveWait();
  void CloseDialog();
  // Its text in the current language (when it was made before a language change).
  void ApplyTexts();

  void InitUI() override;
  void OnTimer(int id) override;
};

}  // namespace qv
