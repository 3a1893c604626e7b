#pragma once
// The profile label of the device column and the profile list that drops up from it.

#include "core/device_context.h"

namespace DUI {
class MControl;
class MControlFont;
class MWindow;
}  // namespace DUI

namespace qv {

// Sets `label` to the current profile's display name.
void ShowProfileName(DeviceContext& context, DUI::MControlFont& label);

// Opens the profile list above `label` (a control of `main_window`) and runs it modally. With
// no mouse present it shows the "connect your mouse" message instead. Returns the result of
// the modal run, or 0 when the message was shown.
int ShowProfileList(DeviceContext& context, DUI::MWindow& main_window, const DUI::MControl& label);

}  // namespace qv
