/*
 * Keeps buttons in step with macro edits: the rename passes the macro-play function kind to the
 * store, and the profile check scans that profile's stored assignment rows.
 */
#include "macros/macro_edits.h"

#include <vector>

#include "keys/key_functions.h"
#include "store/config_store.h"

namespace qv::macros {
namespace {

constexpr auto kPlayKind = static_cast<std::int32_t>(keys::FunctionKind::kMacroPlay);

}  // namespace

bool RenameMacroEverywhere(ConfigStore& store, std::int32_t macro_id, const std::string& name) {
  return store.RenameMacroAndAssignments(macro_id, name, kPlayKind);
}

bool ProfilePlaysMacro(ConfigStore& store, std::int32_t profile, std::int32_t macro_id) {
  std::vector<KeyAssignment> rows;
  store.ReadAssignments(profile, rows);
  // Only a macro-play row whose value is this id counts.
  for (const KeyAssignment& row : rows)
    if (row.macro_type == kPlayKind && row.macro_value == macro_id) return true;
  return false;
}

}  // namespace qv::macros
