#pragma once
// Macros: a named list of key, mouse-button and delay events with a play mode, kept for all
// profiles together. This file holds the rules on them that touch neither the store nor the
// mouse: the events the mouse receives for a macro, and the names shown for a stored name.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/commands.h"
#include "store/store_records.h"

namespace qv::macros {

// Record types of a macro's rows.
enum RecordType : std::int32_t {
  kDelay = 1,
  kKeyDown = 2,
  kKeyUp = 3,
  kButtonDown = 4,
  kButtonUp = 5,
  kOtherEvent6 = 6,  // kept, listed and saved, never sent
  kOtherEvent7 = 7,
};

// Play modes.
inline constexpr std::int32_t kPlayCount = 0;
inline constexpr std::int32_t kPlayLoop1 = 1;
inline constexpr std::int32_t kPlayLoop2 = 2;

// The most events one macro can carry to the mouse: its block (key code + 4 bytes per event)
// travels in at most 15 packets of 27 bytes.
inline constexpr std::size_t kMaxDeviceEvents =
    (protocol::kMaxMacroBlock - 1) / 4;  // 101

// The events the mouse plays for these rows (in record order): delays fold into the event
// before them (delays ahead of the first event go to the first), every event waits at least
// 1 ms, modifier keys travel as modifier bits, rows of types 6 and 7 send nothing.
std::vector<protocol::MacroEvent> BuildDeviceEvents(std::span<const MacroRecord> rows);

// Mouse buttons of a macro, by their mask.
inline constexpr std::int32_t kMacroButtons[] = {1, 2, 4, 8, 16};
bool IsMacroButton(std::int32_t mask);

// The name of a key in the event list; the window passes the active layout's names.
using KeyNamer = std::function<std::string(int key_code)>;

// The text of an event row, from its type and value alone: "%d ms", "↓  A", "↑  A", "↓  LB"
// (the arrows U+2193 and U+2191 and two blanks). Types 6 and 7 have no text of their own:
// `other` is returned for them (and for unknown types). `name_of` null: US key names.
std::string EventText(std::int32_t type, std::int32_t value, const KeyNamer& name_of = nullptr,
                      std::string_view other = {});

// Language texts of the names.
inline constexpr int kCustomNameText = 351;
inline constexpr int kCopyWordText = 31;

// The name of the macro list and the key page's macro menu, for the names the program makes
// itself: "Custom 3" or "自定义 3" becomes `custom_word` + " 3", and a copy "<name> Copy" or
// "<name> 复制" becomes "<name> " + `copy_word`. Names the user typed ("Customize", "MyCopy")
// are shown as they are.
std::string ListedMacroName(std::string_view stored, std::string_view custom_word,
                            std::string_view copy_word);
// The name a button shows for the macro it plays, in the language `language_id`: the default
// name word or copy word of another language in a name the program made is replaced by this
// language's.
std::string DescribedMacroName(std::string_view stored, std::int32_t language_id,
                               std::string_view custom_word);

// The text the button list shows for a stored row (DescribeAssignment), a macro button's name
// in the language's form; a macro button whose macro is gone shows `factory_text`, the
// button's factory description, since the mouse then does its factory function.
std::string ButtonDescription(const KeyAssignment& row, std::span<const Macro> macros,
                              std::int32_t language_id, std::string_view custom_word,
                              const std::string& factory_text);

}  // namespace qv::macros
