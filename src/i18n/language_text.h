#pragma once
// Texts by numeric id from the language file of the current language:
// <program folder>/language/<language id>.lan, section "LAN", key = the id in decimal.
// A missing file, section or key gives an empty text; there is no fallback language. Texts are
// cut to 259 characters (code points).
//
// Lookups are made from the UI thread and the device worker. The parsed file is kept between
// lookups, but only while the file's identity, size and modification time are unchanged, so an
// edited or deleted file is seen by the very next lookup.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

constexpr std::size_t kMaxTextLength = 259;

// "<program folder>language/<id>.lan"
std::string LanguageFilePath(const std::string& program_folder, std::int32_t language_id);

// Uses the program folder and current language of AppContext::Get().
std::string LookupText(int id);
// For an explicit folder and language (tests, the settings page previewing a language).
std::string LookupText(int id, const std::string& program_folder, std::int32_t language_id);
// Directly from a language file.
std::string LookupTextInFile(const std::string& path, int id);

}  // namespace qv
