#pragma once
// What every device job does when a command gets no valid answer.

#include "core/device_context.h"

namespace qv {

// On a wired connection nothing happens. Through the receiver the mouse evidently answered
// before, so the device pages are shown (the listener is told) if they were not; the window
// adds its own display changes (device list, transient windows).
void HandleCommandFailure(DeviceContext& context);

}  // namespace qv
