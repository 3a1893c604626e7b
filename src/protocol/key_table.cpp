/*
 * Turns stored key assignments into the three-byte entries of the key function table.
 * DefaultKeyTable gives the starting table; EncodeKeyFunction switches on the assignment's kind
 * and hands the int values to one helper per kind, which builds a whole entry, while kind 6 edits
 * bytes in place. ApplyKeyFunction checks the key code and then encodes straight into that table
 * slot. Every int that becomes a byte is cut to its low 8 bits, so out-of-range values are sent
 * truncated.
 */
#include "protocol/key_table.h"

#include <algorithm>

namespace qv::protocol {
namespace {

// Keeps only the low 8 bits: 300 becomes 0x2C and -1 becomes 0xFF.
std::uint8_t Low(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

KeyEntry Entry(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) { return {b0, b1, b2}; }

// A consumer-control usage, low byte first.
KeyEntry Consumer(std::uint16_t usage) {
  // Example: usage 0x0183 gives the entry 80 83 01.
  return Entry(0x80, static_cast<std::uint8_t>(usage & 0xFF), static_cast<std::uint8_t>(usage >> 8));
}

// Any value not listed, including 0, falls back to 10 00 00.
KeyEntry Mouse(int value) {
  switch (value) {
    case 1: return Entry(0x10, 0x01, 0x00);
    case 2: return Entry(0x10, 0x04, 0x00);
    case 3: return Entry(0x10, 0x02, 0x00);
    case 4: return Entry(0x30, 0x32, 0x03);  // fire: interval 50, count 3
    case 5: return Entry(0x10, 0x10, 0x00);
    case 6: return Entry(0x10, 0x08, 0x00);
    case 7: return Entry(0x20, 0x01, 0x00);
    case 8: return Entry(0x20, 0xFF, 0x00);
    case 9: return Entry(0x10, 0x00, 0xF5);
    case 10: return Entry(0x10, 0x00, 0xF6);
    default: return Entry(0x10, 0x00, 0x00);
  }
}

KeyEntry Combination(int usage, int modifiers) {
  std::uint8_t mods = Low(modifiers);
  std::uint8_t key = Low(usage);
  // A modifier chosen as the key itself travels as its modifier bit.
  if (usage >= 224 && usage <= 231) {
    // Example: usage 225 with modifiers 0x01 sets bit 1, giving mods 0x03 and key 0, so the entry
    // is 70 03 00.
    mods = static_cast<std::uint8_t>(mods | (1u << (usage - 224)));
    key = 0x00;
  }
  return Entry(0x70, mods, key);
}

KeyEntry Media(int value) {
  static constexpr std::uint16_t kUsages[] = {0x0183, 0x00CD, 0x00B7, 0x00B6,
                                              0x00B5, 0x00E9, 0x00EA, 0x00E2};
  // Values outside 1 to 8 give a kind-0x80 entry with both value bytes zero.
  if (value >= 1 && value <= 8) return Consumer(kUsages[value - 1]);
  return Entry(0x80, 0x00, 0x00);
}

KeyEntry Dpi(int value) {
  switch (value) {
    case 1: return Entry(0x40, 0x02, 0x00);
    case 2: return Entry(0x40, 0x03, 0x00);
    case 3: return Entry(0x40, 0x01, 0x00);
    default: return Entry(0x40, 0x00, 0x00);
  }
}

KeyEntry Shortcut(int value) {
  static constexpr std::uint16_t kUsages[] = {0x006F, 0x0070, 0x0192, 0x0194, 0x0223, 0x018A};
  // Values 1 to 6 come from the table; 7 to 11 are fixed entries of the same 0x70 kind that
  // Combination writes; anything else is 80 00 00.
  if (value >= 1 && value <= 6) return Consumer(kUsages[value - 1]);
  switch (value) {
    case 7: return Entry(0x70, 0x08, 0x07);
    case 8: return Entry(0x70, 0x08, 0x2B);
    case 9: return Entry(0x70, 0x01, 0x06);
    case 10: return Entry(0x70, 0x01, 0x19);
    case 11: return Entry(0x70, 0x01, 0x1B);
    default: return Entry(0x80, 0x00, 0x00);
  }
}

KeyEntry Macro(const KeyFunction& f) {
  std::uint8_t b1 = Low(f.key_code);
  std::uint8_t b2 = 0x00;
  // Each flag is ORed over the key code's low byte. Modes 1 to 3 leave b2 zero; any other mode
  // plays by count, and a count below 1 leaves the bare key code with b2 zero.
  if (f.play_mode == 1 || f.play_mode == 3) {
    b1 = static_cast<std::uint8_t>(b1 | 0x10);
  } else if (f.play_mode == 2) {
    b1 = static_cast<std::uint8_t>(b1 | 0x40);
  } else if (f.play_count >= 1) {
    // The count has one byte; larger counts play as often as it can say rather than
    // wrapping to a small or zero count.
    b1 = static_cast<std::uint8_t>(b1 | 0x20);
    // Example: count 300 gives b1 = key code | 0x20 and b2 = 255.
    b2 = static_cast<std::uint8_t>(std::min(f.play_count, 255));
  }
  return Entry(0x90, b1, b2);
}

}  // namespace

KeyTable DefaultKeyTable(std::int32_t device_type) {
  KeyTable table{};
  table[0] = Entry(0x10, 0x01, 0x00);
  table[1] = Entry(0x10, 0x02, 0x00);
  table[2] = Entry(0x10, 0x04, 0x00);
  table[3] = Entry(0x10, 0x08, 0x00);
  table[4] = Entry(0x10, 0x10, 0x00);
  if (device_type == 111) {
    table[5] = Entry(0x60, 0x03, 0x00);
    table[6] = Entry(0x40, 0x01, 0x00);
  } else if (device_type == 117 || device_type == 120) {
    table[5] = Entry(0x40, 0x01, 0x00);
    table[6] = Entry(0x60, 0x04, 0x00);
  } else {
    table[5] = Entry(0x40, 0x01, 0x00);
  }
  return table;
}

bool EncodeKeyFunction(const KeyFunction& function, KeyEntry& entry) {
  switch (function.kind) {
    case kMouseFunction: entry = Mouse(function.value); return true;
    case kKeyCombination: entry = Combination(function.value, function.value2); return true;
    case kMediaKey: entry = Media(function.value); return true;
    case kMacroPlay:
      if (!function.macro_found) return false;
      entry = Macro(function);
      return true;
    case kDpiFunction: entry = Dpi(function.value); return true;
    case kModeFunction:
      // Only the kind byte and, for the two known values, b1 are written.
      entry[0] = 0x60;
      if (function.value == 1) entry[1] = 0x04;
      if (function.value == 2) entry[1] = 0x01;
      return true;
    // Interval and count are each cut to one byte: an interval of 300 is sent as 0x2C.
    case kFireKey: entry = Entry(0x30, Low(function.value), Low(function.value2)); return true;
    case kSystemShortcut: entry = Shortcut(function.value); return true;
    case kDisabled: entry = Entry(0x60, 0x00, 0x00); return true;
    default: return false;
  }
}

bool ApplyKeyFunction(const KeyFunction& function, KeyTable& table) {
  // The negative test runs first, so the cast to size_t only ever sees values from 0 up.
  if (function.key_code < 0 || static_cast<std::size_t>(function.key_code) >= table.size())
    return false;
  return EncodeKeyFunction(function, table[static_cast<std::size_t>(function.key_code)]);
}

}  // namespace qv::protocol
