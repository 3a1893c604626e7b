#pragma once
// Profile names: the generated names of new profiles, how a stored name is shown, and which
// names a user may give.
//
// New profiles are stored as "<word> <n>" with the word "Profile" of the language current at
// creation ("Profile 1", "配置 1", "Konfiguration 1" ...). A stored name that begins with one
// of those words is shown with the word of the current language instead, so generated names
// follow a language change while names the user typed are shown exactly as typed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Language text of the word "Profile".
constexpr int kProfileWordTextId = 61;

// The word "Profile" in every language the program has shipped, in the order they are
// compared (the first match counts).
inline constexpr std::array<std::string_view, 12> kProfileWords = {
    "Profile",        "配置", "لتكوين",       "Konfiguration", "Configuración", "Configuration",
    "Configurazione", "構成", "Конфигурация", "Конфігурація",  "Cấu hình",      "Configuração",
};

// Longest name a user may give a profile, in characters (code points).
constexpr std::size_t kMaxProfileNameLength = 64;

// "<word> <number>": the name given to a new profile.
std::string GeneratedProfileName(std::string_view word, std::int32_t number);

// The name as shown: a stored name beginning with one of kProfileWords has that word replaced
// by `word` (the current language's text 61); any other name is returned unchanged. The rest
// of the name keeps its own leading space; a space is put in only when the rest has none, so
// "Profile 3" shows as "<word> 3" and never with a doubled space. An empty `word` (language
// file without the text) leaves every name unchanged.
std::string ProfileDisplayName(std::string_view stored, std::string_view word);
// The same with text 61 of the current language.
std::string ProfileDisplayName(std::string_view stored);

enum class ProfileNameCheck {
  kOk,
  kEmpty,    // nothing, or nothing but white space
  kTooLong,  // more than kMaxProfileNameLength characters
  kBadText,  // not UTF-8, or holds control characters (line breaks, tabs ...)
};

// Whether `name` may be stored as a profile name. Names are stored exactly as given: no
// trimming, no normalisation.
ProfileNameCheck CheckProfileName(std::string_view name);

// English explanation of a check result, for the command line.
std::string_view DescribeProfileNameCheck(ProfileNameCheck check);

}  // namespace qv
