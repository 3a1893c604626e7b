// The device worker's side of the main window: the task loop, the jobs of the re-scans, the
// device-change filter and the unsolicited reports of the mouse.
#include <chrono>

#include "app/device_main_dlg.h"
#include "device/device_filter.h"
#include "platform/app_context.h"
#include "protocol/answers.h"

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
  worker_.Start([this] { Run(); }, options_.timings.step_pause);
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
    tasks_run_.fetch_add(1);
    busy_.store(false);
    if (options_.on_task_done) options_.on_task_done(*code);
    return;
  }
  busy_.store(false);
  if (device_present_.load()) {
    HandleNotification();
    return;
  }
  // Nothing to do and nothing to listen to: sleep until a task comes.
  queue_.WaitForTask(std::chrono::milliseconds(200));
}

void DeviceMainDlg::RunTask(DeviceTask code) {
  switch (code) {
    case task::kStartScan:
    case task::kArrival: RescanJob(code); break;
    case task::kRemoval: RemovalJob(); break;
    case task::kSelectAndReadBack: SelectAndReadBack(); break;
    default: Features().RunTask(code); break;  // codes without a job are consumed
  }
  if (IsRescanTask(code)) rescans_pending_.fetch_sub(1);
}

void DeviceMainDlg::RescanJob(DeviceTask code) {
  RefreshDevices();
  if (code == task::kArrival && !worker_.Pause(options_.timings.arrival_pause)) return;
  connected_.store(0);
  ReloadDeviceState();
  if (manager_->CurrentConnection() == -1) return;
  Features().ReloadProfiles();
  Features().ReloadPages();
  if (!Features().ReadBackSettings()) return;
  Features().ReloadPages();
  Features().RefreshVersionDisplay();
  Features().CheckFirmwareVersion();
}

void DeviceMainDlg::RemovalJob() {
  if (!worker_.Pause(options_.timings.removal_settle)) return;
  connected_.store(0);
  ReloadDeviceState();
  if (manager_->CurrentConnection() == -1) return;
  if (!Features().ReadBackSettings()) return;
  Features().ReloadPages();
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
  if (!device_present_.load() && rescans_pending_.load() == 0) return;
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
  Features().LoadDeviceDescription(current_type_.load());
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
      current_type_.store(chosen);
      manager_->SetCurrentDeviceType(chosen);
      context.WriteSetting("DeviceType", chosen);
      Features().LoadDeviceDescription(chosen);
    }
  }

  if (!records.empty()) {
    device_present_.store(true);
    switch (manager_->CurrentConnection()) {
      case 0:
        SetConnectionTitle(51);
        pages_shown_.store(true);
        break;
      case 1:
        SetConnectionTitle(52);
        pages_shown_.store(true);
        break;
      default:
        pages_shown_.store(false);
        SetConnectionTitle(50);
        ShowDevicePages(false);
        ShowDeviceList(false);
        break;
    }
    if (pages_shown_.load()) {
      ShowDevicePages(true);
      ShowDeviceList(true);
      SelectTab(1);
    }
  } else {
    device_present_.store(false);
    pages_shown_.store(false);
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

void DeviceMainDlg::HandleNotification() {
  const auto start = Clock::now();
  const int slice = options_.timings.notification_slice_ms;
  protocol::Frame buffer{};
  std::int32_t type = 0;
  manager_->ReadNotification(buffer, type, slice);  // the bytes tell, not the result
  const protocol::Notification note = protocol::ParseNotification(buffer);
  if (const auto* stage = std::get_if<protocol::DpiStageReport>(&note)) {
    busy_.store(true);
    HandleStageReport(stage->count, stage->index);
    busy_.store(false);
  } else if (std::holds_alternative<protocol::ConnectionReport>(note)) {
    busy_.store(true);
    HandleConnectionReport(type, buffer[1] == 1, buffer[2], buffer[3]);
    if (buffer[2] != 0) connected_.store(buffer[1]);
    busy_.store(false);
  } else {
    // A read that came back at once (no interface to listen on) must not turn the loop into
    // a busy wait; the rest of the slice is spent waiting for a task instead.
    const auto spent = Clock::now() - start;
    const auto rest = std::chrono::milliseconds(slice) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(spent);
    if (rest.count() > 0) queue_.WaitForTask(rest);
  }
}

void DeviceMainDlg::HandleStageReport(int count, int index) {
  if (count != dpi_count_.load()) {
    dpi_count_.store(count);
    Features().OnDpiStageCount(count);
  }
  if (index != dpi_index_.load()) {
    dpi_index_.store(index);
    Features().OnDpiStageIndex(index);
  }
}

void DeviceMainDlg::HandleConnectionReport(std::int32_t type, bool connected, int level,
                                           int state) {
  CloseTransientWindows();
  auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  if (connected) {
    // A mouse switched on behind its receiver while no model was usable: it becomes the
    // current model, as a re-scan would have chosen it.
    if (type > 0 && type != current_type_.load() && manager_->CurrentConnection() == -1) {
      current_type_.store(type);
      manager_->SetCurrentDeviceType(type);
      AppContext::Get().WriteSetting("DeviceType", type);
      if (list) list->SetSelectDevice(type);
      Features().LoadDeviceDescription(type);
    }
    pages_shown_.store(true);
    ShowDevicePages(true);
    const int mode = manager_->CurrentConnection() == 1 ? 1 : 0;
    SetConnectionTitle(mode == 1 ? 52 : 51);
    if (list) list->SetDeviceState(type, mode, 1);
    manager_->SetOnlineState(type, mode, 1);
    ShowDeviceList(true);
    SelectTab(1);
    Features().ReadBackAfterConnect();
  } else {
    pages_shown_.store(false);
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
    battery_state_.store(state);
    battery_level_.store(level);
    if (auto* battery = GetControlAs<DUI::BatteryCtrl>(ctl::kBattery))
      battery->SetBatteryInfo(level, state);
    if (list) list->SetDeviceBattery(type, state, level);
  }
}

void DeviceMainDlg::OnCommandFailure() {
  if (manager_->CurrentConnection() != 1) return;
  CloseTransientWindows();
  auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  if (list) list->SetDeviceState(current_type_.load(), 1, 1);
  if (!pages_shown_.load()) {
    const int mode = manager_->CurrentConnection() == 1 ? 1 : 0;
    SetConnectionTitle(mode == 1 ? 52 : 51);
    if (list) list->SetDeviceState(101, mode, 1);
    pages_shown_.store(true);
  }
}

}  // namespace qv
