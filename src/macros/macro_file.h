#pragma once
// Macro files: one macro ("macroinfo" layout) or every macro ("macro_item" layout) as XML,
// every value an attribute. Export writes what the store holds; import never changes an
// existing macro, it creates new ones.
//
// A file comes from anywhere, so import trusts nothing in it: the whole file is read and
// checked before anything is stored, values are brought into the ranges the pages keep
// (play mode 0 to 2, play count by the model, delay mode 0 to 2, fixed delay 1 to 10000,
// event delays 1 to 65535), events of an unknown type, keys without a usage and mouse buttons
// the mouse does not have are skipped, events are ordered by their index (stably, then
// renumbered) and capped, and the text of every event is rebuilt from its type and code (a
// file cannot show "↓ A" for an event that presses another key). Each macro is stored with
// its events in one step.

#include <cstdint>
#include <string>
#include <vector>

#include "macros/macro_model.h"
#include "store/store_records.h"

namespace qv {
class ConfigStore;
}

namespace qv::macros {

enum class MacroFileLayout {
  kSingle,  // <macro><macroinfo/><macroitems><item/>…</macroitems></macro>
  kAll,     // <macro><macro_item><record_item><item/>…</record_item></macro_item>…</macro>
};

// Most rows a macro keeps (the macro page's limit too).
inline constexpr std::size_t kMaxRecords = 200;
inline constexpr int kMaxFixedDelay = 10000;
inline constexpr int kMaxEventDelay = 65535;

// The highest play count of a model: 999 for device types up to 200, 255 above.
int MaxPlayTimes(std::int32_t device_type);

// The path with ".xml" added when its file name does not end in it (any case).
std::string WithXmlExtension(const std::string& path);

struct FileResult {
  bool ok = false;
  std::string path;   // the file written or read (with the added extension)
  std::string error;  // a sentence for the user when !ok
};

// The selected macro in the single layout; `shown_name` is its name as the macro list shows
// it. The extension is added when missing; the file is replaced as a whole.
FileResult ExportMacro(ConfigStore& store, std::int32_t macro_id, const std::string& shown_name,
                       const std::string& path);
// Every macro of the store in the second layout.
FileResult ExportAllMacros(ConfigStore& store, const std::string& path);

// What a file holds, read and checked, before anything is stored.
struct FileMacro {
  Macro macro;                      // macro_id 0
  std::vector<MacroRecord> events;  // record_index 0, 1, …; texts rebuilt
};
struct ReadResult {
  bool ok = false;
  std::string error;
  std::vector<FileMacro> macros;
  int skipped_events = 0;   // unknown types, keys without a usage, unknown buttons, over the cap
  int adjusted_values = 0;  // values brought into their range
};
struct ImportRules {
  std::int32_t device_type = 0;  // the play count's range
  KeyNamer key_name;             // texts of key events; null: US names
  std::string default_name;      // for a macro without a name; "Macro" when empty
};
ReadResult ReadMacroFile(const std::string& path, MacroFileLayout layout, const ImportRules& rules);
// The same from text in memory (the fuzzer and the tests).
ReadResult ReadMacroText(const std::string& text, MacroFileLayout layout,
                         const ImportRules& rules);

struct ImportResult {
  bool ok = false;  // the file was read and every macro in it was stored
  std::string error;
  std::vector<std::int32_t> created;  // ids of the new macros, in file order
  int failed_macros = 0;              // macros the store refused (nothing of them kept)
  int skipped_events = 0;
  int adjusted_values = 0;
};
ImportResult ImportMacros(ConfigStore& store, const std::string& path, MacroFileLayout layout,
                          const ImportRules& rules);

}  // namespace qv::macros
