/*
 * Defines the step every device job takes when a command through the receiver goes unanswered.
 */
#include "core/command_failure.h"

namespace qv {

void HandleCommandFailure(DeviceContext& context) {
  if (context.devices.CurrentConnection() != 1) return;
  context.events.CommandFailed();
  if (!context.state.pages_shown()) {
    context.state.set_pages_shown(true);
    context.events.SetConnected(true);
  }
}

}  // namespace qv
