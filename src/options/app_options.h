#pragma once
// The application's own options: start with the desktop session (and start minimised), what
// closing the main window does, the interface language, and the maker's web links. The values
// live in the settings file (exit_mode, autorun_minimize, LCID); starting with the session is
// an XDG autostart entry. No toolkit here: the settings page and quorvexctl share it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_context.h"
#include "platform/folders.h"

namespace qv::options {

// ---- settings values ----------------------------------------------------------------------

inline constexpr std::string_view kExitMode = "exit_mode";
inline constexpr std::string_view kAutorunMinimize = "autorun_minimize";
inline constexpr std::string_view kLanguage = "LCID";
// The switch the autostart entry passes.
inline constexpr std::string_view kAutorunSwitch = "-autorun";

enum class CloseMode { kExit = 0, kHideToTray = 1 };

// exit_mode 1 hides to the tray; anything else (missing included) exits.
CloseMode StoredCloseMode(const AppContext& context);
bool StoreCloseMode(const AppContext& context, CloseMode mode);
// What closing does here: hiding needs a tray to bring the window back, so without one the
// window exits whatever is stored.
CloseMode EffectiveCloseMode(CloseMode stored, bool tray_available);

bool StoredStartMinimized(const AppContext& context);
bool StoreStartMinimized(const AppContext& context, bool on);

// Whether a start with these arguments shows no window: "-hide" anywhere, or the autorun switch
// as an argument of its own while the start-minimised option is on.
bool StartsHidden(const std::vector<std::string>& arguments, bool start_minimized);

// ---- languages ----------------------------------------------------------------------------

struct LanguageChoice {
  std::int32_t id;
  const char* name;  // in its own language
};
// Every language the program knows, in the order the language box lists them.
const std::vector<LanguageChoice>& KnownLanguages();
// Those of `supported` (config.xml's list), in the order above.
std::vector<LanguageChoice> OfferedLanguages(const std::vector<std::int32_t>& supported);
// The id of a language given by its id in decimal or its name (English names and the known
// names, ignoring ASCII case: "1031", "German", "Deutsch", "de"); 0 when none.
std::int32_t ParseLanguage(std::string_view text);
// Makes `id` the current language and stores it. False, nothing changed, when config.xml does
// not offer it; true also when the value could not be stored (`stored` says so).
bool SelectLanguage(AppContext& context, std::int32_t id, bool* stored = nullptr);

// ---- start with the session ---------------------------------------------------------------

// $XDG_CONFIG_HOME/autostart/<folder name>.desktop
std::string AutostartPath(const Environment& env, std::string_view application_name);

// One argument of an Exec line, always quoted: the reserved characters of the quoted form
// escaped, '%' doubled and backslashes escaped once more for the value's own escape rules.
// Empty for a text with a line break, NUL or other control character, which no Exec line can
// carry.
std::string QuoteExecArgument(std::string_view argument);

// The whole entry; empty when the path cannot be written into an Exec line.
std::string AutostartEntry(std::string_view executable, std::string_view application_name);

enum class AutostartState {
  kOff,      // nothing at the path
  kOurs,     // a regular file this program wrote (it carries our mark)
  kForeign,  // something else: another program's file, a symlink, a folder
};
AutostartState InspectAutostart(const std::string& path);

// Writes the entry (temporary file in the same folder, then rename), creating the folder.
// Refuses, with `error` set, to replace something that is not ours.
bool EnableAutostart(const std::string& path, std::string_view executable,
                     std::string_view application_name, std::string* error = nullptr);
// Removes the entry when it is ours; nothing there is success. Something not ours is left
// alone and refused.
bool DisableAutostart(const std::string& path, std::string* error = nullptr);

// ---- links --------------------------------------------------------------------------------

// An http or https address with a host and nothing a command line could misread (no spaces,
// no control characters).
bool IsWebAddress(std::string_view url);
// Opens a web address with xdg-open, started without a shell. False, nothing started, for any
// other address or when xdg-open cannot be started.
bool OpenWebAddress(const std::string& url);

}  // namespace qv::options
