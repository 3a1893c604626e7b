// The home page: the models of the catalogue with their connection, version and battery, and
// the choice of the model the other pages configure.
#include "app/device_main_dlg.h"
#include "app/ui_message_box.h"
#include "i18n/language_text.h"
#include "platform/app_context.h"

namespace qv {

void DeviceMainDlg::ChooseDevice() {
  auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  if (list == nullptr) return;
  const std::int32_t type = list->GetSelectDevice();
  if (!manager_->IsTypeAvailable(type)) {
    ShowMessageBox(0, Text(57), Text(56), this);
    // The previous model stays current, and the list shows it again.
    if (current_type_.load() > 0) list->SetSelectDevice(current_type_.load());
    return;
  }
  if (type != current_type_.load()) {
    current_type_.store(type);
    manager_->SetCurrentDeviceType(type);
    AppContext::Get().WriteSetting("DeviceType", type);
    Features().LoadDeviceDescription(type);
  }
  if (manager_->CurrentConnection() == 1) {
    SetConnectionTitle(52);
    QueueTask(task::kSelectAndReadBack);
  } else {
    SetConnectionTitle(51);
  }
  pages_shown_.store(true);
  ShowDevicePages(true);
  SelectTab(1);
  for (int id : {ctl::kTitleText, ctl::kSubtitleText})
    if (DUI::MControl* c = GetControl(id)) c->SetVisible(true);
}

void DeviceMainDlg::SelectAndReadBack() {
  Features().ReloadProfiles();
  Features().ReloadPages();
  if (!Features().ReadBackSettings()) return;
  Features().ReloadPages();
  Features().RefreshVersionDisplay();
}

void DeviceMainDlg::SetConnectionTitle(int text_id) {
  title_text_id_.store(text_id);
  if (auto* title = GetControlAs<DUI::MControlFont>(ctl::kDeviceState)) title->SetTitle(Text(text_id));
}

void DeviceMainDlg::ShowBattery(int level, int state, std::int32_t device_type) {
  if (auto* battery = GetControlAs<DUI::BatteryCtrl>(ctl::kBattery))
    battery->SetBatteryInfo(level, state);
  if (auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList))
    list->SetDeviceBattery(device_type, state, level);
}

void DeviceMainDlg::SetBatteryInfo(int level, int state) {
  battery_level_.store(level);
  battery_state_.store(state);
  ShowBattery(level, state, current_type_.load());
}

void DeviceMainDlg::SetLastDpiStage(int count, int index) {
  dpi_count_.store(count);
  dpi_index_.store(index);
}

}  // namespace qv
