#pragma once
// What a mouse button does: the kinds of function, the values that pick one function of a
// kind, the menus the key page offers them in, the text the button list shows for a stored
// assignment, and storing an assignment for a profile. A button without a stored row does its
// factory function.
//
// The key page, `quorvexctl keys` and the profile import all store through StoreFunction, so
// the primary-button lock and the value ranges hold on every road.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "store/store_records.h"

namespace qv {
class ConfigStore;
}

namespace qv::keys {

enum class FunctionKind : std::int32_t {
  kMouseFunction = 1,
  kKeyCombination = 2,
  kMediaKey = 3,
  kMacroPlay = 4,
  kDpiFunction = 5,
  kModeFunction = 6,
  kFireKey = 7,
  kSystemShortcut = 8,
  kDisabled = 9,
};
inline constexpr std::int32_t kFirstKind = 1;
inline constexpr std::int32_t kLastKind = 9;

// Buttons live in a 21-entry table on the mouse.
inline constexpr std::int32_t kMaxKeyCode = 20;
// The button that can never lose its function (the left button).
inline constexpr std::int32_t kPrimaryButton = 0;

// Fire key: interval and count.
inline constexpr int kMinFireInterval = 5;
inline constexpr int kMaxFireInterval = 255;
inline constexpr int kMaxFireCount = 255;

// Modifier bits of a key combination (the HID modifier byte).
inline constexpr int kModCtrl = 1;
inline constexpr int kModShift = 2;
inline constexpr int kModAlt = 4;
inline constexpr int kModWin = 8;

// Language texts.
inline constexpr int kFireKeyText = 161;
inline constexpr int kFireKeyStoredText = 182;
inline constexpr int kDisabledText = 139;
inline constexpr int kDpiSwitchText = 142;
inline constexpr int kPrimaryLockText = 175;
inline constexpr int kPrimaryLockCaption = 177;

// One entry of a function menu: the value stored and its text (a language text number, or a
// fixed text when the number is 0).
struct MenuEntry {
  std::int32_t value;
  int text_id;
  std::string_view fixed_text;
  std::string_view keyword;  // what quorvexctl takes and prints
  bool offered = true;       // false: known and described, but not in the menu
};

// The entries of a kind, in menu order (mouse functions, media keys, system shortcuts, DPI
// functions, mode functions), the ones not offered last; empty for the kinds without a menu.
std::span<const MenuEntry> EntriesOf(FunctionKind kind);
// The entry of a value, also one that is not offered; nullptr when none.
const MenuEntry* FindEntry(FunctionKind kind, std::int32_t value);
// By keyword within a kind, ignoring ASCII case; nullptr when none.
const MenuEntry* FindEntryByKeyword(FunctionKind kind, std::string_view keyword);
// The text of a menu entry in the current language.
std::string EntryText(const MenuEntry& entry);

// The text the button list shows for a stored row, in the current language. Texts of the
// kinds with fixed menus follow the language; key combinations and DPI functions show what was
// stored; macros show their name with the default name words in the current language
// (`localise_macro_name`, identity when null).
std::string DescribeAssignment(const KeyAssignment& row,
                               const std::function<std::string(const std::string&)>&
                                   localise_macro_name = nullptr);

// The description of a key combination and its modifier bits: "Shift+ Ctrl + A" for Shift,
// Ctrl and A (the pieces appended to the modifiers carry no leading blank; the join does).
struct Combination {
  std::string text;
  int modifiers = 0;
};
Combination KeyCombinationText(std::string_view key_name, bool shift, bool ctrl, bool win,
                               bool alt);

// What storing an assignment came to.
enum class StoreResult {
  kStored,         // a row was written (CheckFunction: it would be)
  kPrimaryLocked,  // key code 0 keeps its function; nothing stored
  kOutOfRange,     // key code, kind or value outside what the mouse takes; nothing stored
  kFailed,         // the store refused; the button keeps its old row
};

struct Assignment {
  std::int32_t key_code = 0;
  FunctionKind kind = FunctionKind::kMouseFunction;
  std::int32_t value = 0;
  std::int32_t value2 = 0;
  std::string description;
};

// Checks the assignment with the rules every road shares (primary-button lock, key code 0 to
// 20, kind 1 to 9, fire interval 5 to 255 and count 0 to 255, modifier bits 0 to 255, a
// usage 0 to 255, menu values of their menu) without storing.
StoreResult CheckFunction(const Assignment& assignment);
// Checks, then deletes the button's row and inserts the new one as one step (an insert only
// when a value is non-zero).
StoreResult StoreFunction(ConfigStore& store, std::int32_t profile, const Assignment& assignment);
// Deletes the button's row: it does its factory function again. Not locked.
bool ResetButton(ConfigStore& store, std::int32_t profile, std::int32_t key_code);
// Deletes every row of the profile.
bool ResetAllButtons(ConfigStore& store, std::int32_t profile);

}  // namespace qv::keys
