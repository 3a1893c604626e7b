#pragma once
// The main window: the frame. It owns the device session (worker, task queue, shared state),
// the tray icon and the small dialogs, builds the pages into their tabs and routes every
// control notification to the page that owns it. The home page (device list, connection
// title, battery) lives here too. It runs on whatever its creator hands it: the real HID layer
// with the udev watcher, or the virtual mouse with its own plugging events.
//
// Threads: the UI thread runs OnInitDialog, OnMessage, OnWindowMessage and CloseDialog. The
// session's events arrive on the device worker; the window applies them to the toolkit model
// there (the model's one lock guards it, the renderer shows the changes on the UI thread in
// order) and posts to the UI thread what must run there (closing transient windows).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/save_wait_dlg.h"
#include "app/tray_icon.h"
#include "catalog/catalogue.h"
#include "core/app_codes.h"
#include "core/device_context.h"
#include "core/device_main_def.h"
#include "device/device_manager.h"
#include "pages/page.h"
#include "session/battery_alerts.h"
#include "performance/read_back.h"
#include "platform/single_instance.h"
#include "session/device_events.h"
#include "session/device_session.h"
#include "store/config_store.h"
#include "ui/dui.h"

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
// Under the no-device text: which interfaces could not be opened, and how to allow them.
inline constexpr int kOpenFailureText = 1014;
// The page of tab item id n is an area with id kPageBase + n.
inline constexpr int kPageBase = 1100;
}  // namespace ctl

// The tray menu's About command.
inline constexpr int kTextAbout = 621;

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

// A desktop notification: a summary line, a body, and whether it is urgent.
struct DesktopNotice {
  std::string summary;
  std::string body;
  bool critical = false;
};

struct MainWindowOptions {
  DeviceManager* manager = nullptr;     // null: DeviceManager::Instance()
  DeviceEventSource* events = nullptr;  // null: hot-plugging is not followed
  ConfigStore* store = nullptr;         // null: ConfigStore::Instance()
  // The pages, in tab order; the window routes each tab's controls to the page of its id. A
  // tab without a page answers its controls with 1 and does nothing.
  std::vector<Page*> pages;
  SessionTimings timings;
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
  // Whether the desktop shows tray icons. Null: it does. Without one, closing never hides.
  std::function<bool()> tray_available;
  // After the window's language pass (the renderer's own texts follow).
  std::function<void()> on_language_changed;
  // A message for the desktop's notification service (low battery); called on any thread.
  // Null: nothing is shown.
  std::function<void(const DesktopNotice&)> notify;
};

// The home page's line for interfaces of a supported mouse that could not be opened (empty
// when there are none): the nodes, the reason, and the udev rule that allows them.
std::string OpenFailureHint(const std::vector<OpenFailure>& failures);

class DeviceMainDlg : public DUI::MDialog, private PageHost {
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

  // The device session the window runs on, and shortcuts to it.
  DeviceSession& Session() override { return session_; }
  void QueueTask(DeviceTask code) { session_.QueueTask(code); }
  void StartWorker() { session_.StartWorker(); }
  bool StopWorker() { return session_.StopWorker(); }
  void RunTask(DeviceTask code) { session_.RunTask(code); }
  TaskQueue& Tasks() { return session_.Tasks(); }
  bool IsWorkerRunning() const { return session_.IsWorkerRunning(); }
  std::uint64_t TasksRun() const { return session_.TasksRun(); }
  std::uint64_t TasksQueued() const { return session_.TasksQueued(); }
  bool IsBusy() const { return session_.IsBusy(); }
  void HandleDeviceChange(const DeviceChangeEvent& event) { session_.HandleDeviceChange(event); }
  bool HandleNotification() { return session_.HandleNotification(0); }
  void OnCommandFailure() { session_.OnCommandFailure(); }
  void CloseTransientWindows();

  // Home page.
  void ChooseDevice();
  void SetConnectionTitle(int text_id);
  int ConnectionTitleId() const { return title_text_id_.load(); }
  void ShowBattery(int level, int state, std::int32_t device_type);
  // A battery reading of a model: warns once below 20 % and once below 10 % until it has been
  // charged (a model on its cable charges), and refreshes the tray's tooltip.
  void NoteBattery(std::int32_t device_type, int level, int state, bool on_cable);
  // The tray's tooltip: the program, then the current model with its connection and battery.
  std::string TrayTip() const;
  void UpdateTrayTip();

  // Pages.
  void SelectTab(int index);
  int CurrentTabId() const { return session_.State().current_tab(); }
  void ShowSaveWait() override;
  SaveWaitDlg& SaveWait() { return save_wait_; }
  void ApplyTexts();
  // Every text of the window in the current language: the frame, every page, the open dialogs.
  void ApplyLanguageTexts();
  Page* FindPage(PageId id) const;

  // Ends the program as the tray menu and the close button do.
  void EndProcess();
  bool EndRequested() const { return end_requested_.load(); }

  TrayIcon& Tray() { return tray_; }
  // The tray menu: text and WM_COMMAND command of each entry, in the current language.
  std::vector<std::pair<std::string, int>> TrayMenuItems() const;
  DeviceManager& Manager() { return session_.Manager(); }
  const Catalogue& GetCatalogue() const { return session_.GetCatalogue(); }

  // Shared state of the pages, and what the device jobs work with.
  DeviceMainDef& State() { return session_.State(); }
  DeviceContext& Context() { return session_.Context(); }
  performance::SynchronisedTypes& SynchronisedModels() { return session_.SynchronisedModels(); }
  std::int32_t CurrentDeviceType() const { return session_.State().current_device_type(); }
  bool DevicePresent() const { return session_.State().device_present(); }
  bool PagesShown() const { return session_.State().pages_shown(); }
  bool Connected() const { return session_.State().connected() != 0; }
  // The battery values remembered and shown for the current model.
  void SetBatteryInfo(int level, int state);
  // The read-back and the DPI page tell the window what the mouse holds now.
  void SetLastDpiStage(int count, int index);
  void SetShowSaveWaitOption(bool on);

 private:
  struct InstanceLink;
  // The window's side of the session's events: the home page, the battery, the device column,
  // then every page.
  class FrameEvents final : public SessionEvents {
   public:
    explicit FrameEvents(DeviceMainDlg& window) : window_(window) {}
    void StoredDataChanged(StoredData what) override;
    void DpiStageCountChanged() override;
    void DpiStageChanged(int index) override;
    void ModelChanged(const ModelState& model) override;
    void SetBattery(std::uint8_t level, std::uint8_t state) override;
    void SetConnected(bool connected) override;
    void CommandFailed() override;
    void ShowDpiPopup(int value) override;
    void ShowSaveWait() override;
    void DevicesScanned(const DeviceScan& scan) override;
    void ConnectionChanged(const ConnectionChange& change) override;
    void CloseTransientWindows() override;
    void VersionsChanged() override;

   private:
    template <class F>
    void ForPages(F&& f) {
      for (Page* p : window_.options_.pages) f(*p);
    }
    DeviceMainDlg& window_;
  };

  // PageHost.
  DUI::MDialog& Window() override { return *this; }
  DUI::CArea* PageArea(PageId id) override;

  int Route(int id, int code, int value);
  void OnTabChanged(int new_id);
  void OnSettingsButton();
  void ShowDevicePages(bool show);
  void ShowDeviceList(bool show);
  void BringToFront();
  void ShowTrayMenu();
  void CloseOnButton();
  bool TrayAvailable() const;
  void OpenUrl(const std::string& url);
  void ShowScan(const DeviceScan& scan);
  void ShowOpenFailures(const std::vector<OpenFailure>& failures);
  void ShowConnection(const ConnectionChange& change);
  // A set command failed through the receiver: the mouse answered before, so show it.
  void ShowConnectedAfterFailure();
  void CloseTransientOnUiThread();
  std::int64_t AskPages(unsigned msg, std::int64_t wparam, std::int64_t lparam);
  // Import into the current profile, or export of `profile`, through the file dialogs; false
  // for any other profile command.
  bool ExchangeProfile(int command, std::int32_t profile);
  std::string Text(int id) const;

  MainWindowOptions options_;
  FrameEvents events_{*this};
  DeviceSession session_;
  // Asks the pages for the jobs of their task codes.
  class PageTasks final : public TaskRunner {
   public:
    explicit PageTasks(DeviceMainDlg& window) : window_(window) {}
    bool RunTask(DeviceTask code, std::int32_t profile) override;

   private:
    DeviceMainDlg& window_;
  };
  PageTasks page_tasks_{*this};
  TrayIcon tray_;
  std::uintptr_t tray_icon_ = 0;
  std::mutex tray_mutex_;
  BatteryAlerts battery_alerts_;
  SaveWaitDlg save_wait_;
  std::shared_ptr<InstanceLink> instance_link_;
  std::mutex instance_mutex_;

  std::atomic<bool> closed_{false};
  std::atomic<bool> end_requested_{false};
  std::atomic<int> title_text_id_{50};
};

}  // namespace qv
