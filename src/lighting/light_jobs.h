#pragma once
// The light settings of a profile in the store, and the device jobs that send them: the light
// report (task 8 and the light part of a profile switch), the light control with the read-back
// of the resulting state (task 17), and the light part of the settings read-back. The window's
// light page, `quorvexctl light` and the device worker all go through these on a DeviceContext.
//
// The current light mode is the shared state's light_mode(); the active mode of a profile is
// the row whose status is 1. Both are changed only for a mode that has a row, so a mode
// without one never leaves the profile with no active mode.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "core/device_context.h"
#include "store/store_records.h"

namespace qv::lighting {

// Inserts the default rows of the model's offered modes when the profile has no light row;
// counting and inserting are one transaction, so a load on the window's thread and one on the
// worker cannot both insert. True when rows were inserted.
bool EnsureDefaultLights(DeviceContext& context, std::int32_t profile);

// What the light page shows: the profile's rows in row order and the current mode.
struct LightView {
  std::vector<LightSetting> rows;
  std::int32_t current_mode = 0;
};
// Loading the page: the default rows when the profile has none, then its rows; the current
// mode becomes the profile's active mode (0 when none is active).
LightView LoadLights(DeviceContext& context, std::int32_t profile);

// Choosing a mode: when it has a row, it becomes the current mode and the profile's active
// one and the row is returned; otherwise nothing changes.
bool SelectLightMode(DeviceContext& context, std::int32_t profile, std::int32_t mode,
                     LightSetting* row = nullptr);

// Deletes the light rows of profiles 1 to 5, then gives `profile` the default rows when it has
// none left (a profile with a higher id keeps its rows). The job of task 17 follows.
void ResetLights(DeviceContext& context, std::int32_t profile);

// Task 8: the row of the current mode is read first; without one nothing is marked or sent
// (false). Otherwise the mode is marked active and the light report is sent; a report without
// a valid answer runs the command-failure handling (the row keeps its values) and gives false.
bool SendLight(DeviceContext& context, std::int32_t profile);

// The light part of a profile switch: nothing for a model without lights (true); otherwise the
// profile's rows are loaded (defaults when it has none), its active mode becomes the current
// mode, and SendLight sends it.
bool SendProfileLight(DeviceContext& context, std::int32_t profile);

// A light-state answer (0x15): mode in byte 4, (brightness << 4) | speed in byte 5. A mode
// outside 0 to 5 is ignored. For a model with lights the profile gets its default rows first;
// then, when the mode has a row, it becomes the current and active mode and its row takes the
// brightness and speed. False when nothing was stored.
bool StoreLightState(DeviceContext& context, std::int32_t profile,
                     std::span<const std::uint8_t> answer);

// Task 17: 0x0E 01 01, a pause, then the light state is asked and stored (StoreLightState).
// The light page is told to reload whether or not the mouse answered. False when the state
// was not read back.
bool LightControl(DeviceContext& context, std::int32_t profile,
                  std::chrono::milliseconds settle = std::chrono::milliseconds(100));

}  // namespace qv::lighting
