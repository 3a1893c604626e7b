#pragma once
// The key function table (command 0x09): three bytes per button, indexed by key code.
// The caller starts from DefaultKeyTable and applies the stored assignments in the order it
// read them, then sends BuildSetKeyTable (commands.h).

#include <cstdint>

#include "protocol/commands.h"

namespace qv::protocol {

// Function kinds of a stored assignment (`macro_type`).
inline constexpr int kMouseFunction = 1;
inline constexpr int kKeyCombination = 2;
inline constexpr int kMediaKey = 3;
inline constexpr int kMacroPlay = 4;
inline constexpr int kDpiFunction = 5;
inline constexpr int kModeFunction = 6;
inline constexpr int kFireKey = 7;
inline constexpr int kSystemShortcut = 8;
inline constexpr int kDisabled = 9;

// One stored assignment, as plain values.
struct KeyFunction {
  int key_code = 0;
  int kind = 0;    // `macro_type`
  int value = 0;   // `macro_value`: sub-function, HID usage, interval or macro id
  int value2 = 0;  // `macro_value2`: modifier bits or fire count
  // Kind 4 only: whether the macro it plays is stored, and its play mode and count.
  bool macro_found = false;
  int play_mode = 0;
  int play_count = 0;
};

// Buttons 0 to 4 are the five mouse buttons; buttons 5 and 6 depend on the model (device type
// 111, 117/120, others); every further entry is 00 00 00.
KeyTable DefaultKeyTable(std::int32_t device_type);

// Writes the entry of one assignment over `entry`. Some kinds keep bytes of the entry they
// replace (kind 6 with an unlisted value, a macro that is not stored, an unknown kind), so
// the entry passed in is the one that was there. False when the assignment leaves the entry
// as it was: a macro that is not stored, or an unknown kind.
bool EncodeKeyFunction(const KeyFunction& function, KeyEntry& entry);

// Applies one assignment at its key code. A key code outside 0 to 20 has no place in the
// table and is ignored (false).
bool ApplyKeyFunction(const KeyFunction& function, KeyTable& table);

}  // namespace qv::protocol
