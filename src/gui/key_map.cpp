#include "gui/key_map.h"

#include <xkbcommon/xkbcommon.h>

#include <QKeyEvent>
#include <QString>

namespace qv::gui {

std::string LayoutKeyName(std::uint32_t keysym) {
  if (keysym == 0) return {};
  // The keypad is named by position ("Num 7"), whatever Num Lock makes it print.
  if (keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal) return {};
  char utf8[16] = {};
  const int n = xkb_keysym_to_utf8(keysym, utf8, sizeof utf8);
  if (n <= 1) return {};
  const QString text = QString::fromUtf8(utf8);
  // Enter, Tab, Escape, Backspace and Delete "print" control characters; Space prints a blank.
  for (const QChar c : text)
    if (!c.isPrint() || c.isSpace()) return {};
  return text.toUpper().toStdString();
}

DUI::MWindow::KeyInput KeyInputOf(const QKeyEvent& event) {
  DUI::MWindow::KeyInput in;
  in.native_scan_code = event.nativeScanCode();
  in.keysym = event.nativeVirtualKey();
  in.layout_name = LayoutKeyName(in.keysym);
  in.up = event.type() == QEvent::KeyRelease;
  in.auto_repeat = event.isAutoRepeat();
  return in;
}

}  // namespace qv::gui
