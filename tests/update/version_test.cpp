/*
 * Pins the version helpers with tables of cases. VersionCompare gives 1 when latest is newer, 0
 * when equal and -1 when older. ParseVersionAnswer returns a trimmed single token no longer than
 * the given maximum, or nothing. FirmwareCompare reads release numbers as hexadecimal and gives
 * nullopt for malformed input.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace qv::update {
namespace {

struct CompareCase {
  const char* current;
  const char* latest;
  int expected;
};

// Missing trailing parts count as 0, so "1.0" equals "1.0.0" while "1.0" against "1.0.3" is -1.
// Leading zeros do not matter ("003" is 3), and digit runs longer than any integer still compare
// correctly.
TEST(VersionCompare, PartByPartAsNumbers) {
  const CompareCase cases[] = {
      {"1.0.3", "1.0.10", 1},  // 10 > 3, not "1" < "3"
      {"1.0.3", "1.0.3", 0},
      {"1.0.3", "1.0", -1},  // fewer parts: an older offer, not a downgrade shown as new
      {"1.1", "1.0.9", -1},
      {"1.0", "1.0.0", 0},
      {"1.0", "1.0.1", 1},
      {"2", "10", 1},
      {"1.2b", "1.2", 0},  // non-digits end a part's number
      {"1.x", "1.0", 0},   // no digits count 0
      {"1.0.3", "1.0.003", 0},
      {"1.99999999999999999999999", "1.100000000000000000000000", 1},  // no overflow
      {"", "1", 1},
  };
  for (const CompareCase& c : cases)
    EXPECT_EQ(VersionCompare(c.current, c.latest), c.expected) << c.current << " vs " << c.latest;
}

// max caps the length after trimming. Markup, slashes, dot segments and inner spaces all make the
// body no answer.
TEST(VersionAnswer, TrimmedPlainVersionsOnly) {
  struct Case {
    const char* body;
    std::size_t max;
    const char* expected;  // nullptr: no answer
  };
  const Case cases[] = {
      {"1.0.4", 10, "1.0.4"},
      {"1.0.4\r\n", 10, "1.0.4"},
      {"  1.0.4 ", 10, "1.0.4"},
      {"1234567890", 10, "1234567890"},
      {"12345678901", 10, nullptr},  // 11 characters
      {"123456789", 9, "123456789"},
      {"1234567890", 9, nullptr},
      {"", 10, nullptr},
      {" \n", 10, nullptr},
      {"<html>", 10, nullptr},
      {"../../x", 10, nullptr},
      {"1.0/..", 10, nullptr},
      {"1.0 4", 10, nullptr},
      {"V105a", 10, "V105a"},
  };
  for (const Case& c : cases) {
    const auto got = ParseVersionAnswer(c.body, c.max);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << '"' << c.body << '"';
    } else {
      ASSERT_TRUE(got.has_value()) << '"' << c.body << '"';
      EXPECT_EQ(*got, c.expected);
    }
  }
  // An embedded NUL is part of the body, not its end.
  EXPECT_FALSE(ParseVersionAnswer(std::string_view("1.0\0x", 5), 10).has_value());
}

// "10A" is 266 and "109" is 265, so the offer is older and the result is -1. A dotted form, an
// empty current and a five-digit "10600" give no comparison at all.
TEST(FirmwareVersion, HexadecimalReleaseNumbersAndTheirLabel) {
  EXPECT_EQ(FirmwareCompare("105", "106"), 1);
  EXPECT_EQ(FirmwareCompare("10A", "109"), -1);  // hexadecimal, not decimal
  EXPECT_EQ(FirmwareCompare("105", "105"), 0);
  EXPECT_EQ(FirmwareCompare("105", "1.0.6"), std::nullopt);
  EXPECT_EQ(FirmwareCompare("", "106"), std::nullopt);
  EXPECT_EQ(FirmwareCompare("105", "10600"), std::nullopt);
  EXPECT_EQ(FirmwareVersionLabel("105"), "V1.05");
  EXPECT_EQ(FirmwareVersionLabel("7"), "V7.7");
  EXPECT_EQ(FirmwareVersionLabel(""), "");
}

}  // namespace
}  // namespace qv::update
