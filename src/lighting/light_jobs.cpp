/*
 * Keeps a profile's light rows in the store and the shared state's current light mode in step, and
 * sends the resulting effect to the mouse. LoadLights and StoreLightState seed default rows
 * through EnsureDefaultLights before reading. SelectLightMode changes the current and active mode
 * only after the mode's row was read. SendLight builds the light report from that row.
 * LightControl sends a control request, pauses, reads the state back through StoreLightState and
 * signals a light-data change even on failure.
 */
#include "lighting/light_jobs.h"

#include <thread>

#include "core/command_failure.h"
#include "device/device_manager.h"
#include "lighting/light_model.h"
#include "protocol/answers.h"
#include "protocol/commands.h"
#include "store/config_store.h"

namespace qv::lighting {
namespace {

// Profiles whose light rows a reset deletes: the four of a new model and one more.
constexpr std::int32_t kResetProfiles[] = {1, 2, 3, 4, 5};

}  // namespace

bool EnsureDefaultLights(DeviceContext& context, std::int32_t profile) {
  const DeviceMainDef& state = context.state;
  const std::vector<LightSetting> rows =
      DefaultLightSettings(profile, [&state](int mode) { return state.LightModeOffered(mode); });
  // A model offering no mode gets no rows, and the store is not called.
  if (rows.empty()) return false;
  return context.store.InsertLightSettingsIfNone(profile, rows) > 0;
}

LightView LoadLights(DeviceContext& context, std::int32_t profile) {
  EnsureDefaultLights(context, profile);
  LightView view;
  context.store.ReadLightSettings(profile, view.rows);
  // With no active row the current mode becomes 0, the number of the off mode in the mode table.
  view.current_mode = ActiveMode(view.rows).value_or(0);
  context.state.set_light_mode(view.current_mode);
  return view;
}

bool SelectLightMode(DeviceContext& context, std::int32_t profile, std::int32_t mode,
                     LightSetting* row) {
  LightSetting setting;
  // Reading the row first means a mode without a row changes neither the current nor the active
  // mode.
  if (!context.store.ReadLightSetting(profile, mode, setting)) return false;
  context.state.set_light_mode(mode);
  context.store.SetActiveLightMode(profile, mode);
  // The copy was read before SetActiveLightMode, so it is marked active here to match the store.
  setting.status = 1;
  if (row != nullptr) *row = std::move(setting);
  return true;
}

void ResetLights(DeviceContext& context, std::int32_t profile) {
  // Profiles 1 to 5 are cleared whatever `profile` is; only `profile` gets defaults back.
  for (std::int32_t p : kResetProfiles) context.store.DeleteLightSettings(p);
  EnsureDefaultLights(context, profile);
}

bool SendLight(DeviceContext& context, std::int32_t profile) {
  LightSetting row;
  const std::int32_t mode = context.state.light_mode();
  // FindMode turns away a mode outside the table before the store is touched.
  if (FindMode(mode) == nullptr || !SelectLightMode(context, profile, mode, &row)) return false;
  protocol::Request request = protocol::BuildSetLight(EffectOf(row));
  if (context.devices.Transact(request.bytes, request.length)) return true;
  HandleCommandFailure(context);
  return false;
}

bool SendProfileLight(DeviceContext& context, std::int32_t profile) {
  // A model without lights counts as success with nothing sent.
  if (!context.state.has_light()) return true;
  LoadLights(context, profile);
  return SendLight(context, profile);
}

bool StoreLightState(DeviceContext& context, std::int32_t profile,
                     std::span<const std::uint8_t> answer) {
  const protocol::LightEffect light = protocol::ParseLightEffect(answer);
  // An answer with an unknown mode stores nothing.
  if (FindMode(light.mode) == nullptr) return false;
  if (context.state.has_light()) EnsureDefaultLights(context, profile);
  LightSetting row;
  if (!SelectLightMode(context, profile, light.mode, &row)) return false;
  row.brightness = light.brightness;
  row.speed = light.speed;
  // Only brightness and speed come from the answer; the row's colours stay as stored.
  return context.store.UpdateLightSetting(profile, light.mode, row);
}

bool LightControl(DeviceContext& context, std::int32_t profile, std::chrono::milliseconds settle) {
  // The mouse changes its light by itself; its answer says nothing about the result.
  protocol::Request control = protocol::BuildLightControl();
  // The control answer's result is ignored.
  context.devices.Transact(control.bytes, control.length);
  if (settle.count() > 0) std::this_thread::sleep_for(settle);
  protocol::Request query = protocol::BuildGet(protocol::kGetLight);
  bool stored = false;
  if (context.devices.Transact(query.bytes, query.length))
    stored = StoreLightState(context, profile, {query.bytes.data(), protocol::kAnswerBytes});
  // The light page is told to reload even when nothing was stored.
  context.events.StoredDataChanged(StoredData::kLight);
  return stored;
}

}  // namespace qv::lighting
