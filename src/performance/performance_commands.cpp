#include "performance/performance_commands.h"

#include <algorithm>

#include "core/command_failure.h"
#include "core/model_selection.h"
#include "device/device_manager.h"
#include "performance/performance_rules.h"
#include "store/config_store.h"

namespace qv::performance {
namespace {

std::int32_t Stored(DeviceContext& context, std::int32_t profile, std::string_view key) {
  return context.store.GetConfigInt(profile, key);
}

// A byte field of a report takes the low 8 bits of the stored number.
std::uint8_t StoredByte(DeviceContext& context, std::int32_t profile, std::string_view key) {
  return static_cast<std::uint8_t>(Stored(context, profile, key) & 0xFF);
}

bool Send(DeviceContext& context, protocol::Request request) {
  if (context.devices.Transact(request.bytes, request.length)) return true;
  OnCommandFailure(context);
  return false;
}

}  // namespace

DpiScale CurrentDpiScale(const DeviceContext& context) {
  return DpiScale::For(context.state.sensor_code(), context.state.current_device_type());
}

protocol::DpiStages StoredDpiStages(DeviceContext& context, std::int32_t profile) {
  const DpiScale scale = CurrentDpiScale(context);
  // The limits read-back left in the state; before any read-back there are none yet, and
  // clamping into [0, 0] would send every stage as the lowest code, so the scale's own apply.
  int minimum = context.state.min_dpi();
  int maximum = context.state.max_dpi();
  if (maximum <= 0 || minimum > maximum) {
    minimum = scale.minimum();
    maximum = scale.maximum();
  }
  protocol::DpiStages stages;
  // Count and index share one byte, a nibble each: a count outside the model's stages or an
  // index at or past the count (left by an import, an older version or a hand-edited store)
  // would spill into the other nibble or point the mouse at a stage it does not cycle through.
  const int count = std::clamp<int>(Stored(context, profile, config_key::kDpiCount), 1,
                                    MaxDpiStages(context.state.current_device_type()));
  stages.count = static_cast<std::uint8_t>(count);
  stages.index = static_cast<std::uint8_t>(
      std::clamp<int>(Stored(context, profile, config_key::kDpiIndex), 0, count - 1));
  for (std::size_t i = 0; i < protocol::kDpiStageCount; ++i) {
    const int value =
        std::clamp<int>(Stored(context, profile, DpiValueKey(static_cast<int>(i))), minimum, maximum);
    stages.codes[i] = scale.DeviceCode(value);
  }
  return stages;
}

protocol::DpiColours StoredDpiColours(DeviceContext& context, std::int32_t profile) {
  protocol::DpiColours colours;
  for (std::size_t i = 0; i < protocol::kDpiStageCount; ++i)
    colours.colours[i] =
        static_cast<std::uint32_t>(Stored(context, profile, DpiRgbKey(static_cast<int>(i))));
  return colours;
}

protocol::SensorOptions StoredSensorOptions(DeviceContext& context, std::int32_t profile) {
  return {StoredByte(context, profile, config_key::kLiftoffHeight),
          StoredByte(context, profile, config_key::kSensorFlag)};
}

protocol::PowerOptions StoredPowerOptions(DeviceContext& context, std::int32_t profile) {
  return {StoredByte(context, profile, config_key::kSleepLight),
          StoredByte(context, profile, config_key::kMoveWakeup),
          StoredByte(context, profile, config_key::kMoveCloseLight),
          StoredByte(context, profile, config_key::kButtonRespondTime)};
}

std::uint8_t StoredReportRate(DeviceContext& context, std::int32_t profile) {
  return StoredByte(context, profile, config_key::kReportRate);
}

bool SendDpiStages(DeviceContext& context, std::int32_t profile) {
  return Send(context, protocol::BuildSetDpiStages(StoredDpiStages(context, profile)));
}

bool SendDpiColours(DeviceContext& context, std::int32_t profile) {
  return Send(context, protocol::BuildSetDpiColours(StoredDpiColours(context, profile)));
}

bool SendReportRate(DeviceContext& context, std::int32_t profile) {
  return Send(context, protocol::BuildSetReportRate(StoredReportRate(context, profile)));
}

bool SendLiftOffAndSensor(DeviceContext& context, std::int32_t profile) {
  return Send(context, protocol::BuildSetSensorOptions(StoredSensorOptions(context, profile)));
}

bool SendPowerOptions(DeviceContext& context, std::int32_t profile) {
  return Send(context, protocol::BuildSetPowerOptions(StoredPowerOptions(context, profile)));
}

bool SendAllPerformance(DeviceContext& context, std::int32_t profile) {
  bool ok = SendDpiStages(context, profile);
  ok = SendDpiColours(context, profile) && ok;
  ok = SendReportRate(context, profile) && ok;
  ok = SendLiftOffAndSensor(context, profile) && ok;
  ok = SendPowerOptions(context, profile) && ok;
  return ok;
}

bool ResetDpiStages(DeviceContext& context, std::int32_t profile) {
  const bool defaults = ApplyFactoryValues(context, profile, /*dpi_only=*/true);
  context.events.StoredDataChanged(StoredData::kDpiStages);
  bool ok = SendDpiStages(context, profile);
  ok = SendDpiColours(context, profile) && ok;
  return defaults && ok;
}

void OnCommandFailure(DeviceContext& context) { HandleCommandFailure(context); }

}  // namespace qv::performance
