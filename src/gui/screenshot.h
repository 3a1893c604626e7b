// Saving a window's picture, for the screenshot scripts.
#pragma once

#include <string>

#include "ui/window.h"

class QWidget;

namespace qv::gui {

class Renderer;

// PNG of what the widget shows (at its device pixel ratio). False when it cannot be written.
bool SaveWidgetPng(QWidget& widget, const std::string& path);
// PNG of a toolkit window; applies pending changes first. False without a widget for it.
bool SaveWindowPng(Renderer& renderer, DUI::MWindow& window, const std::string& path);

}  // namespace qv::gui
