#pragma once
// Version texts as the update server sends them and as the program compares them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv::update {

inline constexpr std::size_t kSoftwareVersionMax = 10;
inline constexpr std::size_t kFirmwareVersionMax = 9;

// A server's version answer: surrounding white space trimmed, then 1 to `max_length`
// characters of [0-9A-Za-z.] (the text ends up in a file name); anything else is no answer.
std::optional<std::string> ParseVersionAnswer(std::string_view body, std::size_t max_length);

// 1 when `latest` is newer than `current`, -1 when older, 0 when equal. Dotted parts compare
// as decimal numbers (non-digits end a part's number, no digits count 0) one by one; a part
// that one side lacks counts 0, so 1.0 equals 1.0.0 and 1.1 is newer than 1.0.9.
int VersionCompare(std::string_view current, std::string_view latest);

// Firmware versions are release numbers written in hexadecimal ("105" for 0x0105); both sides
// must be 1 to 4 hexadecimal digits, else nullopt (nothing can be said).
std::optional<int> FirmwareCompare(std::string_view current, std::string_view latest);
std::optional<unsigned> ParseFirmwareVersion(std::string_view text);

// "V1.05" for "105": the first character and the last two.
std::string FirmwareVersionLabel(std::string_view version);

}  // namespace qv::update
