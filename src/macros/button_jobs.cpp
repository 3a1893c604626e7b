/*
 * Builds the mouse's key table from a profile's stored assignments and sends it along with the
 * macros bound to buttons. StoredKeyTable starts from the device type's default table and applies
 * each row in order, adding play mode and count for macro rows whose macro is stored.
 * SendKeyFunctions first uploads each button's macro through SendMacro and records the first
 * failing button in the shared pending-macro state. It then sends the key table, running
 * command-failure handling if that report gets no valid answer.
 */
#include "macros/button_jobs.h"

#include <algorithm>
#include <vector>

#include "core/command_failure.h"
#include "device/device_manager.h"
#include "macros/macro_model.h"
#include "protocol/key_table.h"
#include "store/config_store.h"

namespace qv::macros {
namespace {

// The returned pointer points into `macros` and stays valid only while that vector is unchanged.
const Macro* FindMacro(const std::vector<Macro>& macros, std::int32_t id) {
  const auto it = std::find_if(macros.begin(), macros.end(),
                               [id](const Macro& m) { return m.macro_id == id; });
  return it == macros.end() ? nullptr : &*it;
}

protocol::KeyFunction FunctionOf(const KeyAssignment& row, const std::vector<Macro>& macros) {
  protocol::KeyFunction f;
  f.key_code = row.key_code;
  f.kind = row.macro_type;
  f.value = row.macro_value;
  f.value2 = row.macro_value2;
  // A macro row whose macro is not stored keeps macro_found false and the play fields at their
  // defaults.
  if (row.macro_type == protocol::kMacroPlay) {
    if (const Macro* m = FindMacro(macros, row.macro_value)) {
      f.macro_found = true;
      f.play_mode = m->play_type;
      f.play_count = m->play_times;
    }
  }
  return f;
}

}  // namespace

protocol::KeyTable StoredKeyTable(DeviceContext& context, std::int32_t profile) {
  protocol::KeyTable table = protocol::DefaultKeyTable(context.state.current_device_type());
  std::vector<KeyAssignment> rows;
  context.store.ReadAssignments(profile, rows);
  std::vector<Macro> macros;
  context.store.ReadAllMacros(macros);
  // Rows are applied in read order, so a later row of a button overrides an earlier one.
  for (const KeyAssignment& row : rows) protocol::ApplyKeyFunction(FunctionOf(row, macros), table);
  return table;
}

std::optional<std::size_t> DeviceEventCount(DeviceContext& context, std::int32_t macro_id) {
  Macro macro;
  // nullopt only when the macro does not exist; otherwise the count of events its records build,
  // possibly 0.
  if (!context.store.ReadMacro(macro_id, macro)) return std::nullopt;
  std::vector<MacroRecord> rows;
  context.store.ReadRecords(macro_id, rows);
  return BuildDeviceEvents(rows).size();
}

bool SendMacro(DeviceContext& context, std::int32_t key_code, std::int32_t macro_id) {
  // The key code must index the key table, since it becomes the block's byte.
  if (key_code < 0 || key_code >= static_cast<std::int32_t>(protocol::kKeyTableEntries))
    return false;
  Macro macro;
  if (!context.store.ReadMacro(macro_id, macro)) return false;
  std::vector<MacroRecord> rows;
  context.store.ReadRecords(macro_id, rows);
  const std::vector<protocol::MacroEvent> events = BuildDeviceEvents(rows);
  // A macro with no events counts as sent, and nothing is transmitted.
  if (events.empty()) return true;  // nothing the mouse could play
  // A macro with more events than kMaxDeviceEvents fails before anything is sent.
  if (events.size() > kMaxDeviceEvents) return false;
  const std::vector<std::uint8_t> block =
      protocol::BuildMacroBlock(static_cast<std::uint8_t>(key_code), events);
  const std::vector<protocol::Request> packets = protocol::BuildSetMacro(block);
  if (packets.empty()) return false;
  // Stops at the first packet without a valid answer, after earlier packets were already sent; no
  // failure handling runs here.
  for (protocol::Request packet : packets)
    if (!context.devices.Transact(packet.bytes, packet.length)) return false;
  return true;
}

bool SendKeyFunctions(DeviceContext& context, std::int32_t profile) {
  std::vector<KeyAssignment> rows;
  context.store.ReadAssignments(profile, rows);
  // A later row of a button overrides an earlier one, in the table and here.
  std::vector<std::pair<std::int32_t, std::int32_t>> macro_buttons;  // key code, macro id
  for (const KeyAssignment& row : rows) {
    // Erasing before adding: rows (3, macro 7) then (3, a mouse function) leave no macro for
    // button 3, and (3, macro 7) then (3, macro 9) send only macro 9.
    std::erase_if(macro_buttons, [&row](const auto& b) { return b.first == row.key_code; });
    if (row.macro_type == protocol::kMacroPlay) macro_buttons.emplace_back(row.key_code, row.macro_value);
  }
  std::vector<Macro> macros;
  context.store.ReadAllMacros(macros);
  bool macros_sent = true;
  std::int32_t failed_key = -1;
  for (const auto& [key_code, macro_id] : macro_buttons) {
    // A missing macro is skipped and not counted as a failure.
    if (FindMacro(macros, macro_id) == nullptr) continue;  // the button keeps its entry
    if (!SendMacro(context, key_code, macro_id)) {
      macros_sent = false;
      if (failed_key < 0) failed_key = key_code;
    }
  }
  // The pending state holds the first failing key code, or -1 when every macro was sent.
  if (macros_sent)
    context.state.SetPendingMacro(false, -1);
  else
    context.state.SetPendingMacro(true, failed_key);

  // The key table is sent even when a macro failed; the result is then false even if the table was
  // accepted.
  protocol::Request report = protocol::BuildSetKeyTable(StoredKeyTable(context, profile));
  if (!context.devices.Transact(report.bytes, report.length)) {
    HandleCommandFailure(context);
    return false;
  }
  return macros_sent;
}

}  // namespace qv::macros
