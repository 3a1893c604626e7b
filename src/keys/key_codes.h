#pragma once
// Keyboard keys as the stored data holds them and as the mouse takes them.
//
// A key is kept as a Windows virtual-key code (the code the key tables, the macros and the
// exchange files carry), or one of a few pseudo codes for keys that have none. On Linux a key
// reaches the program as the native scan code of a key event: the XKB keycode, which is the
// kernel's evdev code + 8. That code names a position on the keyboard, not a character, so it
// is mapped to the key at the same position on a US keyboard: the mouse sends HID usages, which
// are positions too, and the computer's own layout turns them into characters when the mouse
// plays them. A German user who presses the key labelled Z stores usage 0x1C ("Y" on a US
// keyboard), and the mouse then types a Z on that user's machine.
//
// Left and right modifiers come from the scan code itself, never from a remembered state.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::keys {

// Pseudo codes for keys without a virtual-key code of their own.
inline constexpr int kKeypadEnter = 108;
inline constexpr int kKanaKey = 136;       // Katakana/Hiragana, usage 0x88
inline constexpr int kYenKey = 137;        // usage 0x89
inline constexpr int kHenkanKey = 138;     // usage 0x8A
inline constexpr int kMuhenkanKey = 139;   // usage 0x8B
inline constexpr int kRoKey = 193;         // the key right of / on Japanese and Brazilian keyboards, usage 0x87
inline constexpr int kNonUsHashKey = 666;  // usage 0x32

// Virtual-key codes of the modifiers.
inline constexpr int kLeftShift = 160;
inline constexpr int kRightShift = 161;
inline constexpr int kLeftCtrl = 162;
inline constexpr int kRightCtrl = 163;
inline constexpr int kLeftAlt = 164;
inline constexpr int kRightAlt = 165;
inline constexpr int kLeftWin = 91;
inline constexpr int kRightWin = 92;

// The virtual-key code of the key at that position (XKB keycode = evdev code + 8); 0 when the
// position holds no key the mouse can send.
int KeyCodeFromXkbKeycode(std::uint32_t xkb_keycode);
// The other way, for tests and for naming a key through the active layout; 0 when none.
std::uint32_t XkbKeycodeFromKeyCode(int key_code);

// The HID keyboard usage of a key code (0 for no key).
int KeyToUsage(int key_code);
// The modifier bit of a modifier key code or modifier usage (1 left Ctrl, 2 left Shift, 4 left
// Alt, 8 left Windows, 16, 32, 64, 128 the right ones); any other value is returned unchanged.
int ModifierBit(int code);
// Whether the key code is one of the eight modifiers.
bool IsModifierKey(int key_code);

// The names that replace whatever the layout calls these keys ("Pause", "Shift", "RCtrl", …);
// empty for other codes.
std::string_view FixedKeyName(int key_code);
// The name of a key on a US keyboard: the fixed names, then "A", "1", "F5", "Num 7", "Enter",
// "Page Up" and so on. Used when the layout has no name for the key. Empty for an unknown code.
std::string UsKeyName(int key_code);

// The name shown for a key: its fixed name, else what the active layout calls it
// (`layout_name`, empty when the layout prints nothing for it), else its US name.
std::string KeyDisplayName(int key_code, std::string_view layout_name);

}  // namespace qv::keys
