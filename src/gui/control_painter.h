// Drawing and item geometry of every control class of the toolkit model. Everything here works
// in the model's logical window coordinates; the window widget scales the painter.
#pragma once

#include <QPointF>
#include <QRectF>
#include <functional>
#include <vector>

#include "ui/dui.h"

class QPainter;
class QString;

namespace qv::gui {

// What the window knows about the pointer and animations, per control.
struct ControlView {
  bool hovered = false;
  bool pressed = false;
  int hover_index = -1;    // item under the pointer, -1 for none
  int hover_part = 0;      // a part of that item (see ItemPart)
  int scroll = 0;          // first visible row of scrolling lists
  int editing_index = -1;  // item edited in place (drawn by an editor on top)
  double phase = 0.0;      // 0..1 animation phase of running progress bars
};

// Parts of an item that act on their own.
enum ItemPart : int {
  kPartBody = 0,
  kPartMore = 1,    // the "more" button of a macro row
  kPartColour = 2,  // the colour swatch of a DPI stage
  kPartValue = 3,   // the value of a DPI stage (edited in place)
};

QRectF ToRectF(const DUI::Rect& r);

// Told of every text cut short with an ellipsis while painting (tests look for texts that do
// not fit in some language). UI thread.
std::function<void(const QString&)>& ElisionWatcher();

void PaintControl(QPainter& painter, DUI::MControl& control, const ControlView& view);
// The window's background and frame.
void PaintWindowBackground(QPainter& painter, const QRectF& rect, const std::string& image,
                           bool main_window);

// Geometry of the selectable items of list-like controls, in window coordinates; empty for
// other classes. `scroll` is the first visible row.
std::vector<QRectF> ItemRects(DUI::MControl& control, int scroll);
// The item and its part at a point, or -1.
int HitItem(DUI::MControl& control, QPointF point, int scroll, int* part = nullptr);
// Rows a scrolling list can show at once; 0 for controls that do not scroll.
int VisibleRows(DUI::MControl& control);
// The area of an item's part (DPI value for the in-place editor, macro row text for renaming).
QRectF ItemPartRect(DUI::MControl& control, int index, int part, int scroll);

// Slider and palette geometry shared by drawing and pointer handling.
QRectF SliderTrack(DUI::SliderBase& slider);
int SliderPositionAt(DUI::SliderBase& slider, double x);
std::uint32_t PaletteColourAt(DUI::MPalette& palette, QPointF point);

// Whether a click on the control means something (cursor and hover feedback).
bool IsClickable(DUI::MControl& control);
bool IsContainer(DUI::MControl& control);

}  // namespace qv::gui
