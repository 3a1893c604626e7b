#pragma once
// Numbers kept as text: settings values, catalogue attributes. Both conversions behave like the
// C library's strtol on a 32-bit long: leading whitespace and a sign are accepted, the digits end
// at the first other character, text without digits gives 0 and out-of-range values are clamped.

#include <cstdint>
#include <string_view>

namespace qv {

std::int32_t ParseDecimalInt32(std::string_view text);

// Base 16 with an optional "0x" or "0X" after the sign.
std::int32_t ParseHexInt32(std::string_view text);

}  // namespace qv
