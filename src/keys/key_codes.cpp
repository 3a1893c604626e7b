/*
 * Translates between the XKB keycodes of Linux key events, Windows virtual-key codes, HID keyboard
 * usages and display names. kEvdevKeys is the one position table. It is expanded at compile time
 * into kEvdevTable for direct lookup by evdev code, and searched linearly for the reverse
 * direction. KeyToUsage maps a virtual-key code through contiguous ranges and then a table of
 * single keys. The naming functions put fixed names over the active layout's name and fall back to
 * US names.
 */
#include "keys/key_codes.h"

#include <array>
#include <utility>

namespace qv::keys {
namespace {

// evdev code → virtual-key code of the key at that place on a US (ISO: with the extra key left
// of Z) keyboard, with the Japanese keys of a JIS keyboard. Codes not listed have no key the
// mouse can send (media keys reach the mouse as functions of their own, not as keys).
constexpr std::pair<int, int> kEvdevKeys[] = {
    {1, 27},                                                             // Esc
    {2, '1'},   {3, '2'},   {4, '3'},   {5, '4'},   {6, '5'},   {7, '6'}, {8, '7'},
    {9, '8'},   {10, '9'},  {11, '0'},  {12, 189},  {13, 187},  {14, 8}, {15, 9},  // - = BS Tab
    {16, 'Q'},  {17, 'W'},  {18, 'E'},  {19, 'R'},  {20, 'T'},  {21, 'Y'}, {22, 'U'},
    {23, 'I'},  {24, 'O'},  {25, 'P'},  {26, 219},  {27, 221},  {28, 13},  // [ ] Enter
    {29, kLeftCtrl},
    {30, 'A'},  {31, 'S'},  {32, 'D'},  {33, 'F'},  {34, 'G'},  {35, 'H'}, {36, 'J'},
    {37, 'K'},  {38, 'L'},  {39, 186},  {40, 222},  {41, 192},             // ; ' `
    {42, kLeftShift}, {43, 220},                                          // \ (ISO: # ~)
    {44, 'Z'},  {45, 'X'},  {46, 'C'},  {47, 'V'},  {48, 'B'},  {49, 'N'}, {50, 'M'},
    {51, 188},  {52, 190},  {53, 191},  {54, kRightShift},                 // , . /
    {55, 106},  {56, kLeftAlt}, {57, 32}, {58, 20},                        // KP* Alt Space Caps
    {59, 112},  {60, 113},  {61, 114},  {62, 115},  {63, 116},  {64, 117}, {65, 118},
    {66, 119},  {67, 120},  {68, 121},                                     // F1..F10
    {69, 144},  {70, 145},                                                 // Num Lock, Scroll Lock
    {71, 103},  {72, 104},  {73, 105},  {74, 109},                         // KP 7 8 9 -
    {75, 100},  {76, 101},  {77, 102},  {78, 107},                         // KP 4 5 6 +
    {79, 97},   {80, 98},   {81, 99},   {82, 96},   {83, 110},             // KP 1 2 3 0 .
    {86, 226},                                                             // ISO < >
    {87, 122},  {88, 123},                                                 // F11 F12
    {89, kRoKey},
    {92, kHenkanKey},  {93, kKanaKey},  {94, kMuhenkanKey},
    {96, kKeypadEnter}, {97, kRightCtrl}, {98, 111}, {99, 44}, {100, kRightAlt},  // KP/ PrtSc
    {102, 36},  {103, 38},  {104, 33},  {105, 37},  {106, 39},  {107, 35}, {108, 40},
    {109, 34},  {110, 45},  {111, 46},                                     // Home … Delete
    {119, 19},                                                             // Pause
    {124, kYenKey},
    {125, kLeftWin},  {126, kRightWin},  {127, 93},                        // Windows, Menu
    {183, 124}, {184, 125}, {185, 126}, {186, 127}, {187, 128}, {188, 129},
    {189, 130}, {190, 131}, {191, 132}, {192, 133}, {193, 134}, {194, 135},  // F13..F24
};

// XKB keycode 38 is evdev 30, which maps to 'A'.
constexpr int kXkbOffset = 8;

// Codes missing from kEvdevKeys stay 0, the no-key value; every listed evdev code is below 256.
constexpr std::array<int, 256> MakeEvdevTable() {
  std::array<int, 256> table{};
  for (const auto& [evdev, key] : kEvdevKeys) table[static_cast<std::size_t>(evdev)] = key;
  return table;
}
constexpr std::array<int, 256> kEvdevTable = MakeEvdevTable();

// Returns the offset into the usage range, or -1 outside [first, last]; -1 cannot collide with a
// hit because every first_usage is positive.
int UsageOfRange(int code, int first, int last, int first_usage) {
  return code >= first && code <= last ? code - first + first_usage : -1;
}

struct Named {
  int code;
  std::string_view name;
};

constexpr Named kFixedNames[] = {
    {19, "Pause"},        {44, "Print Screen"}, {91, "Windows"}, {92, "RWindows"},
    {93, "Application"},  {144, "Num Lock"},    {160, "Shift"},  {161, "RShift"},
    {162, "Ctrl"},        {163, "RCtrl"},       {164, "Alt"},    {165, "RAlt"},
    {kKeypadEnter, "Num Enter"}, {kYenKey, "￥"},
};

constexpr Named kUsNames[] = {
    {8, "Backspace"},   {9, "Tab"},        {13, "Enter"},      {20, "Caps Lock"},
    {27, "Esc"},        {32, "Space"},     {33, "Page Up"},    {34, "Page Down"},
    {35, "End"},        {36, "Home"},      {37, "Left"},       {38, "Up"},
    {39, "Right"},      {40, "Down"},      {45, "Insert"},     {46, "Delete"},
    {106, "Num *"},     {107, "Num +"},    {109, "Num -"},     {110, "Num Del"},
    {111, "Num /"},     {145, "Scroll Lock"},
    {186, ";"},         {187, "="},        {188, ","},         {189, "-"},
    {190, "."},         {191, "/"},        {192, "`"},         {219, "["},
    {220, "\\"},        {221, "]"},        {222, "'"},         {226, "<>"},
    {kKanaKey, "Katakana/Hiragana"},       {kHenkanKey, "Henkan"},
    {kMuhenkanKey, "Muhenkan"},            {kRoKey, "Ro"},     {kNonUsHashKey, "#"},
};

}  // namespace

int KeyCodeFromXkbKeycode(std::uint32_t xkb_keycode) {
  // Below 8 or at 264 and above there is no table entry, so the result is 0 instead of a read out
  // of range.
  if (xkb_keycode < kXkbOffset || xkb_keycode - kXkbOffset >= kEvdevTable.size()) return 0;
  return kEvdevTable[xkb_keycode - kXkbOffset];
}

std::uint32_t XkbKeycodeFromKeyCode(int key_code) {
  // 0 is the no-key code; returning at once skips the scan.
  if (key_code == 0) return 0;
  // Linear search that returns the first evdev code listed for this virtual-key code, shifted by
  // 8.
  for (const auto& [evdev, key] : kEvdevKeys)
    if (key == key_code) return static_cast<std::uint32_t>(evdev + kXkbOffset);
  return 0;
}

int KeyToUsage(int code) {
  // Ranges first, then the single keys.
  struct Range {
    int first, last, usage;
  };
  // Each range is contiguous in both numberings: 'C' (67) gives 67 - 65 + 4 = 6, F5 (116) gives
  // 116 - 112 + 58 = 62, and keypad 1 (97) gives 89.
  static constexpr Range kRanges[] = {
      {'A', 'Z', 4},  {'1', '9', 30}, {112, 123, 58},  // F1..F12
      {124, 135, 104},                                 // F13..F24
      {97, 105, 89},                                   // keypad 1..9
  };
  for (const Range& r : kRanges)
    if (const int usage = UsageOfRange(code, r.first, r.last, r.usage); usage >= 0) return usage;
  // '0' stands alone because its usage 39 follows '9' (38) instead of preceding '1' (30). The
  // Japanese pseudo codes map to themselves because their values equal their usages, e.g. kKanaKey
  // 136 = 0x88; kRoKey 193 maps to 0x87.
  static constexpr std::pair<int, int> kSingles[] = {
      {'0', 39},   {13, 40},    {27, 41},    {8, 42},     {9, 43},     {32, 44},
      {189, 45},   {187, 46},   {219, 47},   {221, 48},   {220, 49},   {kNonUsHashKey, 50},
      {186, 51},   {222, 52},   {192, 53},   {188, 54},   {190, 55},   {191, 56},
      {20, 57},    {44, 70},    {145, 71},   {19, 72},    {45, 73},    {36, 74},
      {33, 75},    {46, 76},    {35, 77},    {34, 78},    {39, 79},    {37, 80},
      {40, 81},    {38, 82},    {144, 83},   {111, 84},   {106, 85},   {109, 86},
      {107, 87},   {kKeypadEnter, 88},       {96, 98},    {110, 99},   {226, 100},
      {93, 101},   {162, 224},  {160, 225},  {164, 226},  {91, 227},   {163, 228},
      {161, 229},  {165, 230},  {92, 231},   {254, 175},  {kRoKey, 0x87},
      {kKanaKey, kKanaKey},     {kYenKey, kYenKey},       {kHenkanKey, kHenkanKey},
      {kMuhenkanKey, kMuhenkanKey},          {301, 236},  {302, 235},
  };
  for (const auto& [key, usage] : kSingles)
    if (key == code) return usage;
  // A code in neither list gives 0, the no-key usage.
  return 0;
}

// Accepts both the virtual-key code and the HID usage (224..231) of each modifier and returns its
// bit in the HID modifier byte: left Ctrl, Shift, Alt and Windows take bits 0 to 3, and the right
// ones bits 4 to 7.
int ModifierBit(int code) {
  switch (code) {
    case kLeftCtrl:
    case 224:
      return 1;
    case kLeftShift:
    case 225:
      return 2;
    case kLeftAlt:
    case 226:
      return 4;
    case kLeftWin:
    case 227:
      return 8;
    case kRightCtrl:
    case 228:
      return 16;
    case kRightShift:
    case 229:
      return 32;
    case kRightAlt:
    case 230:
      return 64;
    case kRightWin:
    case 231:
      return 128;
    default:
      return code;
  }
}

bool IsModifierKey(int key_code) {
  // The six Shift, Ctrl and Alt codes are contiguous (160..165); the Windows keys, 91 and 92, lie
  // apart.
  return (key_code >= kLeftShift && key_code <= kRightAlt) || key_code == kLeftWin ||
         key_code == kRightWin;
}

std::string_view FixedKeyName(int key_code) {
  for (const Named& n : kFixedNames)
    if (n.code == key_code) return n.name;
  return {};
}

std::string UsKeyName(int key_code) {
  // Fixed names come first, so 44 is "Print Screen" and 160 is "Shift".
  if (const std::string_view fixed = FixedKeyName(key_code); !fixed.empty())
    return std::string(fixed);
  // Letters and digits are named by their own character, since their virtual-key codes equal its
  // ASCII value.
  if ((key_code >= 'A' && key_code <= 'Z') || (key_code >= '0' && key_code <= '9'))
    return std::string(1, static_cast<char>(key_code));
  // F1 is 112, so key_code - 111 numbers the keys 1 to 24, with 135 as "F24".
  if (key_code >= 112 && key_code <= 135) return "F" + std::to_string(key_code - 111);
  // 96 is keypad 0, giving "Num 0" to "Num 9"; keypad Enter (108) is outside this range and is
  // named by the fixed table.
  if (key_code >= 96 && key_code <= 105) return "Num " + std::to_string(key_code - 96);
  for (const Named& n : kUsNames)
    if (n.code == key_code) return std::string(n.name);
  return {};
}

std::string KeyDisplayName(int key_code, std::string_view layout_name) {
  if (const std::string_view fixed = FixedKeyName(key_code); !fixed.empty())
    return std::string(fixed);
  // The layout's name is used only when there is no fixed name, so "Shift" stays "Shift" whatever
  // the layout prints.
  if (!layout_name.empty()) return std::string(layout_name);
  // An empty layout name falls back to the US name, which is itself empty for an unknown code.
  return UsKeyName(key_code);
}

}  // namespace qv::keys
