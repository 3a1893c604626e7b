/*
 * Turns stored button assignments into menu entries and list text, checks new assignments, and
 * writes or deletes their rows in the config store. Five constant tables hold, per menu kind, the
 * stored value, a language text number or fixed text, and a keyword. EntriesOf picks a table, and
 * FindEntry and FindEntryByKeyword search it one entry at a time. DescribeAssignment looks a row's
 * value up in those tables and falls back to the row's stored description. StoreFunction builds
 * and writes a row only when CheckFunction returns kStored, while ResetButton and ResetAllButtons
 * delete rows.
 */
#include "keys/key_functions.h"

#include <algorithm>
#include <cctype>

#include "i18n/language_text.h"
#include "store/config_store.h"

namespace qv::keys {
namespace {

// Array order is menu order, with the not-offered entries last; values are not ascending ("fire"
// is 4 but sits after 6), so lookups go by value, never by index.
constexpr MenuEntry kMouseFunctions[] = {
    {1, 106, {}, "left"},         {3, 107, {}, "right"},       {2, 108, {}, "middle"},
    {5, 109, {}, "forward"},      {6, 110, {}, "back"},        {4, 180, {}, "fire"},
    {7, 112, {}, "wheel-up", false},  {8, 113, {}, "wheel-down", false},
    {9, 114, {}, "f5", false},    {10, 115, {}, "f6", false},
};
constexpr MenuEntry kMediaKeys[] = {
    {6, 117, {}, "volume-up"},    {7, 118, {}, "volume-down"}, {8, 119, {}, "mute"},
    {1, 120, {}, "player"},       {2, 121, {}, "play-pause"},  {4, 122, {}, "previous"},
    {5, 123, {}, "next"},         {3, 124, {}, "stop"},
};
constexpr MenuEntry kSystemShortcuts[] = {
    {1, 127, {}, "brightness-up"}, {2, 128, {}, "brightness-down"}, {3, 129, {}, "calculator"},
    {4, 130, {}, "computer"},      {5, 131, {}, "home"},            {6, 132, {}, "email"},
    {7, 133, {}, "show-desktop"},  {8, 134, {}, "task-view"},       {9, 31, {}, "copy"},
    {11, 36, {}, "cut"},           {10, 32, {}, "paste"},
};
// The cycle entry uses a language text; up and down have text number 0, so EntryText returns their
// fixed text instead.
constexpr MenuEntry kDpiFunctions[] = {
    {3, kDpiSwitchText, {}, "dpi-cycle"}, {1, 0, "DPI +", "dpi-up"}, {2, 0, "DPI -", "dpi-down"},
};
// Value 2 is accepted by CheckFunction like the others, but DescribeAssignment shows the row's
// stored description for it instead of this table's text.
constexpr MenuEntry kModeFunctions[] = {
    {1, 151, {}, "1"},        {2, 181, {}, "2"},
    {3, 152, {}, "3", false}, {4, 153, {}, "4", false},
    {5, 154, {}, "5", false}, {6, 155, {}, "6", false},
};

// Sizes are compared first so std::equal never reads past the end of b; each char goes through
// unsigned char because std::tolower on a negative char is undefined.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The range of a single byte, used for the second values and for both key-combination values.
bool InByte(std::int32_t v) { return v >= 0 && v <= 255; }

}  // namespace

// Returns views of static arrays, so the spans stay valid for the whole program; kinds without a
// menu and any cast value outside the enum give an empty span, which makes both finders return
// nullptr.
std::span<const MenuEntry> EntriesOf(FunctionKind kind) {
  switch (kind) {
    case FunctionKind::kMouseFunction:
      return kMouseFunctions;
    case FunctionKind::kMediaKey:
      return kMediaKeys;
    case FunctionKind::kSystemShortcut:
      return kSystemShortcuts;
    case FunctionKind::kDpiFunction:
      return kDpiFunctions;
    case FunctionKind::kModeFunction:
      return kModeFunctions;
    default:
      return {};
  }
}

// First match wins; within each shown table the values are distinct, so this is the one entry of a
// value, offered or not.
const MenuEntry* FindEntry(FunctionKind kind, std::int32_t value) {
  for (const MenuEntry& e : EntriesOf(kind))
    if (e.value == value) return &e;
  return nullptr;
}

const MenuEntry* FindEntryByKeyword(FunctionKind kind, std::string_view keyword) {
  for (const MenuEntry& e : EntriesOf(kind))
    if (EqualsIgnoringCase(e.keyword, keyword)) return &e;
  return nullptr;
}

std::string EntryText(const MenuEntry& entry) {
  // For example, the "dpi-up" entry has text number 0, so it yields its fixed text with no
  // language lookup.
  return entry.text_id != 0 ? LookupText(entry.text_id) : std::string(entry.fixed_text);
}

std::string DescribeAssignment(
    const KeyAssignment& row,
    const std::function<std::string(const std::string&)>& localise_macro_name) {
  // macro_type comes from the store and may be any integer; a value matching no case reaches
  // default and shows the stored description.
  const auto kind = static_cast<FunctionKind>(row.macro_type);
  switch (kind) {
    case FunctionKind::kMouseFunction:
    case FunctionKind::kMediaKey:
    case FunctionKind::kSystemShortcut:
      // A value no table knows, for example from an imported row, falls back to the stored
      // description.
      if (const MenuEntry* e = FindEntry(kind, row.macro_value)) return EntryText(*e);
      return row.macro_desc;
    case FunctionKind::kModeFunction:
      // The second mode function shows what was stored when it was chosen.
      if (row.macro_value != 2)
        if (const MenuEntry* e = FindEntry(kind, row.macro_value)) return EntryText(*e);
      return row.macro_desc;
    case FunctionKind::kMacroPlay:
      // An empty std::function means no localisation, so the name is returned as stored.
      return localise_macro_name ? localise_macro_name(row.macro_desc) : row.macro_desc;
    case FunctionKind::kFireKey:
      return LookupText(kFireKeyText);
    case FunctionKind::kDisabled:
      return LookupText(kDisabledText);
    case FunctionKind::kKeyCombination:
    // DPI functions have a table but still show what was stored, as key combinations do.
    case FunctionKind::kDpiFunction:
    default:
      return row.macro_desc;
  }
}

Combination KeyCombinationText(std::string_view key_name, bool shift, bool ctrl, bool win,
                               bool alt) {
  Combination c;
  std::string mods;
  // Modifiers are joined with "+ " and no leading blank, always in the order Shift, Ctrl, Win,
  // Alt, whatever the caller's bit order.
  const auto add = [&mods](std::string_view word) {
    if (mods.empty())
      mods = word;
    else
      mods.append("+ ").append(word);
  };
  if (shift) {
    c.modifiers |= kModShift;
    add("Shift");
  }
  if (ctrl) {
    c.modifiers |= kModCtrl;
    add("Ctrl");
  }
  if (win) {
    c.modifiers |= kModWin;
    add("Win");
  }
  if (alt) {
    c.modifiers |= kModAlt;
    add("Alt");
  }
  // Trace: shift, ctrl and key "A" give mods "Shift+ Ctrl", text "Shift+ Ctrl + A" and modifiers
  // 2|1 = 3; with no modifiers the text is the key name alone, possibly empty.
  if (!mods.empty() && !key_name.empty())
    c.text = mods + " + " + std::string(key_name);
  else if (!mods.empty())
    c.text = mods;
  else
    c.text = key_name;
  return c;
}

StoreResult CheckFunction(const Assignment& a) {
  // Range checks run before the primary lock, so key code 0 with a bad kind reports kOutOfRange,
  // not kPrimaryLocked.
  if (a.key_code < 0 || a.key_code > kMaxKeyCode) return StoreResult::kOutOfRange;
  const auto kind = static_cast<std::int32_t>(a.kind);
  // kind may have been cast from arbitrary input, so its number is checked; every value from 1 to
  // 9 has a case below.
  if (kind < kFirstKind || kind > kLastKind) return StoreResult::kOutOfRange;
  if (a.key_code == kPrimaryButton) return StoreResult::kPrimaryLocked;
  switch (a.kind) {
    case FunctionKind::kMouseFunction:
    case FunctionKind::kMediaKey:
    case FunctionKind::kSystemShortcut:
    case FunctionKind::kDpiFunction:
    case FunctionKind::kModeFunction:
      // Menu kinds carry no second value, and the value must be an entry of that kind's table,
      // offered or not.
      if (a.value2 != 0 || FindEntry(a.kind, a.value) == nullptr) return StoreResult::kOutOfRange;
      return StoreResult::kStored;
    case FunctionKind::kKeyCombination:
      // Both values must fit a byte and may not both be 0, so a combination with neither modifier
      // nor key is rejected.
      if (!InByte(a.value) || !InByte(a.value2) || (a.value == 0 && a.value2 == 0))
        return StoreResult::kOutOfRange;
      return StoreResult::kStored;
    case FunctionKind::kMacroPlay:
      // A macro id must be positive.
      return a.value > 0 && a.value2 == 0 ? StoreResult::kStored : StoreResult::kOutOfRange;
    case FunctionKind::kFireKey:
      // For example, interval 4 is rejected, while interval 5 with count 0 is stored.
      return a.value >= kMinFireInterval && a.value <= kMaxFireInterval && InByte(a.value2)
                 ? StoreResult::kStored
                 : StoreResult::kOutOfRange;
    case FunctionKind::kDisabled:
      // Disabled is accepted only as value 1 with no second value.
      return a.value == 1 && a.value2 == 0 ? StoreResult::kStored : StoreResult::kOutOfRange;
  }
  // Only a kind outside the cases reaches here, and the range check above already turns that away.
  return StoreResult::kOutOfRange;
}

StoreResult StoreFunction(ConfigStore& store, std::int32_t profile, const Assignment& a) {
  // Nothing is written unless the check passes; any other result is passed through unchanged.
  if (const StoreResult checked = CheckFunction(a); checked != StoreResult::kStored) return checked;
  KeyAssignment row;
  row.profile = profile;
  // Fields the Assignment does not carry are set to 0 explicitly rather than left to the row's
  // defaults.
  row.fn_layer = 0;
  row.key_code = a.key_code;
  row.layout_value = 0;
  row.macro_type = static_cast<std::int32_t>(a.kind);
  row.macro_value = a.value;
  row.macro_value2 = a.value2;
  row.macro_value3 = 0;
  row.macro_desc = a.description;
  // A store count of 0 or less becomes kFailed.
  return store.StoreAssignment(row) > 0 ? StoreResult::kStored : StoreResult::kFailed;
}

bool ResetButton(ConfigStore& store, std::int32_t profile, std::int32_t key_code) {
  if (key_code < 0 || key_code > kMaxKeyCode) return false;
  KeyAssignment row;
  row.profile = profile;
  row.key_code = key_code;
  row.macro_type = static_cast<std::int32_t>(FunctionKind::kMouseFunction);
  store.StoreAssignment(row);  // both values 0: only the delete
  KeyAssignment left;
  // Success is judged by reading back: true only when no row is left for the button, so
  // StoreAssignment's own result is not used; key code 0 is allowed here.
  return !store.ReadAssignment(profile, key_code, left);
}

bool ResetAllButtons(ConfigStore& store, std::int32_t profile) {
  // The store's result is passed straight through.
  return store.DeleteAssignments(profile);
}

}  // namespace qv::keys
