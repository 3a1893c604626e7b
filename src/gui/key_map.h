// Qt key events to the Windows virtual-key codes the stored key data uses.
#pragma once

#include "ui/window.h"

class QKeyEvent;

namespace qv::gui {

// 0 when the key has no virtual-key code.
int VirtualKeyOf(int qt_key, bool keypad);
// The key as the model's key capture wants it; virtual_key 0 when unknown.
DUI::MWindow::KeyInput KeyInputOf(const QKeyEvent& event);

}  // namespace qv::gui
