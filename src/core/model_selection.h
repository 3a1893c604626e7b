#pragma once
// Switching to a model and loading its factory values.
//
// SelectModel opens the model's database and loads its description file into the shared state;
// ApplyFactoryValues writes the description's factory values into a profile. Both run
// on the device worker (model switch after a scan, DPI reset) and on the UI thread (device
// picked on the home page). The window's controls are reached through the context's SessionEvents.

#include <cstdint>

#include "core/device_context.h"

namespace qv {

struct ModelSelection {
  bool model_found = false;        // the catalogue has the device type
  bool database_open = false;      // db/<model>_data1.db is open
  bool description_loaded = false;  // device/<model>.xml was read into the state

  explicit operator bool() const { return database_open && description_loaded; }
};

// Selects the model of `device_type`: closes the open database and opens the model's (creating
// it), reads its description file and stores the model state in DeviceMainDef, then tells the
// page sink. The current device type becomes `device_type` in every case.
//
// A description that cannot be read leaves an empty model state (no picture, buttons, light
// modes or firmware address, flags off) rather than the previous model's, which would describe
// another mouse. In a readable file, a missing `menu` keeps the light flag and a missing
// `custom` keeps the option flags; every other missing element leaves its part empty.
ModelSelection SelectModel(DeviceContext& context, std::int32_t device_type);
// The same for the device type remembered in the settings (DeviceType, 0 when absent).
ModelSelection SelectModel(DeviceContext& context);

// Writes the selected model's factory values into `profile` with SetConfigValue:
// DPI stage index, count and flag, and each stage's value and colour present in the file; and,
// unless dpi_only, report rate (both report-rate keys and the rate capability of the state),
// sleep, wake, lights-off, lift-off and response-time values. A missing element leaves its keys
// unchanged. False when no model is selected or its description cannot be read (nothing is
// written then).
bool ApplyFactoryValues(DeviceContext& context, std::int32_t profile, bool dpi_only);

}  // namespace qv
