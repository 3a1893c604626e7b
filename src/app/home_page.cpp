// The home page: the models of the catalogue with their connection, version and battery, and
// the choice of the model the other pages configure.
#include "app/device_main_dlg.h"
#include "app/ui_message_box.h"
#include "i18n/language_text.h"
#include "platform/app_context.h"
#include "profiles/profile_manager.h"

namespace qv {

void DeviceMainDlg::ChooseDevice() {
  auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  if (list == nullptr) return;
  const std::int32_t type = list->GetSelectDevice();
  const DeviceSnapshot devices = Snapshot();
  if (!devices.IsTypeAvailable(type)) {
    ShowMessageBox(0, Text(57), Text(56), this);
    // The previous model stays current, and the list shows it again.
    if (state_.current_device_type() > 0) list->SetSelectDevice(state_.current_device_type());
    return;
  }
  if (type != state_.current_device_type()) {
    AppContext::Get().WriteSetting("DeviceType", type);
    SelectModelOf(type);  // the shared state's current type follows
    // The device manager follows on the worker, before any task queued from now on.
    QueueTask(task::kApplySelection);
  }
  if (devices.ConnectionOf(type) == 1) {
    SetConnectionTitle(52);
    QueueTask(task::kSelectAndReadBack);
  } else {
    SetConnectionTitle(51);
  }
  state_.set_pages_shown(true);
  ShowDevicePages(true);
  SelectTab(1);
  for (int id : {ctl::kTitleText, ctl::kSubtitleText})
    if (DUI::MControl* c = GetControl(id)) c->SetVisible(true);
}

void DeviceMainDlg::SelectAndReadBack() {
  InitProfiles(context_);
  ReloadPages();
  if (!performance::ReadBackSettings(context_, synced_)) return;
  ReloadPages();
  Features().RefreshVersionDisplay();
}

void DeviceMainDlg::SetConnectionTitle(int text_id) {
  title_text_id_.store(text_id);
  if (auto* title = GetControlAs<DUI::MControlFont>(ctl::kDeviceState))
    title->SetTitle(Text(text_id));
  auto* profile = GetControlAs<DUI::MControlFont>(ctl::kProfileButton);
  if (text_id == 50) {
    // No mouse: no battery level and no current profile to show.
    if (auto* battery = GetControlAs<DUI::BatteryCtrl>(ctl::kBattery)) battery->SetBatteryInfo(0, 0);
    if (profile != nullptr) profile->SetTitle("\u2013");
  } else if (profile != nullptr && context_.profile() > 0) {
    ShowProfileName(context_, *profile);
  }
}

void DeviceMainDlg::ShowBattery(int level, int state, std::int32_t device_type) {
  if (auto* battery = GetControlAs<DUI::BatteryCtrl>(ctl::kBattery))
    battery->SetBatteryInfo(level, state);
  if (auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList))
    list->SetDeviceBattery(device_type, state, level);
}

void DeviceMainDlg::SetBatteryInfo(int level, int state) {
  state_.SetBattery(static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(state));
  ShowBattery(level, state, state_.current_device_type());
}

void DeviceMainDlg::SetLastDpiStage(int count, int index) {
  state_.set_dpi_stage_count(static_cast<std::uint8_t>(count));
  state_.set_dpi_stage_index(static_cast<std::uint8_t>(index));
}

void DeviceMainDlg::SetShowSaveWaitOption(bool on) {
  state_.UpdateModel([on](ModelState& model) { model.show_savetips = on; });
}

// ---- the window's page sink -------------------------------------------------------------

void DeviceMainDlg::MainPageSink::RefreshDpiPage() {
  if (PageSink* p = Pages()) p->RefreshDpiPage();
}
void DeviceMainDlg::MainPageSink::RefreshPerformancePage() {
  if (PageSink* p = Pages()) p->RefreshPerformancePage();
}
void DeviceMainDlg::MainPageSink::RefreshKeyPage() {
  if (PageSink* p = Pages()) p->RefreshKeyPage();
}
void DeviceMainDlg::MainPageSink::RefreshMacroPage() {
  if (PageSink* p = Pages()) p->RefreshMacroPage();
}
void DeviceMainDlg::MainPageSink::RefreshLightPage() {
  if (PageSink* p = Pages()) p->RefreshLightPage();
}
void DeviceMainDlg::MainPageSink::RefreshProfileList() {
  if (auto* label = window_.GetControlAs<DUI::MControlFont>(ctl::kProfileButton))
    ShowProfileName(window_.context_, *label);
  if (PageSink* p = Pages()) p->RefreshProfileList();
}
void DeviceMainDlg::MainPageSink::RefreshHomePage() {
  if (PageSink* p = Pages()) p->RefreshHomePage();
}
void DeviceMainDlg::MainPageSink::RebuildDpiStageList() {
  if (PageSink* p = Pages()) p->RebuildDpiStageList();
}
void DeviceMainDlg::MainPageSink::SelectDpiStage(int index) {
  if (PageSink* p = Pages()) p->SelectDpiStage(index);
}
void DeviceMainDlg::MainPageSink::ModelChanged(const ModelState& model) {
  // The light tab is there only for a model with lights.
  if (auto* tabs = window_.GetControlAs<DUI::MTabCtrl>(ctl::kTabBar))
    tabs->SetItemVisible(4, model.light);
  if (PageSink* p = Pages()) p->ModelChanged(model);
}
void DeviceMainDlg::MainPageSink::SetBattery(std::uint8_t level, std::uint8_t state) {
  window_.ShowBattery(level, state, window_.state_.current_device_type());
  if (PageSink* p = Pages()) p->SetBattery(level, state);
}
void DeviceMainDlg::MainPageSink::CommandFailed() {
  // Every failed command through the receiver: the mouse evidently answered before.
  window_.CloseTransientWindows();
  if (auto* list = window_.GetControlAs<DUI::CDeviceList>(ctl::kDeviceList))
    list->SetDeviceState(window_.state_.current_device_type(), 1, 1);
  if (PageSink* p = Pages()) p->CommandFailed();
}
void DeviceMainDlg::MainPageSink::SetConnected(bool connected) {
  // Called by the failure handling of a command sent through the receiver, when the pages
  // were not shown yet.
  if (connected && window_.manager_->CurrentConnection() == 1) window_.ShowConnectedAfterFailure();
  if (PageSink* p = Pages()) p->SetConnected(connected);
}
void DeviceMainDlg::MainPageSink::ShowDpiPopup(int value) {
  if (PageSink* p = Pages()) p->ShowDpiPopup(value);
}
void DeviceMainDlg::MainPageSink::ShowSaveWait() {
  window_.ShowSaveWait();
}

}  // namespace qv
