#pragma once
// The main window: the frame that owns the state the pages share, the device worker and its
// task queue, the tray icon and the small dialogs, and routes every control notification to
// the page that owns it. The home page (device list, connection title, battery) lives here
// too. It runs on whatever its creator hands it: the real HID layer with the udev watcher, or
// the virtual mouse with its own plugging events.
//
// Threads: the UI thread runs OnInitDialog, OnMessage, OnWindowMessage and CloseDialog; the
// device worker runs Run and the jobs, which call the toolkit model directly (it locks) and
// post to the UI thread what must happen there. Fields both threads use are atomic.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/device_events.h"
#include "core/app_codes.h"
#include "app/device_worker.h"
#include "app/feature_hooks.h"
#include "app/save_wait_dlg.h"
#include "app/task_queue.h"
#include "app/tray_icon.h"
#include "ui/dui.h"
#include "core/app_codes.h"
#include "catalog/catalogue.h"
#include "core/device_context.h"
#include "core/device_main_def.h"
#include "device/device_manager.h"
#include "performance/read_back.h"
#include "platform/single_instance.h"
#include "store/config_store.h"

namespace qv {

// Control ids of the frame and the home page.
namespace ctl {
inline constexpr int kTitleLink = 37;
inline constexpr int kClose = 38;
inline constexpr int kMinimize = 39;
inline constexpr int kSettings = 40;
inline constexpr int kMaximize = 41;
inline constexpr int kBattery = 43;
inline constexpr int kDeviceState = 44;  // the connection title
inline constexpr int kProfileButton = 45;
inline constexpr int kTabBar = 48;
inline constexpr int kDeviceList = 57;
inline constexpr int kListPrevious = 60;
inline constexpr int kListNext = 61;
inline constexpr int kTab7Area = 242;
inline constexpr int kMouseVersion = 243;
inline constexpr int kReceiverVersion = 244;
inline constexpr int kVersionCaption = 245;
inline constexpr int kMouseUpdateStatus = 246;
inline constexpr int kReceiverUpdateStatus = 247;
inline constexpr int kMouseFirmwareButton = 248;
inline constexpr int kReceiverFirmwareButton = 249;
inline constexpr int kFactoryResetButton = 250;
inline constexpr int kWebsiteLink = 289;
inline constexpr int kFeedbackLink = 290;
inline constexpr int kQaLink = 291;
// The frame's own parts, which no page refers to.
inline constexpr int kTitleBar = 1001;
inline constexpr int kBottomBar = 1002;
inline constexpr int kTitleText = 1003;
inline constexpr int kSubtitleText = 1004;
inline constexpr int kVersionText = 1005;
inline constexpr int kBottomText = 1006;
inline constexpr int kDeviceColumn = 1007;
inline constexpr int kPageArea = 1008;
inline constexpr int kNoDevicePicture = 1009;
inline constexpr int kNoDeviceText = 1010;
inline constexpr int kDeviceStateHint = 1011;
inline constexpr int kLogo = 1012;
inline constexpr int kSettingsPage = 1013;  // the options page shown by button 40
// The page of tab item id n is an area with id kPageBase + n.
inline constexpr int kPageBase = 1100;
}  // namespace ctl

// Tab items: id, icon, text.
struct TabItemInfo {
  int id;
  const char* icon;
  int text;
};
inline constexpr TabItemInfo kTabItems[] = {
    {1, "icon/tab_home.png", 71},  {2, "icon/tab_key.png", 72},   {3, "icon/tab_dpi.png", 73},
    {4, "icon/tab_macro.png", 74}, {5, "icon/tab_light.png", 75}, {7, "icon/tab_set.png", 76},
};

// Waits of the worker and the jobs; tests and benchmarks shorten the slow ones.
struct AppTimings {
  // Pause after each step; after a notification read a queued task ends it early.
  std::chrono::milliseconds step_pause{2};
  // While idle with a device, unsolicited reports are looked for this often. The look itself
  // does not wait (a HID read cannot be woken); the wait between looks ends as soon as a task
  // is queued, so a task never waits for a read.
  std::chrono::milliseconds notification_poll{15};
  std::chrono::milliseconds arrival_pause{1};
  std::chrono::milliseconds removal_settle{500};
  std::chrono::milliseconds stop_wait{1000};
};

struct MainWindowOptions {
  DeviceManager* manager = nullptr;     // null: DeviceManager::Instance()
  DeviceEventSource* events = nullptr;  // null: hot-plugging is not followed
  ConfigStore* store = nullptr;         // null: ConfigStore::Instance()
  FeatureHooks* features = nullptr;     // null: the pages of later work are stubs
  PageSink* pages = nullptr;            // page refreshes of the device jobs; null: none
  AppTimings timings;
  // Ends the program (tray menu, close button, message 1691/610). Null: the modal loop ends and
  // the creator runs the orderly shutdown (CloseDialog).
  std::function<void(int)> end_process;
  // Opens a web address. Null: xdg-open.
  std::function<bool(const std::string&)> open_url;
  // The tray icon was added, changed or removed (the Qt tray shows it); set before the window
  // initialises, so the first addition is seen too.
  std::function<void(const TrayIcon&)> on_tray_changed;
  // Called on the worker after each task's job (tests and benchmarks).
  std::function<void(DeviceTask)> on_task_done;
};

class DeviceMainDlg : public DUI::MDialog {
 public:
  static constexpr int kWidth = 1300;
  static constexpr int kHeight = 788;

  explicit DeviceMainDlg(MainWindowOptions options = {});
  ~DeviceMainDlg() override;

  // Creates the window (title = application name, 1300 x 788, centred) and initialises it;
  // hidden, it never shows before the tray brings it.
  bool CreateMain(bool hidden = false);
  // Creates, runs modally (hidden with -hide: the tray icon is there) and shuts down in order.
  // Returns the modal result.
  int RunMain(bool hidden);

  // Toolkit slots.
  int OnInitDialog() override;
  void InitUI() override;
  void UISize() override;
  int OnMessage(int id, int code, int value) override;
  int OnNcActivate(bool active) override;
  void OnTimer(int id) override;
  std::int64_t OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t lparam) override;
  void OnMaximize() override;
  // Stops the worker (at most the stop wait), removes the tray icon, closes the popups and
  // destroys the window. Safe to call twice.
  void CloseDialog();

  // A second start asks this one to come to the front (or to quit); the request is posted to
  // the UI thread. The link is cut when the window closes.
  void ConnectInstance(SingleInstance& instance);

  // Worker and queue.
  void QueueTask(DeviceTask code);
  void StartWorker();
  bool StopWorker();
  void Run();
  void RunTask(DeviceTask code);
  TaskQueue& Tasks() { return queue_; }
  bool IsWorkerRunning() const { return worker_.IsRunning(); }
  // Tasks taken from the queue so far, and whether one is running now.
  std::uint64_t TasksRun() const { return tasks_run_.load(); }
  std::uint64_t TasksQueued() const { return tasks_queued_.load(); }
  bool IsBusy() const { return busy_.load(); }

  // Hot-plug.
  void RegisterForDeviceChanges();
  void HandleDeviceChange(const DeviceChangeEvent& event);
  void RefreshDevices();
  void ReloadDeviceState();
  void CloseTransientWindows();

  // Home page.
  void ChooseDevice();
  void SelectAndReadBack();
  void SetConnectionTitle(int text_id);
  int ConnectionTitleId() const { return title_text_id_.load(); }
  void ShowBattery(int level, int state, std::int32_t device_type);

  // Notifications from the mouse and failed commands.
  // One read of an unsolicited report and what it asks for; true when a report came.
  bool HandleNotification();
  void OnCommandFailure();

  // Pages.
  void SelectTab(int index);
  int CurrentTabId() const { return state_.current_tab(); }
  void ShowSaveWait();
  SaveWaitDlg& SaveWait() { return save_wait_; }
  void ApplyTexts();

  // Ends the program as the tray menu and the close button do.
  void EndProcess();
  bool EndRequested() const { return end_requested_.load(); }

  TrayIcon& Tray() { return tray_; }
  DeviceManager& Manager() { return *manager_; }
  const Catalogue& GetCatalogue() const { return catalogue_; }

  // Shared state of the pages, and what the device jobs work with.
  DeviceMainDef& State() { return state_; }
  DeviceContext& Context() { return context_; }
  performance::SynchronisedTypes& SynchronisedModels() { return synced_; }
  std::int32_t CurrentDeviceType() const { return state_.current_device_type(); }
  bool DevicePresent() const { return state_.device_present(); }
  bool PagesShown() const { return state_.pages_shown(); }
  bool Connected() const { return state_.connected() != 0; }
  // The battery values remembered and shown for the current model.
  void SetBatteryInfo(int level, int state);
  // The read-back and the DPI page tell the window what the mouse holds now.
  void SetLastDpiStage(int count, int index);
  void SetShowSaveWaitOption(bool on);

 private:
  struct InstanceLink;
  // The device list as the last job left it, for the UI thread: asking the device manager
  // there could wait for a whole scan.
  struct DeviceSnapshot {
    std::vector<DeviceRecord> records;
    bool IsTypeAvailable(std::int32_t type) const;
    int ConnectionOf(std::int32_t type) const;  // 0 wired, 1 receiver, -1 none
  };
  void TakeSnapshot();
  DeviceSnapshot Snapshot() const;
  // The window's own part of the page refreshes (home page, battery, popups); the rest goes to
  // the pages' sink.
  class MainPageSink final : public PageSink {
   public:
    explicit MainPageSink(DeviceMainDlg& window) : window_(window) {}
    void RefreshDpiPage() override;
    void RefreshPerformancePage() override;
    void RefreshKeyPage() override;
    void RefreshMacroPage() override;
    void RefreshLightPage() override;
    void RefreshProfileList() override;
    void RefreshHomePage() override;
    void RebuildDpiStageList() override;
    void SelectDpiStage(int index) override;
    void ModelChanged(const ModelState& model) override;
    void SetBattery(std::uint8_t level, std::uint8_t state) override;
    void SetConnected(bool connected) override;
    void CommandFailed() override;
    void ShowDpiPopup(int value) override;
    void ShowSaveWait() override;

   private:
    PageSink* Pages() const { return window_.options_.pages; }
    DeviceMainDlg& window_;
  };

  int Route(int id, int code, int value);
  void OnTabChanged(int new_id);
  void OnSettingsButton();
  void ShowDevicePages(bool show);
  void ShowDeviceList(bool show);
  void BringToFront();
  void ShowTrayMenu();
  void CloseOnButton();
  void OpenUrl(const std::string& url);
  void ReloadPagesAndReadBack(bool after_rescan);
  void RescanJob(DeviceTask code);
  void RemovalJob();
  void HandleConnectionReport(std::int32_t type, bool connected, int level, int state);
  void HandleStageReport(int count, int index);
  // A set command failed through the receiver: the mouse answered before, so show it.
  void ShowConnectedAfterFailure();
  void ReloadPages();
  bool SelectModelOf(std::int32_t type);
  void CloseTransientOnUiThread();
  std::string Text(int id) const;
  FeatureHooks& Features() { return *features_; }

  MainWindowOptions options_;
  DeviceManager* manager_;
  ConfigStore* store_;
  FeatureHooks default_features_;
  FeatureHooks* features_;
  DeviceMainDef state_;
  MainPageSink sink_{*this};
  DeviceContext context_;
  performance::SynchronisedTypes synced_;
  Catalogue catalogue_;
  std::vector<CatalogueEntry> catalogue_copy_;
  TaskQueue queue_;
  DeviceWorker worker_;
  TrayIcon tray_;
  SaveWaitDlg save_wait_;
  std::shared_ptr<InstanceLink> instance_link_;
  mutable std::mutex snapshot_mutex_;
  DeviceSnapshot snapshot_;
  std::mutex instance_mutex_;

  std::atomic<bool> closed_{false};
  std::atomic<bool> end_requested_{false};
  std::atomic<bool> busy_{false};
  std::atomic<std::uint64_t> tasks_run_{0};
  std::atomic<std::uint64_t> tasks_queued_{0};
  // Re-scans queued or running; a removal is followed while one may still find the device.
  std::atomic<int> rescans_pending_{0};

  std::atomic<int> title_text_id_{50};
};

}  // namespace qv
