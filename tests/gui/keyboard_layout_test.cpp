// Keys typed on US, German and French keyboards, as Qt hands them over: the native scan code
// says which key was pressed, the keysym what the layout prints. The stored key is the key's
// position (what the mouse will send), the name shown is the layout's.

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <QInputDevice>
#include <QKeyEvent>
#include <memory>

#include "gui/key_map.h"
#include "keys/key_codes.h"

namespace qv::gui {
namespace {

struct Keymap {
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  explicit Keymap(const char* layout) {
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    if (context != nullptr) keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap != nullptr) state = xkb_state_new(keymap);
  }
  ~Keymap() {
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
  }
  std::uint32_t Keysym(std::uint32_t keycode) const { return xkb_state_key_get_one_sym(state, keycode); }
};

// The events come from a keyboard of the test's own: without an application, Qt's default
// keyboard would be made on the first event and never freed.
const QInputDevice& TestKeyboard() {
  static const QInputDevice keyboard(QStringLiteral("test keyboard"), 1,
                                     QInputDevice::DeviceType::Keyboard);
  return keyboard;
}

TEST(KeyboardLayouts, PositionIsStoredAndTheLayoutNamesTheKey) {
  struct Case {
    const char* layout;
    int evdev;
    const char* shown;
    int usage;
  };
  const Case cases[] = {
      {"us", 21, "Y", 0x1C},
      {"de", 21, "Z", 0x1C},  // the key labelled Z on a German keyboard sends "Y" of a US one
      {"de", 44, "Y", 0x1D},
      {"de", 26, "\xC3\x9C", 0x2F},  // Ü
      {"de", 12, "\xC3\x9F", 0x2D},  // ß (no capital in the layout)
      {"de", 86, "<", 0x64},         // the ISO key left of Y
      {"fr", 16, "A", 0x14},         // AZERTY: A where US has Q
      {"fr", 3, "\xC3\x89", 0x1F},   // é, shown upper-cased
      {"fr", 39, "M", 0x33},
      {"us", 29, "Ctrl", 0xE0},      // left Ctrl by its position, whatever was held before
      {"de", 100, "RAlt", 0xE6},     // AltGr is the right Alt key
      {"fr", 96, "Num Enter", 0x58},
      {"de", 59, "F1", 0x3A},        // prints nothing: the US name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " evdev " + std::to_string(c.evdev));
    Keymap map(c.layout);
    ASSERT_NE(map.state, nullptr) << "no keymap for " << c.layout;
    const std::uint32_t keycode = static_cast<std::uint32_t>(c.evdev + 8);
    const QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, keycode, map.Keysym(keycode), 0,
                          QString(), false, 1, &TestKeyboard());
    const DUI::MWindow::KeyInput in = KeyInputOf(event);
    EXPECT_FALSE(in.up);
    const int code = keys::KeyCodeFromXkbKeycode(in.native_scan_code);
    EXPECT_EQ(keys::KeyToUsage(code), c.usage);
    EXPECT_EQ(keys::KeyDisplayName(code, in.layout_name), c.shown);
  }
}

}  // namespace
}  // namespace qv::gui
