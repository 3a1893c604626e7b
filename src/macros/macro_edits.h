#pragma once
// Changes of a stored macro that reach beyond its own rows: the name the buttons playing it
// show, and whether the mouse must be sent a new version.

#include <cstdint>
#include <string>

namespace qv {
class ConfigStore;
}

namespace qv::macros {

// Renames the macro and gives every button that plays it, in every profile, the new name as
// its description (a profile switch must not bring the old name back). False when the macro
// row could not be renamed.
bool RenameMacroEverywhere(ConfigStore& store, std::int32_t macro_id, const std::string& name);

// Whether a button of the profile plays the macro (the mouse holds a copy of it).
bool ProfilePlaysMacro(ConfigStore& store, std::int32_t profile, std::int32_t macro_id);

}  // namespace qv::macros
