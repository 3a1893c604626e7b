// Key codes: the physical position of a key event becomes the key the mouse will send,
// whatever the user's layout; codes become HID usages and modifier bits.

#include <gtest/gtest.h>

#include "keys/key_codes.h"

namespace qv::keys {
namespace {

// XKB keycodes are Linux evdev codes plus 8, so the cases are written in evdev numbers and
// converted here.
constexpr std::uint32_t Xkb(int evdev) { return static_cast<std::uint32_t>(evdev + 8); }

// Positions whose label differs between layouts, and the keys other tools lose (usage 0).
TEST(KeyCodes, APositionGivesTheUsKeyAndItsUsageOnAnyLayout) {
  // Each case names a physical position by its label on some layout; the expected key code is that
  // of the key in the same place on a US layout, so the German Z position gives 'Y'.
  struct Case {
    const char* what;
    int evdev;
    int key_code;
    int usage;
  };
  const Case cases[] = {
      {"Z on a German keyboard (Y on US)", 21, 'Y', 0x1C},
      {"Y on a German keyboard (Z on US)", 44, 'Z', 0x1D},
      {"A on a French keyboard (Q on US)", 16, 'Q', 0x14},
      {"Ü (US [)", 26, 219, 0x2F},
      {"ß (US -)", 12, 189, 0x2D},
      {"é on a French keyboard (US 2)", 3, '2', 0x1F},
      {"# on a German keyboard (ISO #~ / US \\)", 43, 220, 0x31},
      {"the ISO key <> left of Z", 86, 226, 0x64},
      {"Japanese Yen", 124, kYenKey, 0x89},
      {"Japanese Ro", 89, kRoKey, 0x87},
      {"Henkan", 92, kHenkanKey, 0x8A},
      {"Muhenkan", 94, kMuhenkanKey, 0x8B},
      {"Katakana/Hiragana", 93, kKanaKey, 0x88},
      {"0", 11, '0', 0x27},
      {"Enter", 28, 13, 0x28},
      {"keypad Enter", 96, kKeypadEnter, 0x58},
      {"keypad 7 (Num Lock on or off)", 71, 103, 0x5F},
      {"keypad .", 83, 110, 0x63},
      {"F12", 88, 123, 0x45},
      {"F13", 183, 124, 0x68},
      {"F24", 194, 135, 0x73},
      {"Print Screen", 99, 44, 0x46},
      {"Pause", 119, 19, 0x48},
      {"Menu", 127, 93, 0x65},
      {"right Alt (AltGr)", 100, kRightAlt, 0xE6},
      {"left Ctrl", 29, kLeftCtrl, 0xE0},
      {"right Shift", 54, kRightShift, 0xE5},
      {"right Windows", 126, kRightWin, 0xE7},
  };
  // The three checks form a round trip: position to key code, key code to HID usage, and key code
  // back to the same position, so these keys map one-to-one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeyCodeFromXkbKeycode(Xkb(c.evdev)), c.key_code);
    EXPECT_EQ(KeyToUsage(c.key_code), c.usage);
    EXPECT_EQ(XkbKeycodeFromKeyCode(c.key_code), Xkb(c.evdev));
  }
}

TEST(KeyCodes, EveryKeyOfTheTableHasAUsageAndNothingElseGetsAKey) {
  // Any keycode up to 299 that maps to a key must map to a key with a nonzero HID usage, so the
  // table holds no key without one.
  for (std::uint32_t xkb = 0; xkb < 300; ++xkb) {
    const int key = KeyCodeFromXkbKeycode(xkb);
    if (key != 0) {
      EXPECT_GT(KeyToUsage(key), 0) << "xkb keycode " << xkb;
    }
  }
  // Keycodes 0 and 7 lie below the evdev offset of 8 and give 0, as does a keycode far past the
  // table.
  EXPECT_EQ(KeyCodeFromXkbKeycode(0), 0);
  EXPECT_EQ(KeyCodeFromXkbKeycode(7), 0);
  EXPECT_EQ(KeyCodeFromXkbKeycode(Xkb(113)), 0);  // mute: a media function, not a key
  EXPECT_EQ(KeyCodeFromXkbKeycode(100000), 0);
}

TEST(KeyCodes, UsagesOfTheCodeTable) {
  // A and Z give usages 4 and 29, while 1 and 9 give 30 and 38; 255, 0 and -1 have no usage and
  // give 0.
  const std::pair<int, int> cases[] = {
      {'A', 4},     {'Z', 29},   {'1', 30},   {'9', 38},   {112, 58},  {kNonUsHashKey, 50},
      {20, 57},     {145, 71},   {144, 83},   {96, 98},    {254, 175}, {301, 236},
      {302, 235},   {255, 0},    {0, 0},      {-1, 0},
  };
  for (const auto& [code, usage] : cases) EXPECT_EQ(KeyToUsage(code), usage) << code;
}

TEST(KeyCodes, ModifierBitsOfCodesAndUsages) {
  // A key code and its HID usage from 224 to 231 give the same bit: left Ctrl, Shift, Alt and
  // Windows take bits 0 to 3, and the right ones bits 4 to 7.
  const std::pair<int, int> cases[] = {
      {kLeftCtrl, 1},  {224, 1},  {kLeftShift, 2},  {225, 2},  {kLeftAlt, 4},  {226, 4},
      {kLeftWin, 8},   {227, 8},  {kRightCtrl, 16}, {228, 16}, {kRightShift, 32}, {229, 32},
      {kRightAlt, 64}, {230, 64}, {kRightWin, 128}, {231, 128}, {0, 0},       {65, 65},
  };
  for (const auto& [code, bit] : cases) EXPECT_EQ(ModifierBit(code), bit) << code;
  EXPECT_TRUE(IsModifierKey(kLeftWin));
  EXPECT_TRUE(IsModifierKey(kRightAlt));
  EXPECT_FALSE(IsModifierKey('A'));
  // 93, the Menu key of the position table, is not a modifier.
  EXPECT_FALSE(IsModifierKey(93));
}

TEST(KeyCodes, FixedNamesWinOverTheUsNames) {
  // Pause, Print Screen, Windows, Ctrl, Alt, Shift, Num Lock and keypad keys take their fixed
  // names; other codes use the US label, and an unknown code gives empty text.
  const std::pair<int, const char*> cases[] = {
      {19, "Pause"},       {44, "Print Screen"}, {91, "Windows"},    {92, "RWindows"},
      {93, "Application"}, {144, "Num Lock"},    {160, "Shift"},     {161, "RShift"},
      {162, "Ctrl"},       {163, "RCtrl"},       {164, "Alt"},       {165, "RAlt"},
      {kKeypadEnter, "Num Enter"},               {'Q', "Q"},         {'7', "7"},
      {116, "F5"},         {135, "F24"},         {103, "Num 7"},     {33, "Page Up"},
      {226, "<>"},         {kRoKey, "Ro"},       {12345, ""},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(UsKeyName(code), name) << code;
  // A letter has no fixed name, though UsKeyName still names it.
  EXPECT_EQ(FixedKeyName('A'), "");
}

}  // namespace
}  // namespace qv::keys
