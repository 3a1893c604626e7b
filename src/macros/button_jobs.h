#pragma once
// The device jobs of the buttons: the key function table (command 0x09) built from the
// profile's stored assignments, and the macros its macro buttons play (command 0x08). The
// window's worker (tasks 5 and 6) and `quorvexctl keys` run these same functions.
//
// The mouse keeps one macro per button, so every send of the table first sends the macro of
// each macro button of the profile: after a profile switch or an edit of a macro the mouse
// never plays another profile's macro or an old version.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/device_context.h"
#include "protocol/commands.h"

namespace qv::macros {

// The table the profile's rows give: the model's defaults, then each row at its key code in
// the order read (a macro that is not stored leaves its button's entry as it was).
protocol::KeyTable StoredKeyTable(DeviceContext& context, std::int32_t profile);

// The number of events the mouse would receive for the macro; nullopt when it is not stored.
// A macro above kMaxDeviceEvents cannot be sent: the key page and quorvexctl refuse to give
// it to a button.
std::optional<std::size_t> DeviceEventCount(DeviceContext& context, std::int32_t macro_id);

// Sends the macro's events for the button, one report or packets in order. Stops at the first
// packet without a valid answer (false): the rest would land in a half-written macro. A macro
// that is not stored or has more events than the mouse takes sends nothing (false); one
// without events sends nothing and succeeds.
bool SendMacro(DeviceContext& context, std::int32_t key_code, std::int32_t macro_id);

// Task 6 and the key part of task 5: the macro of every macro button of the profile, then the
// key table. A macro that failed stays pending (the shared state's pending macro) so the next
// send tries it again; the pending mark is cleared only when every macro went through. The
// table is sent in every case; its failure runs the command-failure handling. True when the
// macros and the table all went through.
bool SendKeyFunctions(DeviceContext& context, std::int32_t profile);

}  // namespace qv::macros
