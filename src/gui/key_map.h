// Qt key events as the toolkit model's key capture takes them: where the key is and what the
// active keyboard layout calls it.
#pragma once

#include <cstdint>
#include <string>

#include "ui/window.h"

class QKeyEvent;

namespace qv::gui {

// The printable name the active layout gives a keysym, upper-cased ("Z", "Ö", "#"); empty for
// keys that print nothing (F5, Enter, Shift) and for the keypad, whose keys are named by
// position.
std::string LayoutKeyName(std::uint32_t keysym);
// The key event as the capture wants it: native scan code (XKB keycode), keysym, the layout's
// name, press or release, auto-repeat.
DUI::MWindow::KeyInput KeyInputOf(const QKeyEvent& event);

}  // namespace qv::gui
