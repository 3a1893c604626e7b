#include "performance/read_back.h"

#include <algorithm>
#include <thread>

#include "core/dpi_scale.h"
#include "device/device_manager.h"
#include "lighting/light_jobs.h"
#include "performance/performance_commands.h"
#include "performance/performance_rules.h"
#include "protocol/report_frame.h"
#include "store/config_store.h"

namespace qv::performance {
namespace {

// One get command; on success the frame holds the answer (no report id, data from byte 4).
bool Ask(DeviceContext& context, std::uint8_t command, protocol::Frame& frame) {
  protocol::Request request = protocol::BuildGet(command);
  const bool ok = context.devices.Transact(request.bytes, request.length);
  frame = request.bytes;
  return ok;
}

std::span<const std::uint8_t> AnswerOf(const protocol::Frame& frame) {
  return {frame.data(), protocol::kAnswerBytes};
}

bool AskInfo(DeviceContext& context, protocol::DeviceInfo& info, ReadBackDetails& details) {
  protocol::Frame frame{};
  ++details.info_attempts;
  if (!Ask(context, protocol::kGetDeviceInfo, frame)) return false;
  info = protocol::ParseDeviceInfo(AnswerOf(frame));
  details.identified = true;
  return true;
}

void Set(DeviceContext& context, std::string_view key, int value) {
  context.store.SetConfigValue(context.profile(), key, static_cast<std::int32_t>(value));
}

bool KnownRateCode(int code) {
  return ReportRateHz(code) != 0;
}

// 0x11, then every settings group; a group whose command fails keeps its stored values.
void ReadGroups(DeviceContext& context, ReadBackDetails& details) {
  using Store = void (*)(DeviceContext&, std::span<const std::uint8_t>);
  struct Group {
    std::uint8_t command;
    Store store;
  };
  static constexpr Group kGroups[] = {
      {protocol::kGetPrepare, nullptr},
      {protocol::kGetReportRate, &StoreReportRate},
      {protocol::kGetDpiStages, &StoreDpiStages},
      {protocol::kGetDpiColours, &StoreDpiColours},
      {protocol::kGetLight, &StoreLightState},
      {protocol::kGetSensorOptions, &StoreSensorOptions},
      {protocol::kGetPowerOptions, &StorePowerOptions},
  };
  details.full = true;
  for (const Group& group : kGroups) {
    protocol::Frame frame{};
    if (!Ask(context, group.command, frame)) {
      ++details.groups_failed;
      continue;
    }
    if (group.store != nullptr) group.store(context, AnswerOf(frame));
  }
}

}  // namespace

std::string WirelessVersionLine(std::string_view label, std::string_view version) {
  // The text has at least three digits when it comes from an answer; a shorter one is shown
  // whole rather than cut into nonsense.
  std::string line(label);
  line += ": ";
  if (version.size() < 3) return line + std::string(version);
  line += version.front();
  line += '.';
  line += version.substr(version.size() - 2);
  return line;
}

bool SynchronisedTypes::Contains(std::int32_t type) const {
  std::lock_guard lock(mutex_);
  return types_.count(type) != 0;
}

bool SynchronisedTypes::Add(std::int32_t type) {
  std::lock_guard lock(mutex_);
  return types_.insert(type).second;
}

void SynchronisedTypes::Clear() {
  std::lock_guard lock(mutex_);
  types_.clear();
}

void ApplyDeviceInfo(DeviceContext& context, const protocol::DeviceInfo& info, bool take_battery) {
  DeviceMainDef& state = context.state;
  state.set_sensor_code(info.sensor_code);
  const DpiScale scale = DpiScale::For(info.sensor_code, state.current_device_type());
  state.SetDpiRange(scale.minimum(), scale.maximum());
  // The slider keeps an offset once a sensor that needs one has been seen.
  if (scale.position_offset() != 0) state.set_slider_offset(scale.position_offset());
  state.set_rate_capability(static_cast<std::uint8_t>(info.rate_step));
  state.set_connected(info.connected);
  if (take_battery) {
    state.SetBattery(info.battery_level, info.battery_state);
    context.events.SetBattery(info.battery_level, info.battery_state);
  }
}

void StoreReportRate(DeviceContext& context, std::span<const std::uint8_t> answer) {
  const int code = protocol::ParseReportRate(answer);
  if (!KnownRateCode(code)) return;
  Set(context, config_key::kReportRate, code);
  Set(context, config_key::kReportRateWireless, code);
}

void StoreDpiStages(DeviceContext& context, std::span<const std::uint8_t> answer) {
  const protocol::DpiStages stages = protocol::ParseDpiStages(answer);
  const int limit = MaxDpiStages(context.state.current_device_type());
  if (stages.count >= 1 && stages.count <= limit) {
    Set(context, config_key::kDpiFlag, stages.count);
    Set(context, config_key::kDpiCount, stages.count);
    context.state.set_dpi_stage_count(stages.count);
    // The index only means something within the count it came with.
    if (stages.index < stages.count) {
      Set(context, config_key::kDpiIndex, stages.index);
      context.state.set_dpi_stage_index(stages.index);
    }
  }
  const DpiScale scale = CurrentDpiScale(context);
  for (std::size_t i = 0; i < protocol::kDpiStageCount; ++i) {
    const int value = scale.ValueOfDeviceCode(stages.codes[i]);
    // Below 50 (code 0 included) is no value. Outside the sensor's range is not a code this
    // sensor produces (code 0 of a step-50 sensor reads as 50, below its minimum of 100), and
    // storing it would show a DPI the mouse cannot have.
    if (value < std::max(50, scale.minimum()) || value > scale.maximum()) continue;
    Set(context, DpiValueKey(static_cast<int>(i)), value);
  }
}

void StoreDpiColours(DeviceContext& context, std::span<const std::uint8_t> answer) {
  const protocol::DpiColours colours = protocol::ParseDpiColours(answer);
  for (std::size_t i = 0; i < protocol::kDpiStageCount; ++i)
    Set(context, DpiRgbKey(static_cast<int>(i)), static_cast<int>(colours.colours[i] & 0xFFFFFF));
}

void StoreLightState(DeviceContext& context, std::span<const std::uint8_t> answer) {
  lighting::StoreLightState(context, context.profile(), answer);
}

void StoreSensorOptions(DeviceContext& context, std::span<const std::uint8_t> answer) {
  const protocol::SensorOptions options = protocol::ParseSensorOptions(answer);
  if (options.liftoff_height == 1 || options.liftoff_height == 2)
    Set(context, config_key::kLiftoffHeight, options.liftoff_height);
  // The mouse carries two of the three options; the third lives only in the store.
  constexpr int kStoreOnly = 0x10;
  // The page may store the flags meanwhile; read and write them as one step.
  const auto lock = context.store.Lock();
  const int kept =
      context.store.GetConfigInt(context.profile(), config_key::kSensorFlag) & kStoreOnly;
  Set(context, config_key::kSensorFlag, kept | options.sensor_flag);
}

void StorePowerOptions(DeviceContext& context, std::span<const std::uint8_t> answer) {
  const protocol::PowerOptions power = protocol::ParsePowerOptions(answer);
  if (power.sleep_light != 0) Set(context, config_key::kSleepLight, power.sleep_light);
  if (power.move_wakeup <= 1) Set(context, config_key::kMoveWakeup, power.move_wakeup);
  if (power.move_closelight <= 1) Set(context, config_key::kMoveCloseLight, power.move_closelight);
  if (power.button_respondtime >= kMinResponseTime && power.button_respondtime <= kMaxResponseTime)
    Set(context, config_key::kButtonRespondTime, power.button_respondtime);
}

bool ReadBackSettings(DeviceContext& context, SynchronisedTypes& synced,
                      const ReadBackOptions& options, ReadBackDetails* details) {
  ReadBackDetails local;
  ReadBackDetails& d = details != nullptr ? *details : local;
  d = ReadBackDetails{};
  DeviceMainDef& state = context.state;

  context.events.SetBattery(state.battery_level(), state.battery_state());
  state.set_connected(0);

  // Up to three attempts: the second at once, the third after a pause that gives a mouse
  // waking behind its receiver time to answer.
  protocol::DeviceInfo info;
  bool answered = AskInfo(context, info, d);
  if (!answered) {
    answered = AskInfo(context, info, d);
    if (options.pause)
      options.pause(protocol::kReadBackRetryPause);
    else
      std::this_thread::sleep_for(protocol::kReadBackRetryPause);
    if (!answered) answered = AskInfo(context, info, d);
  }
  if (answered) ApplyDeviceInfo(context, info, /*take_battery=*/true);

  if (state.connected() == 0) {
    OnCommandFailure(context);
    return false;
  }
  const std::int32_t type = state.current_device_type();
  if (synced.Contains(type)) return true;
  synced.Add(type);
  ReadGroups(context, d);

  if (context.devices.CurrentConnection() == 1) {
    protocol::Frame frame{};
    if (Ask(context, protocol::kGetVersion, frame))
      d.wireless_version = protocol::VersionText(protocol::ParseVersion(AnswerOf(frame)));
    else
      ++d.groups_failed;
  }
  return true;
}

bool ReadBackAfterConnect(DeviceContext& context, SynchronisedTypes& synced,
                          ReadBackDetails* details) {
  ReadBackDetails local;
  ReadBackDetails& d = details != nullptr ? *details : local;
  d = ReadBackDetails{};
  DeviceMainDef& state = context.state;
  const auto reload_pages = [&] {
    context.events.StoredDataChanged(StoredData::kKeys);
    context.events.StoredDataChanged(StoredData::kMacros);
    context.events.StoredDataChanged(StoredData::kPerformance);
    if (state.has_light()) context.events.StoredDataChanged(StoredData::kLight);
  };

  reload_pages();
  protocol::DeviceInfo info;
  // The connection report has just set the battery; the answer's copy is not newer.
  if (AskInfo(context, info, d)) ApplyDeviceInfo(context, info, /*take_battery=*/false);
  if (state.connected() == 0) {
    OnCommandFailure(context);
    return false;
  }
  const std::int32_t type = state.current_device_type();
  if (!synced.Contains(type)) {
    synced.Add(type);
    ReadGroups(context, d);
  }
  reload_pages();
  return true;
}

}  // namespace qv::performance
