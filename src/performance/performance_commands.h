#pragma once
// The device jobs that write the DPI and performance settings of a profile (the one the mouse
// holds: the caller passes the current profile) to the mouse. Each reads the stored values with GetConfigValue (missing or non-numeric text reads
// as 0, a byte field keeps the low 8 bits), builds its report, sends it with Transact and, when
// no valid answer comes, runs the command-failure handling. Nothing is stored and nothing is
// rolled back: the store was written before the task was queued, so after a failure it still
// holds what the user chose and the next successful send brings the mouse in line.
//
// The device worker, `quorvexctl` and the tests all run these same functions on a
// DeviceContext; only the context's page sink differs.

#include <cstdint>

#include "core/device_context.h"
#include "core/dpi_scale.h"
#include "protocol/commands.h"

namespace qv::performance {

// The DpiScale of the current sensor and model, as the DPI task uses it.
DpiScale CurrentDpiScale(const DeviceContext& context);

// Report builders from the stored values, without sending (the jobs below send these).
protocol::DpiStages StoredDpiStages(DeviceContext& context, std::int32_t profile);
protocol::DpiColours StoredDpiColours(DeviceContext& context, std::int32_t profile);
protocol::SensorOptions StoredSensorOptions(DeviceContext& context, std::int32_t profile);
protocol::PowerOptions StoredPowerOptions(DeviceContext& context, std::int32_t profile);
std::uint8_t StoredReportRate(DeviceContext& context, std::int32_t profile);

// 0x03 (task 9): stage count and index, and all six stage values, each clamped into the
// sensor's [minimum, maximum] and sent as its device code.
bool SendDpiStages(DeviceContext& context, std::int32_t profile);
// 0x04 (task 10): the six stage colours, red, green, blue each.
bool SendDpiColours(DeviceContext& context, std::int32_t profile);
// 0x02 (task 11): report_rate.
bool SendReportRate(DeviceContext& context, std::int32_t profile);
// 0x06 (task 12): liftoff_height and the two sensor options the mouse takes (bits 0x08, 0x04).
bool SendLiftOffAndSensor(DeviceContext& context, std::int32_t profile);
// 0x07 (task 13): sleep_light, move_wakeup, move_closelight, button_respondtime.
bool SendPowerOptions(DeviceContext& context, std::int32_t profile);

// The performance part of a profile switch (task 5), in its order: 0x03, 0x04, 0x02, 0x06,
// 0x07. Every command is sent even when an earlier one failed; true when all succeeded.
bool SendAllPerformance(DeviceContext& context, std::int32_t profile);
// Task 18: the model's DPI defaults into `profile`, the DPI page reloaded, then
// 0x03 and 0x04. False when the defaults could not be read or a command failed; the commands
// are sent in every case, so the mouse follows whatever the store holds.
bool ResetDpiStages(DeviceContext& context, std::int32_t profile);

// A command got no valid answer: the handling every device job shares (core/command_failure.h).
void OnCommandFailure(DeviceContext& context);

}  // namespace qv::performance
