/*
 * Checks the button table: a default table per device type, the request that carries it, and how a
 * button function becomes a three-byte entry. EncodeKeyFunction turns one KeyFunction into a
 * KeyEntry and ApplyKeyFunction stores that entry at the function's key code. BuildSetKeyTable
 * then packs entries 0 to 8 into the 27 data bytes of one short report. Some functions keep bytes
 * already in the entry, so what the table held before can change the result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/key_table.h"

namespace qv::protocol {
namespace {

// Returns data bytes 5 to 31, room for nine entries of three bytes each.
std::vector<std::uint8_t> Data(const Request& r) {
  return {r.bytes.begin() + 5, r.bytes.begin() + 32};
}

TEST(KeyTable, DefaultTableByDeviceType) {
  // Buttons 5 and 6 depend on the model; the rest is the same for all.
  struct Case {
    std::int32_t type;
    KeyEntry five, six;
  };
  // Types 117 and 120 share one layout, type 111 uses other pairs at entries 5 and 6, and type 101
  // leaves entry 6 zero.
  const Case cases[] = {{111, {0x60, 0x03, 0x00}, {0x40, 0x01, 0x00}},
                        {117, {0x40, 0x01, 0x00}, {0x60, 0x04, 0x00}},
                        {120, {0x40, 0x01, 0x00}, {0x60, 0x04, 0x00}},
                        {101, {0x40, 0x01, 0x00}, {0x00, 0x00, 0x00}}};
  for (const Case& c : cases) {
    const KeyTable t = DefaultKeyTable(c.type);
    EXPECT_EQ(t[0], (KeyEntry{0x10, 0x01, 0x00})) << c.type;
    EXPECT_EQ(t[4], (KeyEntry{0x10, 0x10, 0x00})) << c.type;
    EXPECT_EQ(t[5], c.five) << c.type;
    EXPECT_EQ(t[6], c.six) << c.type;
    // Every entry from 7 to the end of the table stays zero.
    for (std::size_t k = 7; k < t.size(); ++k) EXPECT_EQ(t[k], (KeyEntry{})) << k;
  }
}

TEST(KeyTable, ReportOfTheDefaultTableForType111) {
  const Request r = BuildSetKeyTable(DefaultKeyTable(111));
  // Seven entries fill 21 bytes, and the six data bytes left up to 27 are zero.
  std::vector<std::uint8_t> expected = {0x10, 0x01, 0x00, 0x10, 0x02, 0x00, 0x10, 0x04, 0x00,
                                        0x10, 0x08, 0x00, 0x10, 0x10, 0x00, 0x60, 0x03, 0x00,
                                        0x40, 0x01, 0x00};
  expected.resize(27, 0x00);
  EXPECT_EQ(Data(r), expected);
  EXPECT_EQ(r.length, kShortReport);
}

TEST(KeyTable, OnlyKeyCodesZeroToEightFitTheReport) {
  KeyTable t{};
  // Each entry carries its own index in its second byte, so the report shows which entries were
  // sent.
  for (std::size_t k = 0; k < t.size(); ++k) t[k] = {0x30, static_cast<std::uint8_t>(k), 0x01};
  const Request r = BuildSetKeyTable(t);
  // Entry 8 lands at bytes 29 to 31, the last ones before the checksum at byte 32.
  EXPECT_EQ(r.bytes[29], 0x30);  // key code 8
  EXPECT_EQ(r.bytes[30], 8);
  EXPECT_TRUE(HasValidChecksum(r.bytes));  // key code 9 did not land on the checksum
  // The entries beyond 8 do not spill past the checksum either.
  for (std::size_t i = 33; i < r.bytes.size(); ++i) EXPECT_EQ(r.bytes[i], 0) << i;
}

struct EncodeCase {
  const char* name;
  KeyFunction function;
  KeyEntry expected;
};

TEST(KeyFunction, EntryOfEachKind) {
  // F builds a function of the given kind for key code 2, and M builds a macro play on key code 5
  // whose macro is marked as found.
  auto F = [](int kind, int value, int value2 = 0) {
    KeyFunction f;
    f.key_code = 2;
    f.kind = kind;
    f.value = value;
    f.value2 = value2;
    return f;
  };
  auto M = [](int mode, int count) {
    KeyFunction f;
    f.key_code = 5;
    f.kind = kMacroPlay;
    f.macro_found = true;
    f.play_mode = mode;
    f.play_count = count;
    return f;
  };
  // For a key combination, a modifier key code such as 225 or 231 becomes a modifier bit (0x02 or
  // 0x80) OR-ed into value2, and the key byte becomes 0. So ctrl 0x01 plus 225 gives 0x03. For a
  // macro, the low nibble of byte 2 is key code 5 and the high nibble comes from the mode and
  // count: mode 0 with count 3 gives 0x25 and 3, count 0 gives 0x05 and 0, and 999 is clamped to
  // 0xFF. Modes 1 and 3 give 0x15 and mode 2 gives 0x45, all with the count dropped.
  const EncodeCase cases[] = {
      {"left", F(1, 1), {0x10, 0x01, 0x00}},
      {"right", F(1, 2), {0x10, 0x04, 0x00}},
      {"middle", F(1, 3), {0x10, 0x02, 0x00}},
      {"fire", F(1, 4), {0x30, 0x32, 0x03}},
      {"forward", F(1, 5), {0x10, 0x10, 0x00}},
      {"back", F(1, 6), {0x10, 0x08, 0x00}},
      {"wheel up", F(1, 7), {0x20, 0x01, 0x00}},
      {"wheel down", F(1, 8), {0x20, 0xFF, 0x00}},
      {"tilt left", F(1, 9), {0x10, 0x00, 0xF5}},
      {"tilt right", F(1, 10), {0x10, 0x00, 0xF6}},
      {"mouse unknown", F(1, 11), {0x10, 0x00, 0x00}},
      {"ctrl+a", F(2, 0x04, 0x01), {0x70, 0x01, 0x04}},
      {"left shift as key", F(2, 225, 0x00), {0x70, 0x02, 0x00}},
      {"ctrl + left shift", F(2, 225, 0x01), {0x70, 0x03, 0x00}},
      {"right gui as key", F(2, 231, 0x00), {0x70, 0x80, 0x00}},
      {"media 1", F(3, 1), {0x80, 0x83, 0x01}},
      {"media 8", F(3, 8), {0x80, 0xE2, 0x00}},
      {"media unknown", F(3, 9), {0x80, 0x00, 0x00}},
      {"dpi up", F(5, 1), {0x40, 0x02, 0x00}},
      {"dpi down", F(5, 2), {0x40, 0x03, 0x00}},
      {"dpi cycle", F(5, 3), {0x40, 0x01, 0x00}},
      {"dpi unknown", F(5, 0), {0x40, 0x00, 0x00}},
      {"fire key", F(7, 100, 5), {0x30, 100, 5}},
      {"shortcut 1", F(8, 1), {0x80, 0x6F, 0x00}},
      {"shortcut 5", F(8, 5), {0x80, 0x23, 0x02}},
      {"shortcut 7", F(8, 7), {0x70, 0x08, 0x07}},
      {"shortcut 11", F(8, 11), {0x70, 0x01, 0x1B}},
      {"shortcut unknown", F(8, 12), {0x80, 0x00, 0x00}},
      {"disabled", F(9, 0), {0x60, 0x00, 0x00}},
      {"macro count 3", M(0, 3), {0x90, 0x25, 0x03}},
      {"macro count 0", M(0, 0), {0x90, 0x05, 0x00}},
      {"macro count 999", M(0, 999), {0x90, 0x25, 0xFF}},
      {"macro loop 1", M(1, 3), {0x90, 0x15, 0x00}},
      {"macro loop 3", M(3, 1), {0x90, 0x15, 0x00}},
      {"macro loop 2", M(2, 1), {0x90, 0x45, 0x00}},
  };
  for (const EncodeCase& c : cases) {
    // The entry starts as AA BB CC, so any byte the encoder failed to write would show in the
    // result.
    KeyEntry entry{0xAA, 0xBB, 0xCC};
    EXPECT_TRUE(EncodeKeyFunction(c.function, entry)) << c.name;
    EXPECT_EQ(entry, c.expected) << c.name;
  }
}

TEST(KeyFunction, SomeAssignmentsKeepBytesOfTheEntryThere) {
  KeyFunction f;
  f.kind = kModeFunction;
  // A mode function sets the first byte to 0x60. Value 1 writes 0x04 into the second byte, value 2
  // writes 0x01 and keeps the third byte, and value 3 keeps both the second and third bytes.
  KeyEntry entry{0x40, 0x01, 0x00};
  f.value = 1;
  EncodeKeyFunction(f, entry);
  EXPECT_EQ(entry, (KeyEntry{0x60, 0x04, 0x00}));
  entry = {0x40, 0x07, 0x09};
  f.value = 2;
  EncodeKeyFunction(f, entry);
  EXPECT_EQ(entry, (KeyEntry{0x60, 0x01, 0x09}));
  entry = {0x40, 0x07, 0x09};
  f.value = 3;
  EncodeKeyFunction(f, entry);
  EXPECT_EQ(entry, (KeyEntry{0x60, 0x07, 0x09}));

  // A macro that is not stored, and an unknown kind, leave the entry as it was.
  for (int kind : {kMacroPlay, 0, 10}) {
    // With macro_found left at its default, kMacroPlay is refused just like kinds 0 and 10.
    f = KeyFunction{};
    f.kind = kind;
    entry = {0x10, 0x02, 0x00};
    EXPECT_FALSE(EncodeKeyFunction(f, entry)) << kind;
    EXPECT_EQ(entry, (KeyEntry{0x10, 0x02, 0x00})) << kind;
  }
}

TEST(KeyFunction, ApplyWritesAtTheKeyCodeAndIgnoresCodesOutsideTheTable) {
  KeyTable t = DefaultKeyTable(111);
  KeyFunction f;
  f.kind = kDisabled;
  f.key_code = 1;
  // On success it returns true and writes the encoded entry into t[1].
  EXPECT_TRUE(ApplyKeyFunction(f, t));
  EXPECT_EQ(t[1], (KeyEntry{0x60, 0x00, 0x00}));

  // A later row for the same key code overwrites the earlier one.
  f.kind = kKeyCombination;
  f.value = 0x04;
  f.value2 = 0x01;
  EXPECT_TRUE(ApplyKeyFunction(f, t));
  EXPECT_EQ(t[1], (KeyEntry{0x70, 0x01, 0x04}));

  const KeyTable before = t;
  // Key codes -1, 21 and 1000 are refused with false, and the whole table stays as it was.
  for (int code : {-1, 21, 1000}) {
    f.key_code = code;
    EXPECT_FALSE(ApplyKeyFunction(f, t)) << code;
  }
  EXPECT_EQ(t, before);
}

}  // namespace
}  // namespace qv::protocol
