#pragma once
// Profile files: the button functions, light settings, DPI stages and performance options of
// one profile as XML, every value an attribute. Import goes into an existing profile.
//
// A file comes from anywhere, so import trusts nothing in it. Every value is checked with the
// rules the pages and quorvexctl use (the primary-button lock and the function ranges, the
// light ranges, the DPI scale of the sensor and the stage count of the model, the report
// rates of the model, the option ranges); an item that fails is skipped and counted, never
// stored. A macro button keeps its macro only when a macro with that id and name exists on
// this computer (ids are the writing computer's); otherwise it does its factory function.
// The whole import is one step: a file that fails half-way changes nothing.

#include <cstdint>
#include <string>

#include "core/device_context.h"

namespace qv::exchange {

struct ExportResult {
  bool ok = false;
  std::string error;  // a sentence for the user when !ok
};

// Writes `profile`'s own values (buttons, light, DPI, options), under `display_name`, to
// `path` (replaced as a whole; no extension is added).
ExportResult ExportProfile(DeviceContext& context, std::int32_t profile,
                           const std::string& display_name, const std::string& path);

struct ImportResult {
  bool ok = false;
  std::string error;          // when !ok: why nothing was changed
  int skipped = 0;            // items with a value the rules refuse
  int macros_dropped = 0;     // macro buttons whose macro is not on this computer
  std::string new_name;       // the profile's name afterwards (empty: not renamed)
};

// The profile's name from the file's name: without the folder and without ".xml" (any case)
// when present; empty when nothing usable is left.
std::string ProfileNameFromPath(const std::string& path);

// Reads the file into `profile`: renames it after the file, replaces its button functions,
// and stores the light, DPI and option values the file carries. The caller queues the
// profile switch task so the pages and the mouse follow.
ImportResult ImportProfile(DeviceContext& context, std::int32_t profile, const std::string& path);

}  // namespace qv::exchange
