#pragma once
// The two progress windows of the updates. UpdateProcessDlg shows the software download;
// UpdateTipDlg the firmware update with its warning not to unplug the mouse. Neither has a
// close button: the job that runs behind them ends them, on success and on failure alike.

#include <string>

#include "ui/dui.h"

namespace qv {

class UpdateProgressDlg : public DUI::MDialog {
 public:
  static constexpr int kText = 31;
  static constexpr int kProgress = 32;
  static constexpr int kWarning = 33;

  // "%s: %d%%" with the text and the percent, and the bar at the percent.
  void SetProgress(const std::string& text, int percent);
  int Progress() const;
  std::string StepText() const;
  int OnNcActivate(bool) override { return 0; }
  // The user cannot close it; the job ends it.
  void OnUserCloseWindow() override {}
};

class UpdateProcessDlg final : public UpdateProgressDlg {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 100;
  bool CreateCentred(DUI::MWindow* parent);
  void InitUI() override;
};

class UpdateTipDlg final : public UpdateProgressDlg {
 public:
  static constexpr int kWidth = 391;
  static constexpr int kHeight = 130;
  static constexpr int kWarningText = 596;
  bool CreateCentred(DUI::MWindow* parent);
  void InitUI() override;
};

}  // namespace qv
