#include "core/model_selection.h"

#include <string>

#include "catalog/catalogue.h"
#include "catalog/device_description.h"
#include "platform/app_context.h"
#include "platform/number_text.h"
#include "store/config_keys.h"
#include "store/config_store.h"

namespace qv {
namespace {

// Fills `model` from a readable description, keeping what the file leaves to the previous model.
void TakeDescription(const DeviceDescription& d, ModelState& model) {
  model.picture = d.has_image && !d.picture.empty() ? "device/" + d.picture : std::string();
  if (d.has_menu) model.light = d.light;
  if (d.has_custom) {
    model.show_dpitips = d.show_dpitips;
    model.show_savetips = d.show_savetips;
    model.show_lod = d.show_lod;
    model.show_sensor = d.show_sensor;
    model.show_respondtime = d.show_respondtime;
  }
  // A firmware address left over from another model would offer that model's firmware.
  model.firmware_url = d.has_firmware ? d.firmware_url : std::string();
  model.buttons = d.buttons;
  model.button_definitions.clear();
  model.button_definitions.reserve(d.buttons.size());
  for (const DescribedButton& b : d.buttons) model.button_definitions.push_back(ToButtonDefinition(b));
  model.light_modes = d.light_modes;  // all false without light_info
}

}  // namespace

ModelSelection SelectModel(DeviceContext& context, std::int32_t device_type) {
  ModelSelection result;
  const ModelEntry* entry = context.catalogue ? context.catalogue->FindModel(device_type) : nullptr;
  result.model_found = entry != nullptr;
  const std::string name = entry ? entry->name : std::string();
  const std::string model_file = entry ? entry->model_file : std::string();

  context.state.set_current_device_type(device_type);

  {
    // One step for close and open, so no other thread stores into the old model's file
    // between them.
    auto lock = context.store.Lock();
    if (context.store.IsOpen()) context.store.Close();
    result.database_open = context.store.OpenForModel(context.app.database_folder(), model_file);
  }

  const DeviceDescription description =
      ReadDeviceDescription(DescriptionPath(context.app.program_folder(), model_file));
  result.description_loaded = description.loaded;

  ModelState model;
  if (description.loaded) {
    context.state.UpdateModel([&](ModelState& current) {
      model = current;
      model.name = name;
      model.model_file = model_file;
      TakeDescription(description, model);
      current = model;
    });
  } else {
    model.name = name;
    model.model_file = model_file;
    model.light = false;
    model.show_dpitips = false;
    model.show_savetips = false;
    context.state.SetModel(model);
  }
  context.events.ModelChanged(model);
  return result;
}

ModelSelection SelectModel(DeviceContext& context) {
  return SelectModel(context, context.app.ReadSetting("DeviceType"));
}

bool ApplyFactoryValues(DeviceContext& context, std::int32_t profile, bool dpi_only) {
  const std::string model_file = context.state.model().model_file;
  if (model_file.empty()) return false;
  const DeviceDescription d = ReadDeviceDescription(DescriptionPath(context.app.program_folder(), model_file));
  if (!d.loaded) return false;

  ConfigStore& store = context.store;
  // The stored values of one profile change together, not interleaved with another writer.
  auto lock = store.Lock();
  const FactoryValues& f = d.factory;
  if (f.has_dpi_info) {
    store.SetConfigValue(profile, config_key::kDpiIndex, f.default_dpi);
    store.SetConfigValue(profile, config_key::kDpiFlag, f.dpi_count);
    store.SetConfigValue(profile, config_key::kDpiCount, f.dpi_count);
    for (std::size_t i = 0; i < f.stages.size(); ++i) {
      if (!f.stages[i]) continue;
      const int stage = static_cast<int>(i);
      store.SetConfigValue(profile, DpiValueKey(stage), f.stages[i]->value);
      store.SetConfigValue(profile, DpiRgbKey(stage), std::to_string(f.stages[i]->colour));
    }
  }
  if (dpi_only) return true;

  if (f.report_rate) {
    store.SetConfigValue(profile, config_key::kReportRate, *f.report_rate);
    store.SetConfigValue(profile, config_key::kReportRateWireless, *f.report_rate);
    // The rate code is not a report-rate step (4 to 7): the step is the mouse's to report, so
    // it is left as the last read-back set it.
  }
  if (f.sleep_light) store.SetConfigValue(profile, config_key::kSleepLight, *f.sleep_light);
  if (f.move_wakeup) store.SetConfigValue(profile, config_key::kMoveWakeup, *f.move_wakeup);
  if (f.move_closelight) store.SetConfigValue(profile, config_key::kMoveCloseLight, *f.move_closelight);
  if (f.button_respondtime) store.SetConfigValue(profile, config_key::kButtonRespondTime, *f.button_respondtime);
  // The lift-off code goes to its own key only; it says nothing about the report rates.
  if (f.lod) store.SetConfigValue(profile, config_key::kLiftoffHeight, *f.lod);
  return true;
}

}  // namespace qv
