#pragma once
// The performance page (tab 3): the DPI stages with their values, colours, count and current
// stage, the DPI slider, then the report rate, lift-off distance, sensor options, button
// response time, sleep and movement options, and a button that opens the desktop's own mouse
// settings. Every change is stored for the current profile at once and the device task that
// writes it is queued; the page reloads from the store when a job changed it behind its back.
//
// Threads: handlers run on the UI thread; the session's events (refresh after read-back,
// profile switch or reset, the mouse's DPI button) on the worker, through the model's lock.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/dpi_scale.h"
#include "pages/page.h"
#include "pages/performance/dpi_msg_dlg.h"
#include "ui/dui.h"

namespace qv {

namespace perf_ctl {
inline constexpr int kDpiCaption = 111;
inline constexpr int kStagesCaption = 113;
inline constexpr int kDpiHelp = 114;
inline constexpr int kDpiReset = 115;
inline constexpr int kStages = 116;
inline constexpr int kSlider = 117;
inline constexpr int kApply = 118;
inline constexpr int kCountLabel = 119;
inline constexpr int kCount = 120;
inline constexpr int kRateCaption = 121;
inline constexpr int kRateHelp = 122;
inline constexpr int kRateReset = 124;
inline constexpr int kRates = 125;
inline constexpr int kLodCaption = 126;
inline constexpr int kLodHelp = 127;
inline constexpr int kLod1 = 129;
inline constexpr int kLod2 = 130;
inline constexpr int kSensorCaption = 131;
inline constexpr int kSensorHelp = 132;
inline constexpr int kSensorOption = 134;  // the three boxes share it
inline constexpr int kResponseCaption = 137;
inline constexpr int kResponseTime = 139;
inline constexpr int kSleepCaption = 140;
inline constexpr int kSleepLabel = 141;
inline constexpr int kWakeOnMove = 143;
inline constexpr int kLightsOffOnMove = 144;
inline constexpr int kSleepTime = 145;
inline constexpr int kSystemCaption = 146;
inline constexpr int kSystemIcon = 147;
inline constexpr int kSystemSettings = 149;
// The cards behind the groups (never notified).
inline constexpr int kDpiCard = 1201;
inline constexpr int kRateCard = 1202;
inline constexpr int kLodCard = 1203;
inline constexpr int kSensorCard = 1204;
inline constexpr int kResponseCard = 1205;
inline constexpr int kSleepCard = 1206;
inline constexpr int kSystemCard = 1207;
}  // namespace perf_ctl

struct PerformancePageOptions {
  // The colour palette dialog, run modally over `owner` and preset with the stage's colour:
  // the colour picked, or nothing when the user cancelled. Null: stage colours are not edited.
  std::function<std::optional<std::uint32_t>(DUI::MWindow& owner, std::uint32_t preset)>
      pick_colour;
  // The command that opens the desktop's mouse settings (argv, a full path first); empty hides
  // the button. Null: looked up from the environment when the page is built.
  std::function<std::vector<std::string>()> find_mouse_settings;
  // Starts that command. Null: started without a shell, in the background.
  std::function<bool(const std::vector<std::string>&)> start_program;
};

class PerformancePage final : public Page {
 public:
  // The six stages shown before the first refresh.
  static constexpr int kPlaceholderValues[6] = {800, 1600, 2400, 3200, 6400, 26000};
  static constexpr std::uint32_t kPlaceholderColours[6] = {0x0009F1, 0xEF6B00, 0x4CF500,
                                                           0x20A3FF, 0xFFFF00, 0xC9018F};

  explicit PerformancePage(PerformancePageOptions options = {});
  ~PerformancePage() override;

  PageId Id() const override { return PageId::kPerformance; }
  void Build(PageHost& host) override;
  void Close() override;
  int OnControl(int id, int code, int value) override;
  void ApplyTexts() override;
  void ConnectionLost() override;

  void StoredDataChanged(StoredData what) override;
  void DpiStageCountChanged() override;
  void DpiStageChanged(int index) override;
  void ShowDpiPopup(int value) override;
  void ModelChanged(const ModelState& model) override;

  // Loads every control from the store for the current profile.
  void RefreshPerformancePage();
  void RefreshDpiPart();
  void RefreshOtherGroups();
  // Refills the stage list for the count chosen in the count box.
  void RebuildDpiStageList();
  // Shows or hides the groups the model offers and closes up the gaps.
  void LayoutGroups();

  DPIMsgDlg& DpiPopup() { return popup_; }
  // The command button 149 runs; empty when the button is hidden.
  const std::vector<std::string>& MouseSettingsCommand() const { return settings_command_; }

 private:
  // Handlers.
  void OnDpiReset();
  void OnStageSelected();
  void OnStageTyped();
  void OnStageColour();
  void OnSlider(int code);
  void OnCountChanged();
  void OnReportRate();
  void OnReportRateReset();
  void OnLiftOff();
  void OnSensorOptions();
  void OnResponseTime(int code);
  void OnSleepTime();
  void OnMoveOption(int id);
  void OnSystemSettings();

  DeviceSession& Session() { return host_->Session(); }
  DeviceMainDef& State() { return host_->Session().State(); }
  ConfigStore& Store() { return host_->Session().Store(); }
  std::int32_t Profile() { return State().current_profile(); }
  std::int32_t StoredInt(std::string_view key);
  void StoreInt(std::string_view key, std::int32_t value);
  void Queue(DeviceTask code);
  void SaveWait();
  DpiScale Scale();
  // The slider's raw position for a value, and the value of a raw position.
  int RawPosition(int value);
  int ValueOfRaw(int raw);
  void SetSliderTo(int value);
  // Selects the stage in the list and puts the slider on its value.
  void ShowStage(int index);
  void PopupIfEnabled(int value);
  int MaxStages();
  void FillCountBox();
  void FillReportRates();
  template <class T>
  T* Get(int id) const;

  // A group of the lower part: its card and its controls at positions inside the card.
  struct Group {
    DUI::MControl* card = nullptr;
    int width = 0;
    int height = 0;
    std::vector<std::pair<DUI::MControl*, DUI::Rect>> members;
  };
  enum GroupIndex {
    kRateGroup,
    kLodGroup,
    kSensorGroup,
    kResponseGroup,
    kSleepGroup,
    kSystemGroup
  };
  Group* AddGroup(int card_id, int width, int height);
  void Place(Group& group, DUI::MControl* control, DUI::Rect inside);
  DUI::MControl* Make(Group& group, std::string_view class_name, int id, DUI::Rect inside,
                      const std::string& image = {});
  void PlaceHelpAfter(Group& group, int caption_id, int help_id);

  PerformancePageOptions options_;
  // The groups are laid out on the UI thread (texts) and on the worker (model, rate list).
  std::mutex layout_mutex_;
  std::vector<Group> groups_;
  PageHost* host_ = nullptr;
  DUI::MDialog* window_ = nullptr;
  DPIMsgDlg popup_;
  std::vector<std::string> settings_command_;
  // The device type the count box was last filled for.
  std::int32_t count_box_type_ = -1;
};

}  // namespace qv
