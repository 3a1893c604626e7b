/*
 * Writes a toolkit window's picture as PNG: pumps queued changes, gets or creates the widget, then
 * saves its grab.
 */
#include "gui/screenshot.h"

#include <QPixmap>
#include <QWidget>

#include "gui/dialog_widget.h"
#include "gui/renderer.h"
#include "gui/theme.h"

namespace qv::gui {

bool SaveWidgetPng(QWidget& widget, const std::string& path) {
  const QPixmap picture = widget.grab();
  if (picture.isNull()) return false;
  return picture.save(ToQString(path), "PNG");
}

bool SaveWindowPng(Renderer& renderer, DUI::MWindow& window, const std::string& path) {
  renderer.PumpNow();
  DialogWidget* widget = renderer.WidgetFor(&window, true);
  return widget != nullptr && SaveWidgetPng(*widget, path);
}

}  // namespace qv::gui
