/*
 * Checks the two int32 text readers against tables of inputs and expected results. The decimal
 * reader skips leading whitespace, takes one sign, stops at the first non-digit and clamps to the
 * int32 limits. The hex reader takes an optional 0x or 0X prefix and stops at the first non-hex
 * character.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qv {
namespace {

// One table row: the input bytes and the int32 the parser must return for them.
struct Case {
  std::string text;
  std::int32_t expected;
};

// Clamping bounds: out-of-range decimal input such as "2147483648" must give kMax, and
// "-99999999999999999999" must give kMin, rather than wrap.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(NumberText, DecimalReadsLikeStrtol) {
  const Case cases[] = {
      {"", 0},          {"abc", 0},        {"42", 42},         {"  \t\n42", 42},
      {"+5", 5},        {"-7", -7},        {"12abc", 12},      {"--3", 0},
      {"- 3", 0},       {"1033 ", 1033},   {"0x10", 0},        {"2147483647", kMax},
      {"2147483648", kMax}, {"99999999999999999999999", kMax}, {"-2147483648", kMin},
      {"-99999999999999999999", kMin}, {std::string("5\0" "7", 3), 5},
  };
  // The text streamed after the check names the failing row. The embedded-NUL row is built with an
  // explicit length of 3, so the parser sees the bytes after the NUL and must still stop at 5.
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalInt32(c.text), c.expected) << '"' << c.text << '"';
}

TEST(NumberText, HexTakesOptionalPrefixAndStopsAtFirstNonDigit) {
  const Case cases[] = {
      {"1209", 0x1209}, {"0x1209", 0x1209}, {"0X0a5b", 0x0A5B}, {"0A5B", 0x0A5B},
      {"0a5bxyz", 0x0A5B}, {" 1209", 0x1209}, {"zz", 0}, {"", 0},
      {"0x", 0}, {"0xg", 0}, {"-1", -1}, {"7fffffff", kMax}, {"FFFFFFFFFF", kMax},
      {"12 34", 0x12},
  };
  // In the hex table "-1" reads as -1 and "FFFFFFFFFF" clamps to kMax. "0x" or "0xg", with no
  // digit after the prefix, gives 0.
  for (const Case& c : cases) EXPECT_EQ(ParseHexInt32(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace qv
