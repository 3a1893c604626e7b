// The home page: the models of the catalogue with their connection, version and battery, and
// the choice of the model the other pages configure; and the window's side of the session's
// events.
#include <algorithm>

#include "app/device_main_dlg.h"
#include "app/ui_message_box.h"
#include "i18n/language_text.h"
#include "pages/profiles/profile_list.h"
#include "platform/app_context.h"
#include "profiles/profile_manager.h"

namespace qv {

// ---- the home page ------------------------------------------------------------------------

void DeviceMainDlg::ChooseDevice() {
  auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  if (list == nullptr) return;
  const std::int32_t type = list->GetSelectDevice();
  const DeviceSnapshot devices = session_.Snapshot();
  // The list's selection is only a request: a model the session's snapshot does not offer gets a
  // message box instead, and the session's current model does not change.
  if (!devices.IsTypeAvailable(type)) {
    ShowMessageBox(0, Text(57), Text(56), this);
    // The previous model stays current, and the list shows it again.
    if (CurrentDeviceType() > 0) list->SetSelectDevice(CurrentDeviceType());
    return;
  }
  // Connection 1 is the receiver. Only then is the read-back queued (task 4, for a wireless
  // model). Any other connection sets title 51 and queues nothing here.
  session_.ChooseModelByUser(type);
  if (devices.ConnectionOf(type) == 1) {
    SetConnectionTitle(52);
    QueueTask(task::kSelectAndReadBack);
  } else {
    SetConnectionTitle(51);
  }
  // The pages become visible in both cases, and the home tab (index 1) is selected so the user
  // sees the chosen model's details first.
  State().set_pages_shown(true);
  ShowDevicePages(true);
  SelectTab(1);
  for (int id : {ctl::kTitleText, ctl::kSubtitleText})
    if (DUI::MControl* c = GetControl(id)) c->SetVisible(true);
}

void DeviceMainDlg::SetConnectionTitle(int text_id) {
  // Stored atomically because TrayTip and ConnectionTitleId read it from the worker as well as the
  // UI thread; 50 is the no-mouse title.
  title_text_id_.store(text_id);
  if (auto* title = GetControlAs<DUI::MControlFont>(ctl::kDeviceState))
    title->SetTitle(Text(text_id));
  auto* profile = GetControlAs<DUI::MControlFont>(ctl::kProfileButton);
  if (text_id == 50) {
    // No mouse: no battery level and no current profile to show.
    if (auto* battery = GetControlAs<DUI::BatteryCtrl>(ctl::kBattery)) battery->SetBatteryInfo(0, 0);
    if (profile != nullptr) profile->SetTitle("\u2013");
  } else if (profile != nullptr && Context().profile() > 0) {
    ShowProfileName(Context(), *profile);
  }
  // The tooltip includes the title's text, so every title change refreshes it.
  UpdateTrayTip();
}

// The battery control takes (level, state) but the device list takes (state, level); keep the
// argument order when editing.
void DeviceMainDlg::ShowBattery(int level, int state, std::int32_t device_type) {
  if (auto* battery = GetControlAs<DUI::BatteryCtrl>(ctl::kBattery))
    battery->SetBatteryInfo(level, state);
  if (auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList))
    list->SetDeviceBattery(device_type, state, level);
}

namespace {
std::string ModelName(const Catalogue& catalogue, std::int32_t device_type) {
  const ModelEntry* model = catalogue.FindModel(device_type);
  // An unknown model gives an empty name, which TrayTip treats like no model at all.
  return model != nullptr ? model->name : std::string();
}
}  // namespace

void DeviceMainDlg::NoteBattery(std::int32_t device_type, int level, int state, bool on_cable) {
  // A model counts as charging when it reports a nonzero state or is on its cable. BatteryAlerts
  // decides whether this reading crosses a warning threshold for the first time.
  const BatteryAlert alert = battery_alerts_.Update(device_type, level, state != 0 || on_cable,
                                                    ModelHasBattery(GetCatalogue(), device_type));
  // Without a notify callback the alert is still recorded, so it is not repeated once a callback
  // exists.
  if (alert != BatteryAlert::kNone && options_.notify) {
    const BatteryAlertText text = MakeBatteryAlertText(alert, ModelName(GetCatalogue(), device_type), level,
                                                       [this](int id) { return Text(id); });
    options_.notify({text.summary, text.body, alert == BatteryAlert::kCritical});
  }
  // The tooltip shows the battery, so it is refreshed even when no alert is raised.
  UpdateTrayTip();
}

std::string DeviceMainDlg::TrayTip() const {
  std::string tip = AppContext::Get().application_name();
  const int title = title_text_id_.load();
  const std::int32_t type = session_.State().current_device_type();
  // Example: title 50 gives "name\n" + Text(50). Title 52 with a known model gives "name\nModel\n"
  // + Text(52), then the battery part.
  const std::string model = title == 50 ? std::string() : ModelName(session_.GetCatalogue(), type);
  if (model.empty()) return tip + "\n" + Text(50);
  tip += "\n" + model + "\n" + Text(title);
  const DeviceMainDef& state = session_.State();
  // Only the battery of this model, as reported by it.
  if (ModelHasBattery(session_.GetCatalogue(), type) && state.battery_device_type() == type &&
      state.battery_level() != 0) {
    const int id = state.battery_state() != 0 ? battery_text::kCharging : battery_text::kLevel;
    tip += " \u00b7 " + FillPlaceholders(Text(id), std::to_string(state.battery_level()));
  }
  return tip;
}

void DeviceMainDlg::UpdateTrayTip() {
  // The worker (battery, connection) and the UI thread (language) both get here.
  std::lock_guard lock(tray_mutex_);
  // After CloseDialog has removed the icon, a late worker event must not add it again.
  if (closed_.load()) return;
  const std::string tip = CutCodePoints(TrayTip(), TrayIcon::kMaxTipLength);
  // Add both adds and updates the icon, so an unchanged tooltip and icon skip it and raise no tray
  // notification.
  if (tray_.IsAdded() && tray_.Tooltip() == tip && tray_.Icon() == tray_icon_) return;
  tray_.Add(tray_icon_, tip);
}

void DeviceMainDlg::SetBatteryInfo(int level, int state) {
  // Both values are truncated to 8 bits. Unlike the session's SetBattery event, this path does not
  // call NoteBattery, so it raises no alert.
  State().SetBattery(static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(state));
  ShowBattery(level, state, CurrentDeviceType());
}

void DeviceMainDlg::SetLastDpiStage(int count, int index) {
  // Both the count and the index are stored as 8-bit values.
  State().set_dpi_stage_count(static_cast<std::uint8_t>(count));
  State().set_dpi_stage_index(static_cast<std::uint8_t>(index));
}

void DeviceMainDlg::SetShowSaveWaitOption(bool on) {
  State().UpdateModel([on](ModelState& model) { model.show_savetips = on; });
}

void DeviceMainDlg::ShowScan(const DeviceScan& scan) {
  auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  if (list != nullptr) {
    // Every entry starts offline; only models that appear in this scan are marked online below.
    list->SetAllDeviceState(0);
    // One entry per model: a model online by cable or through its receiver shows online,
    // with the connection it is reached by (the cable first).
    for (const DeviceRecord& r : scan.records) {
      if (r.device_type <= 0) continue;
      const DeviceRecord* shown = &r;
      // Picks the record to show for this model: the first online one, and a cable one (mode 0)
      // over a receiver one. Example: {mode 1, online} and {mode 0, online} give mode 0. If no
      // record is online, r itself is shown as offline.
      for (const DeviceRecord& other : scan.records) {
        if (other.device_type != r.device_type || other.online_state <= 0) continue;
        if (shown->online_state <= 0 || (other.connection_mode == 0 && shown->connection_mode != 0))
          shown = &other;
      }
      list->SetDeviceState(r.device_type, shown->connection_mode, shown->online_state);
      // The version shown comes from the same record as the connection shown.
      list->SetDeviceVersion(r.device_type, static_cast<int>(shown->release_number));
    }
    if (scan.selected > 0) list->SetSelectDevice(scan.selected);
  }

  if (!scan.records.empty()) {
    // Connection 0 sets title 51 and 1 sets title 52. With -1 the title is 50 and the pages and
    // list stay hidden.
    switch (scan.connection) {
      case 0:
        SetConnectionTitle(51);
        break;
      case 1:
        SetConnectionTitle(52);
        break;
      default:
        SetConnectionTitle(50);
        ShowDevicePages(false);
        ShowDeviceList(false);
        break;
    }
    if (scan.connection != -1) {
      ShowDevicePages(true);
      ShowDeviceList(true);
      SelectTab(1);
    }
  } else {
    SetConnectionTitle(50);
    ShowDeviceList(false);
    ShowDevicePages(false);
  }
  // The open-failure hint appears only when the scan found nothing. Any found mouse clears it.
  ShowOpenFailures(scan.records.empty() ? scan.open_failures : std::vector<OpenFailure>{});
}

void DeviceMainDlg::ShowOpenFailures(const std::vector<OpenFailure>& failures) {
  auto* text = GetControlAs<DUI::MText>(ctl::kOpenFailureText);
  if (text == nullptr) return;
  // An empty list clears the text as well as hiding it.
  text->SetTitle(OpenFailureHint(failures));
  text->SetVisible(!failures.empty());
}

std::string OpenFailureHint(const std::vector<OpenFailure>& failures) {
  if (failures.empty()) return {};
  // A mouse that is there but may not be opened must not look like no mouse at all.
  std::string text = "Cannot open ";
  // Example: failures at A and B, the first with error E, give "Cannot open A, B: E. Install the
  // udev rule …". Only the first failure's error is quoted.
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i > 0) text += ", ";
    text += failures[i].path;
  }
  if (!failures.front().error.empty()) text += ": " + failures.front().error;
  text += ". Install the udev rule 70-quorvex.rules (see the README) and plug the mouse in again.";
  return text;
}

void DeviceMainDlg::ShowConnection(const ConnectionChange& change) {
  auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  if (change.connected) {
    // The list's selection follows the session only when this model became the current one.
    if (change.became_current && list) list->SetSelectDevice(change.device_type);
    ShowDevicePages(true);
    // Mode 1, the receiver, sets title 52. Any other mode sets 51.
    SetConnectionTitle(change.mode == 1 ? 52 : 51);
    if (list) list->SetDeviceState(change.device_type, change.mode, 1);
    ShowDeviceList(true);
    SelectTab(1);
  } else {
    SetConnectionTitle(50);
    ShowDevicePages(false);  // selects the home tab first
    // On disconnect the model's entry is marked offline. The list stays visible only while another
    // model is still online.
    if (list) list->SetDeviceState(change.device_type, 1, 0);
    for (Page* page : options_.pages) page->ConnectionLost();
    ShowDeviceList(list != nullptr && list->GetOnlineDevCount() >= 1);
  }
  // A level of 0 means the change carries no battery reading, so the shown battery and the alerts
  // stay as they were.
  if (change.battery_level != 0) {
    if (auto* battery = GetControlAs<DUI::BatteryCtrl>(ctl::kBattery))
      battery->SetBatteryInfo(change.battery_level, change.battery_state);
    if (list) list->SetDeviceBattery(change.device_type, change.battery_state, change.battery_level);
    // Mode 0 counts as the cable, so the model is treated as charging.
    NoteBattery(change.device_type, change.battery_level, change.battery_state, change.mode == 0);
  }
}

void DeviceMainDlg::ShowConnectedAfterFailure() {
  // Any connection other than the receiver is shown as mode 0.
  const int mode = Manager().CurrentConnection() == 1 ? 1 : 0;
  SetConnectionTitle(mode == 1 ? 52 : 51);
  if (auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList))
    list->SetDeviceState(101, mode, 1);
  // Only the shared flag is set here; the pages' visibility is not changed.
  State().set_pages_shown(true);
}

// ---- transient windows --------------------------------------------------------------------

void DeviceMainDlg::CloseTransientWindows() {
  // Toolkit windows are only touched on the UI thread. From the worker the request is posted and
  // this returns before anything is closed.
  if (session_.IsWorkerThread()) {
    // Windows are found and closed on the UI thread, in order with everything else posted.
    PostMessage(kMsgCloseTransient);
    return;
  }
  CloseTransientOnUiThread();
}

void DeviceMainDlg::CloseTransientOnUiThread() {
  struct Rule {
    const char* title;
    bool close;  // post WM_CLOSE; else hide
    std::int64_t wparam;
  };
  static constexpr Rule kRules[] = {
      {"CloseWindowTipDlg", true, 0}, {"CustomKeyDlg", true, 0}, {"MessageBox", true, 2},
      {"WaitDlg", true, 0},           {"Menu Window", true, 0},  {"KeyboardTip Window", false, 0},
      {"ComboWnd", false, 0},
      // An open colour palette ends as cancelled: only hidden, its modal loop would run on.
      {"PaletteDlg", true, 2},
  };
  const std::vector<DUI::MWindow*> windows = DUI::Manager::GetWindows();
  // Windows are matched by their title, skipping the main window and any that are not created
  // plain MWindows. The outer loop handles them in the order of the rules.
  for (const Rule& rule : kRules) {
    for (DUI::MWindow* w : windows) {
      if (w == this || !w->IsCreated() || w->GetWindowClassName() != "MWindow" ||
          w->GetTitle() != rule.title)
        continue;
      // A closed window gets WM_CLOSE with the rule's wparam. A hidden one keeps running.
      if (rule.close)
        w->PostMessage(DUI::kWmClose, rule.wparam);
      else
        w->ShowWindow(DUI::kSwHide);
    }
  }
  // The save-wait dialog belongs to the window, so it is only hidden and not closed.
  if (save_wait_.IsCreated()) save_wait_.ShowWindow(DUI::kSwHide);
  // Closing the transient windows also resets each page's connection-dependent state.
  for (Page* page : options_.pages) page->ConnectionLost();
}

// ---- the session's events -----------------------------------------------------------------

void DeviceMainDlg::FrameEvents::StoredDataChanged(StoredData what) {
  // Only a profile-name change touches the frame's profile button. Every change is still passed on
  // to each page.
  if (what == StoredData::kProfileName) {
    if (auto* label = window_.GetControlAs<DUI::MControlFont>(ctl::kProfileButton))
      ShowProfileName(window_.Context(), *label);
  }
  ForPages([what](Page& p) { p.StoredDataChanged(what); });
}
void DeviceMainDlg::FrameEvents::DpiStageCountChanged() {
  ForPages([](Page& p) { p.DpiStageCountChanged(); });
}
void DeviceMainDlg::FrameEvents::DpiStageChanged(int index) {
  ForPages([index](Page& p) { p.DpiStageChanged(index); });
}
void DeviceMainDlg::FrameEvents::ModelChanged(const ModelState& model) {
  // The light tab is there only for a model with lights.
  if (auto* tabs = window_.GetControlAs<DUI::MTabCtrl>(ctl::kTabBar))
    tabs->SetItemVisible(4, model.light);
  window_.UpdateTrayTip();
  ForPages([&model](Page& p) { p.ModelChanged(model); });
}
void DeviceMainDlg::FrameEvents::SetBattery(std::uint8_t level, std::uint8_t state) {
  const std::int32_t type = window_.CurrentDeviceType();
  window_.ShowBattery(level, state, type);
  // A read-back first shows what is remembered, which may be another model's battery: only
  // this model's own readings count.
  if (window_.State().battery_device_type() == type)
    window_.NoteBattery(type, level, state, window_.Manager().CurrentConnection() == 0);
  ForPages([=](Page& p) { p.SetBattery(level, state); });
}
void DeviceMainDlg::FrameEvents::CommandFailed() {
  // Every failed command through the receiver: the mouse evidently answered before.
  window_.CloseTransientWindows();
  // The current model is marked online through the receiver (mode 1).
  if (auto* list = window_.GetControlAs<DUI::CDeviceList>(ctl::kDeviceList))
    list->SetDeviceState(window_.CurrentDeviceType(), 1, 1);
  ForPages([](Page& p) { p.CommandFailed(); });
}
void DeviceMainDlg::FrameEvents::SetConnected(bool connected) {
  // Called by the failure handling of a command sent through the receiver, when the pages
  // were not shown yet.
  if (connected && window_.Manager().CurrentConnection() == 1) window_.ShowConnectedAfterFailure();
  ForPages([connected](Page& p) { p.SetConnected(connected); });
}
void DeviceMainDlg::FrameEvents::ShowDpiPopup(int value) {
  ForPages([value](Page& p) { p.ShowDpiPopup(value); });
}
void DeviceMainDlg::FrameEvents::ShowSaveWait() {
  window_.ShowSaveWait();
}
void DeviceMainDlg::FrameEvents::DevicesScanned(const DeviceScan& scan) {
  // The frame's home page is updated before the pages, so pages see the list and title already
  // changed.
  window_.ShowScan(scan);
  ForPages([&scan](Page& p) { p.DevicesScanned(scan); });
}
void DeviceMainDlg::FrameEvents::ConnectionChanged(const ConnectionChange& change) {
  window_.ShowConnection(change);
  ForPages([&change](Page& p) { p.ConnectionChanged(change); });
}
void DeviceMainDlg::FrameEvents::CloseTransientWindows() {
  window_.CloseTransientWindows();
}
void DeviceMainDlg::FrameEvents::VersionsChanged() {
  ForPages([](Page& p) { p.VersionsChanged(); });
}

}  // namespace qv
