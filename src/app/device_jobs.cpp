// The device worker's side of the main window: the task loop, the jobs of the re-scans, the
// device-change filter and the unsolicited reports of the mouse.
#include <algorithm>
#include <chrono>

#include "app/device_main_dlg.h"
#include "core/model_selection.h"
#include "device/device_filter.h"
#include "performance/performance_commands.h"
#include "platform/app_context.h"
#include "profiles/profile_manager.h"
#include "protocol/answers.h"
#include "store/config_keys.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

bool SameCatalogue(const std::vector<CatalogueEntry>& a, const std::vector<CatalogueEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].vendor_id != b[i].vendor_id || a[i].product_id != b[i].product_id ||
        a[i].device_type != b[i].device_type || a[i].connection_mode != b[i].connection_mode ||
        a[i].model_code != b[i].model_code)
      return false;
  }
  return true;
}

}  // namespace

// ---- worker and queue -------------------------------------------------------------------

void DeviceMainDlg::QueueTask(DeviceTask code) {
  if (IsRescanTask(code)) rescans_pending_.fetch_add(1);
  tasks_queued_.fetch_add(1);
  queue_.Push(code);
}

void DeviceMainDlg::StartWorker() {
  if (worker_.IsRunning()) return;
  queue_.Resume();
  // Run paces itself: a job is followed by the step pause, a notification read by a pause
  // that a queued task ends early, an idle step by a wait for the next task.
  worker_.Start([this] { Run(); }, std::chrono::milliseconds(0));
}

bool DeviceMainDlg::StopWorker() {
  if (!worker_.IsRunning()) return true;
  queue_.Interrupt();  // an idle wait ends at once
  return worker_.Stop(options_.timings.stop_wait);
}

void DeviceMainDlg::Run() {
  busy_.store(true);
  if (const std::optional<DeviceTask> code = queue_.TryPop()) {
    RunTask(*code);
    TakeSnapshot();
    tasks_run_.fetch_add(1);
    busy_.store(false);
    if (options_.on_task_done) options_.on_task_done(*code);
    worker_.Pause(options_.timings.step_pause);
    return;
  }
  busy_.store(false);
  if (state_.device_present()) {
    // A read that timed out has paced the loop already; every wake-up costs CPU while idle.
    if (HandleNotification()) queue_.WaitForTask(options_.timings.step_pause);
    return;
  }
  // Nothing to do and nothing to listen to: sleep until a task comes.
  queue_.WaitForTask(std::chrono::milliseconds(200));
}

void DeviceMainDlg::RunTask(DeviceTask code) {
  switch (code) {
    case task::kStartScan:
    case task::kArrival:
      RescanJob(code);
      break;
    case task::kRemoval:
      RemovalJob();
      break;
    case task::kSelectAndReadBack:
      SelectAndReadBack();
      break;
    case task::kApplySelection:
      manager_->SetCurrentDeviceType(state_.current_device_type());
      break;
    case task::kProfileSwitch:
      ReloadPages();
      Features().RunTask(code);  // key functions and light go first
      performance::SendAllPerformance(context_);
      break;
    case task::kDpiValues:
      performance::SendDpiStages(context_);
      break;
    case task::kDpiColours:
      performance::SendDpiColours(context_);
      break;
    case task::kReportRate:
      performance::SendReportRate(context_);
      break;
    case task::kSensorOptions:
      performance::SendLiftOffAndSensor(context_);
      break;
    case task::kPowerOptions:
      performance::SendPowerOptions(context_);
      break;
    case task::kDpiRestore:
      performance::ResetDpiStages(context_);
      break;
    default:
      Features().RunTask(code);
      break;  // codes without a job are consumed
  }
  if (IsRescanTask(code)) rescans_pending_.fetch_sub(1);
}

void DeviceMainDlg::RescanJob(DeviceTask code) {
  RefreshDevices();
  if (code == task::kArrival && !worker_.Pause(options_.timings.arrival_pause)) return;
  state_.set_connected(0);
  ReloadDeviceState();
  if (manager_->CurrentConnection() == -1) return;
  InitProfiles(context_);
  ReloadPages();
  if (!performance::ReadBackSettings(context_, synced_)) return;
  ReloadPages();
  Features().RefreshVersionDisplay();
  Features().RunTask(task::kFirmwareCheck);
}

void DeviceMainDlg::RemovalJob() {
  // The settling wait lets the leaving device finish going. When another re-scan is already
  // queued behind this one, that one settles and scans again, so this one need not wait it
  // out: a storm of events then costs one scan per event and a single wait.
  const auto settle_end = std::chrono::steady_clock::now() + options_.timings.removal_settle;
  while (std::chrono::steady_clock::now() < settle_end && rescans_pending_.load() <= 1) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        settle_end - std::chrono::steady_clock::now());
    if (!worker_.Pause(std::min(left, std::chrono::milliseconds(10)))) return;
  }
  state_.set_connected(0);
  ReloadDeviceState();
  if (manager_->CurrentConnection() == -1) return;
  if (!performance::ReadBackSettings(context_, synced_)) return;
  ReloadPages();
  Features().RefreshVersionDisplay();
}

// ---- hot-plug ---------------------------------------------------------------------------

void DeviceMainDlg::RegisterForDeviceChanges() {
  if (options_.events == nullptr) return;
  options_.events->Start([this](const DeviceChangeEvent& event) { HandleDeviceChange(event); });
}

void DeviceMainDlg::HandleDeviceChange(const DeviceChangeEvent& event) {
  std::string name = event.interface_name;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (event.arrived) {
    if (FindArrivalEntry(name, catalogue_copy_) < 0) return;
    // Only the interface the program talks to re-scans; the mouse's other interfaces arrive
    // with events of their own.
    if (manager_->IsAcceptedArrival(name, event.path)) QueueTask(task::kArrival);
    return;
  }
  // A removal matters while a device is shown, and also while a re-scan that may still find
  // the leaving device is queued or running: its result would otherwise stay on screen.
  if (!state_.device_present() && rescans_pending_.load() == 0) return;
  if (FindRemovalEntry(name, catalogue_copy_) >= 0) QueueTask(task::kRemoval);
}

void DeviceMainDlg::RefreshDevices() {
  // The manager's catalogue is refilled from the window's copy only when it differs: clearing
  // it would let a device-change filter running meanwhile miss an arrival.
  if (!SameCatalogue(manager_->Catalogue(), catalogue_copy_)) {
    manager_->ClearCatalogue();
    for (const CatalogueEntry& e : catalogue_copy_) manager_->AddCatalogueEntry(e);
  }
  // The scan itself is left to ReloadDeviceState, which follows at once and scans again.
  SelectModelOf(state_.current_device_type());
}

void DeviceMainDlg::ReloadDeviceState() {
  AppContext& context = AppContext::Get();
  const std::int32_t remembered = context.ReadSetting("DeviceType");

  manager_->ResetCurrentHandle();
  manager_->CloseAll();
  manager_->EnumerateDevices();
  manager_->SetReady(true);
  manager_->SetCurrentDeviceType(0);
  std::vector<DeviceRecord> records;
  manager_->DevicesOfCurrentType(records);
  manager_->SetCurrentDeviceType(remembered);

  auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  bool identified = false;
  if (list) list->SetAllDeviceState(0);
  for (const DeviceRecord& r : records) {
    if (r.device_type <= 0) continue;
    identified = true;
    if (list) {
      list->SetDeviceState(r.device_type, r.connection_mode, r.online_state);
      list->SetDeviceVersion(r.device_type, static_cast<int>(r.release_number));
    }
  }
  if (identified && list) {
    list->SetSelectDevice(remembered);
    const std::int32_t chosen = list->GetSelectDevice();
    if (chosen > 0) {
      manager_->SetCurrentDeviceType(chosen);
      context.WriteSetting("DeviceType", chosen);
      SelectModelOf(chosen);
    }
  }

  if (!records.empty()) {
    state_.set_device_present(true);
    switch (manager_->CurrentConnection()) {
      case 0:
        SetConnectionTitle(51);
        state_.set_pages_shown(true);
        break;
      case 1:
        SetConnectionTitle(52);
        state_.set_pages_shown(true);
        break;
      default:
        state_.set_pages_shown(false);
        SetConnectionTitle(50);
        ShowDevicePages(false);
        ShowDeviceList(false);
        break;
    }
    if (state_.pages_shown()) {
      ShowDevicePages(true);
      ShowDeviceList(true);
      SelectTab(1);
    }
  } else {
    state_.set_device_present(false);
    state_.set_pages_shown(false);
    SetConnectionTitle(50);
    ShowDeviceList(false);
    ShowDevicePages(false);
  }
  CloseTransientWindows();
}

void DeviceMainDlg::CloseTransientWindows() {
  if (worker_.IsWorkerThread()) {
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
      {"ComboWnd", false, 0},         {"PaletteDlg", false, 0},
  };
  const std::vector<DUI::MWindow*> windows = DUI::Manager::GetWindows();
  for (const Rule& rule : kRules) {
    for (DUI::MWindow* w : windows) {
      if (w == this || !w->IsCreated() || w->GetWindowClassName() != "MWindow" ||
          w->GetTitle() != rule.title)
        continue;
      if (rule.close)
        w->PostMessage(DUI::kWmClose, rule.wparam);
      else
        w->ShowWindow(DUI::kSwHide);
    }
  }
  if (save_wait_.IsCreated()) save_wait_.ShowWindow(DUI::kSwHide);
  Features().StopMacroRecording();
  Features().EndStageEdit();
}

// ---- unsolicited reports and failed commands --------------------------------------------

bool DeviceMainDlg::HandleNotification() {
  const auto start = Clock::now();
  protocol::Frame buffer{};
  std::int32_t type = 0;
  manager_->ReadNotification(buffer, type, 0);  // the bytes tell, not the result
  const protocol::Notification note = protocol::ParseNotification(buffer);
  if (const auto* stage = std::get_if<protocol::DpiStageReport>(&note)) {
    busy_.store(true);
    HandleStageReport(stage->count, stage->index);
    busy_.store(false);
  } else if (std::holds_alternative<protocol::ConnectionReport>(note)) {
    busy_.store(true);
    HandleConnectionReport(type, buffer[1] == 1, buffer[2], buffer[3]);
    if (buffer[2] != 0) state_.set_connected(buffer[1]);
    TakeSnapshot();
    busy_.store(false);
  } else {
    // Nothing came: wait for the next look, or for a task, whichever is first. (Listening on
    // receivers without a usable mouse takes part of that time already.)
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const auto rest = options_.timings.notification_poll - spent;
    if (rest >= std::chrono::milliseconds(1)) queue_.WaitForTask(rest);
    return false;
  }
  return true;
}

void DeviceMainDlg::HandleStageReport(int count, int index) {
  const std::int32_t profile = state_.current_profile();
  if (count != state_.dpi_stage_count()) {
    state_.set_dpi_stage_count(static_cast<std::uint8_t>(count));
    store_->SetConfigValue(profile, config_key::kDpiCount, count);
    sink_.RebuildDpiStageList();
  }
  if (index != state_.dpi_stage_index()) {
    state_.set_dpi_stage_index(static_cast<std::uint8_t>(index));
    // The page must not take the mouse's own change for a user's choice and send it back.
    state_.set_last_sent_stage_index(static_cast<std::uint8_t>(index));
    store_->SetConfigValue(profile, config_key::kDpiIndex, index);
    sink_.SelectDpiStage(index);
    if (state_.show_dpitips())
      sink_.ShowDpiPopup(store_->GetConfigInt(profile, DpiValueKey(index)));
  }
}

void DeviceMainDlg::HandleConnectionReport(std::int32_t type, bool connected, int level,
                                           int state) {
  CloseTransientWindows();
  auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  if (connected) {
    // A mouse switched on behind its receiver while no model was usable: it becomes the
    // current model, as a re-scan would have chosen it.
    if (type > 0 && type != state_.current_device_type() && manager_->CurrentConnection() == -1) {
      manager_->SetCurrentDeviceType(type);
      AppContext::Get().WriteSetting("DeviceType", type);
      if (list) list->SetSelectDevice(type);
      SelectModelOf(type);
    }
    state_.set_pages_shown(true);
    ShowDevicePages(true);
    const int mode = manager_->CurrentConnection() == 1 ? 1 : 0;
    SetConnectionTitle(mode == 1 ? 52 : 51);
    if (list) list->SetDeviceState(type, mode, 1);
    manager_->SetOnlineState(type, mode, 1);
    ShowDeviceList(true);
    SelectTab(1);
    performance::ReadBackAfterConnect(context_, synced_);
  } else {
    state_.set_pages_shown(false);
    SetConnectionTitle(50);
    ShowDevicePages(false);  // selects the home tab first
    if (list) list->SetDeviceState(type, 1, 0);
    manager_->SetOnlineState(type, 1, 0);
    manager_->PollConnection();
    Features().StopMacroRecording();
    ShowDeviceList(list != nullptr && list->GetOnlineDevCount() >= 1);
    // The poll reads the receivers: a mouse switched straight back on answers it with its
    // connection report, which is then not read again. Without this the pages would stay
    // hidden for a mouse that is there.
    std::vector<DeviceRecord> online;
    manager_->OnlineDevicesOfCurrentType(online);
    for (const DeviceRecord& r : online) {
      if (r.connection_mode == 1 && r.device_type > 0) {
        HandleConnectionReport(r.device_type, true, 0, 0);
        break;
      }
    }
  }
  if (level != 0) {
    state_.SetBattery(static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(state));
    if (auto* battery = GetControlAs<DUI::BatteryCtrl>(ctl::kBattery))
      battery->SetBatteryInfo(level, state);
    if (list) list->SetDeviceBattery(type, state, level);
  }
}

void DeviceMainDlg::OnCommandFailure() {
  if (manager_->CurrentConnection() != 1) return;
  CloseTransientWindows();
  auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  if (list) list->SetDeviceState(state_.current_device_type(), 1, 1);
  if (!state_.pages_shown()) ShowConnectedAfterFailure();
}

void DeviceMainDlg::ShowConnectedAfterFailure() {
  const int mode = manager_->CurrentConnection() == 1 ? 1 : 0;
  SetConnectionTitle(mode == 1 ? 52 : 51);
  if (auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList))
    list->SetDeviceState(101, mode, 1);
  state_.set_pages_shown(true);
}

void DeviceMainDlg::ReloadPages() {
  sink_.RefreshKeyPage();
  sink_.RefreshMacroPage();
  sink_.RefreshDpiPage();
  sink_.RefreshPerformancePage();
  if (state_.has_light()) sink_.RefreshLightPage();
}

void DeviceMainDlg::TakeSnapshot() {
  DeviceSnapshot fresh{manager_->Devices()};
  std::lock_guard lock(snapshot_mutex_);
  snapshot_ = std::move(fresh);
}

DeviceMainDlg::DeviceSnapshot DeviceMainDlg::Snapshot() const {
  std::lock_guard lock(snapshot_mutex_);
  return snapshot_;
}

bool DeviceMainDlg::DeviceSnapshot::IsTypeAvailable(std::int32_t type) const {
  for (const DeviceRecord& r : records)
    if (r.device_type == type && !r.model_code.empty() && r.online_state > 0) return true;
  return false;
}

int DeviceMainDlg::DeviceSnapshot::ConnectionOf(std::int32_t type) const {
  int connection = -1;
  for (const DeviceRecord& r : records) {
    if (r.device_type != type) continue;
    if (r.connection_mode == 0) return 0;
    if (r.connection_mode == 1) connection = 1;
  }
  return connection;
}

bool DeviceMainDlg::SelectModelOf(std::int32_t type) {
  if (type <= 0) return false;
  return static_cast<bool>(SelectModel(context_, type));
}

}  // namespace qv
