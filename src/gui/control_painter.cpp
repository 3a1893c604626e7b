/*
 * Draws each kind of DUI control with QPainter in the current theme, and supplies the item
 * geometry that drawing and hit-testing share. PaintControl picks a Draw function from the
 * control's dynamic type. List-like controls lay out their items through ItemRects, which
 * ItemPartRect and HitItem also use, so what is drawn and what is clicked come from one layout.
 * Per-view state arrives in a ControlView instead of being stored here: hover, press, scroll
 * offset, edited row and animation phase. Text goes through DrawText, which elides or wraps and
 * reports each elided string to the optional ElisionWatcher.
 */
#include "gui/control_painter.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "gui/art.h"
#include "gui/theme.h"

namespace qv::gui {
namespace {

using DUI::MControl;

const Theme& T() {
  return CurrentTheme();
}

template <class C>
C* As(MControl& c) {
  // The cast is taken on a pointer, so a type mismatch yields null instead of throwing.
  return dynamic_cast<C*>(&c);
}

int Flags(int alignment) {
  // Maps the model's alignment code: 1 centres, 2 right-aligns and any other value left-aligns.
  // All three are vertically centred.
  switch (alignment) {
    case 1:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QColor TextColour(const DUI::MControlFont& c, const QColor& fallback) {
  const std::uint32_t argb = c.GetTextColor();
  // A colour value of 0 means none was set, so the fallback is used and an ARGB of exactly 0 is
  // never drawn as such.
  return argb == 0 ? fallback : FromArgb(argb);
}

QFont FontOf(const DUI::MControlFont& c, double scale = 1.0, bool bold = false) {
  // The point size is the control's font width times scale.
  return UiFont(c.GetFontWidth() * scale, bold, c.GetFontName());
}

}  // namespace

std::function<void(const QString&)>& ElisionWatcher() {
  // A function-local static, so a watcher can be assigned at any time. While it is empty, elisions
  // are not reported.
  static std::function<void(const QString&)> watcher;
  return watcher;
}

namespace {

// Text in a box: elided on one line, or wrapped when the box has room for more lines.
void DrawText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
              const QColor& colour, int flags) {
  // Empty text and boxes one pixel wide or narrower draw nothing and are never reported.
  if (text.isEmpty() || box.width() <= 1) return;
  p.setFont(font);
  p.setPen(colour);
  const QFontMetricsF fm(font);
  // Wraps only when the box is at least 2.2 lines high and the text is wider than the box. With a
  // 16-pixel line, a 36-pixel box (over 35.2) wraps and a 30-pixel box elides. Wrapped text keeps
  // its horizontal flags and stays vertically centred if asked, otherwise it starts at the top.
  if (box.height() >= fm.height() * 2.2 && fm.horizontalAdvance(text) > box.width()) {
    const int vertical = (flags & Qt::AlignVCenter) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
    p.drawText(box, (flags & Qt::AlignHorizontal_Mask) | vertical | Qt::TextWordWrap, text);
    return;
  }
  const QString shown = fm.elidedText(text, Qt::ElideRight, box.width());
  // Only single-line elision is reported, and the watcher receives the full text. Wrapped text
  // that overflows is not reported.
  if (shown != text && ElisionWatcher()) ElisionWatcher()(text);
  p.drawText(box, flags, shown);
}

void Panel(QPainter& p, const QRectF& r, double radius, const QColor& fill,
           const QColor& border) {
  // A fully transparent border means no pen at all. The half-pixel inset keeps a one-pixel stroke
  // on whole pixels inside r.
  p.setPen(border.alpha() == 0 ? QPen(Qt::NoPen) : QPen(border, 1.0));
  p.setBrush(fill);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void DrawPanel(QPainter& p, const QRectF& r) {
  // The standard framed panel, with radius 12 and a gradient from a slightly lighter panel colour
  // at the top to the panel colour at the bottom.
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, T().panel.lighter(104));
  g.setColorAt(1, T().panel);
  p.setPen(QPen(T().border, 1.0));
  p.setBrush(g);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QString Q(const std::string& s) {
  return ToQString(s);
}

// ---- buttons ----

bool IsCloseIcon(const std::string& icon) {
  return icon == "close";
}

void DrawIconButton(QPainter& p, const QRectF& r, const std::string& image, const ControlView& v,
                    bool enabled, bool checked) {
  const ArtRef art = ResolveImage(image);
  const double s = std::min(r.width(), r.height());
  const QRectF face(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
  // The hover face is drawn only when the button is enabled. Otherwise a checked button shows a
  // faint accent face. A close icon hovers in the danger colour, with its glyph drawn white.
  if (v.hovered && enabled) {
    const QColor bg = IsCloseIcon(art.key) ? T().danger : T().hover;
    p.setPen(Qt::NoPen);
    p.setBrush(v.pressed ? bg.darker(120) : bg);
    p.drawRoundedRect(face, s * 0.28, s * 0.28);
  } else if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(AccentAlpha(50));
    p.drawRoundedRect(face, s * 0.28, s * 0.28);
  }
  const QColor tint = !enabled ? T().text_disabled
                      : (v.hovered && IsCloseIcon(art.key)) ? QColor(Qt::white)
                      : (v.hovered || checked)              ? T().text
                                                            : T().text_muted;
  // The glyph is 62% of the face, clamped to 10..26. A 32-pixel button gives 19.84.
  const double icon = std::clamp(s * 0.62, 10.0, 26.0);
  const QRectF ir(r.center().x() - icon / 2, r.center().y() - icon / 2, icon, icon);
  // Images that resolve to no art or to a button face get the generic "image" icon, because
  // PaintImage draws nothing for those roles.
  if (art.role == ArtRole::kNone || art.role == ArtRole::kButton) {
    PaintIcon(p, ir, "image", tint);
  } else {
    PaintImage(p, ir, image, tint);
  }
}

void DrawTextButton(QPainter& p, DUI::MButton& b, const QRectF& r, const ControlView& v,
                    const std::string& icon_image) {
  const bool enabled = b.IsEnabled();
  // Only the class names MButton2 and MButton3 count as toggles. Other buttons ignore GetCheck
  // here.
  const bool toggle = b.GetClassName() == "MButton3" || b.GetClassName() == "MButton2";
  const bool checked = toggle && b.GetCheck() != 0;
  const double radius = std::min(r.height() / 2, 10.0);
  // Starts from the accent style: a faint accent fill, or a solid one for a checked toggle. The
  // later steps override in order unchecked toggle, hover, press and disabled, so the disabled
  // colours win over all the others.
  QColor fill = AccentAlpha(checked ? 235 : 34);
  QColor border = AccentAlpha(checked ? 255 : 110);
  QColor text = checked ? T().accent_text : T().accent.lighter(125);
  if (!checked && toggle) {
    fill = T().panel_raised;
    border = T().border_strong;
    text = T().text;
  }
  if (enabled && v.hovered) {
    fill = checked ? T().accent.lighter(110) : (toggle ? T().hover : AccentAlpha(62));
    border = T().accent;
  }
  if (enabled && v.pressed) fill = fill.darker(125);
  if (!enabled) {
    fill = T().panel_raised;
    border = T().border;
    text = T().text_disabled;
  }
  Panel(p, r, radius, fill, border);
  QRectF content = r.adjusted(10, 0, -10, 0);
  const QString title = Q(b.GetTitle());
  const QFont font = FontOf(b);
  if (!icon_image.empty()) {
    const double is = std::min(r.height() * 0.55, 20.0);
    const double tw = QFontMetricsF(font).horizontalAdvance(title);
    const double total = title.isEmpty() ? is : is + 8 + tw;
    // The icon and title are centred as one group, icon + 8 + title wide, but never start left of
    // the 10-pixel padding.
    const double x = std::max(content.left(), content.center().x() - total / 2);
    PaintImage(p, QRectF(x, r.center().y() - is / 2, is, is), icon_image,
               checked ? T().accent_text : (enabled ? T().accent.lighter(125) : text));
    content.setLeft(x + is + 8);
    DrawText(p, content, title, font, text, Qt::AlignLeft | Qt::AlignVCenter);
    return;
  }
  DrawText(p, content, title, font, text, Qt::AlignCenter);
}

void DrawCheckLike(QPainter& p, DUI::MButton& b, const QRectF& r, const ControlView& v,
                   bool radio) {
  const bool enabled = b.IsEnabled();
  const bool checked = b.GetCheck() != 0;
  const double s = std::min(18.0, r.height() - 2);
  const QRectF box(r.left() + 1, r.center().y() - s / 2, s, s);
  const QColor ring = !enabled ? T().border : checked ? T().accent
                               : v.hovered            ? T().text_muted
                                                      : T().border_strong;
  p.setPen(QPen(ring, 1.5));
  p.setBrush(checked && !radio ? (enabled ? T().accent : T().border) : T().field);
  if (radio) {
    p.drawEllipse(box);
    if (checked) {
      p.setPen(Qt::NoPen);
      p.setBrush(enabled ? T().accent : T().text_disabled);
      p.drawEllipse(box.center(), s * 0.25, s * 0.25);
    }
  } else {
    p.drawRoundedRect(box, 4, 4);
    if (checked) PaintIcon(p, box.adjusted(2, 2, -2, -2), "check", T().accent_text);
  }
  // The text starts 10 pixels past the box. Checked items use the full text colour, unchecked ones
  // a lightened muted colour.
  DrawText(p, r.adjusted(s + 10, 0, 0, 0), Q(b.GetTitle()), FontOf(b),
           enabled ? (checked ? T().text : T().text_muted.lighter(115)) : T().text_disabled,
           Qt::AlignLeft | Qt::AlignVCenter);
}

void DrawColourButton(QPainter& p, DUI::CColorButton& b, const QRectF& r, const ControlView& v) {
  const double s = std::min(r.width(), r.height());
  const QRectF face(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
  const bool checked = b.GetCheck() != 0;
  const QColor colour = FromColorRef(b.GetColor());
  if (checked || v.hovered) {
    p.setPen(QPen(checked ? QColor(Qt::white) : T().text_muted, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(face.adjusted(1, 1, -1, -1));
  }
  p.setPen(QPen(QColor(0, 0, 0, 90), 1.0));
  p.setBrush(b.IsEnabled() ? colour : colour.darker(250));
  // Hovered or checked swatches shrink to 20% inset to leave room for the ring. A disabled swatch
  // is darkened.
  const double inset = checked || v.hovered ? s * 0.2 : s * 0.1;
  p.drawEllipse(face.adjusted(inset, inset, -inset, -inset));
}

void DrawButton(QPainter& p, DUI::MButton& b, const QRectF& r, const ControlView& v) {
  const std::string& cls = b.GetClassName();
  // Colour buttons are matched by type before the class-name checks, so they draw as swatches
  // whatever their class name.
  if (auto* colour = dynamic_cast<DUI::CColorButton*>(&b)) {
    DrawColourButton(p, *colour, r, v);
    return;
  }
  if (cls == "CCheckButton" || cls == "CRadioButton") {
    DrawCheckLike(p, b, r, v, cls == "CRadioButton");
    return;
  }
  std::string icon;
  if (auto* ib = dynamic_cast<DUI::CIconButton*>(&b)) icon = ib->GetIconImage();
  const std::string image = b.GetImage();
  const ArtRef art = ResolveImage(image);
  const bool has_title = !b.GetTitle().empty();
  // The button image counts as an icon only when no explicit icon image was given. A titled icon
  // button narrower than 2.2 times its height still draws icon-only: at 70x32, 70 is under 70.4,
  // so the title is dropped.
  if (icon.empty() && art.role == ArtRole::kIcon) {
    // An icon button; with a title and room for it, the title sits beside the icon.
    if (!has_title || r.width() < r.height() * 2.2) {
      DrawIconButton(p, r, image, v, b.IsEnabled(), b.GetCheck() != 0);
      return;
    }
    icon = image;
  }
  // Titleless image buttons are drawn icon-style and never show a checked face.
  if (cls == "CImageButton" && !has_title) {
    DrawIconButton(p, r, image, v, b.IsEnabled(), false);
    return;
  }
  DrawTextButton(p, b, r, v, icon);
}

// ---- fields ----

void DrawField(QPainter& p, const QRectF& r, bool focused, bool hovered, bool enabled) {
  // Border precedence is disabled first, then focused, then hovered.
  const QColor border = !enabled ? T().border : focused ? T().accent
                                 : hovered              ? T().border_strong.lighter(120)
                                                        : T().border_strong;
  Panel(p, r, std::min(8.0, r.height() / 2), enabled ? T().field : T().panel, border);
  if (focused) {
    // The focus ring is a translucent 3-pixel accent stroke just outside r.
    p.setPen(QPen(AccentAlpha(60), 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(-1.5, -1.5, 1.5, 1.5), 9.5, 9.5);
  }
}

void DrawCombo(QPainter& p, DUI::MComboBox& c, const QRectF& r, const ControlView& v) {
  // A pressed combo is drawn with the focus style. The text area leaves a square the control's
  // height wide on the right for the chevron.
  DrawField(p, r, v.pressed, v.hovered, c.IsEnabled());
  QRectF text = r.adjusted(12, 0, -r.height(), 0);
  const int cur = c.GetCurSel();
  // A checked combo gets a check mark before its text, and the text moves right to make room.
  if (c.GetCheck() != 0) {
    const double s = std::min(16.0, r.height() - 10);
    PaintIcon(p, QRectF(text.left() - 2, r.center().y() - s / 2, s, s), "check", T().accent);
    text.setLeft(text.left() + s + 4);
  }
  if (cur >= 0) {
    const std::vector<DUI::MComboBox::Item> items = c.GetItems();
    // A current item with a non-zero colour gets a swatch dot, since 0 means no colour. The size
    // check guards a selection past the end of the items.
    if (cur < static_cast<int>(items.size()) && items[static_cast<std::size_t>(cur)].colour != 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(FromColorRef(items[static_cast<std::size_t>(cur)].colour));
      p.drawEllipse(QPointF(text.left() + 5, r.center().y()), 5, 5);
      text.setLeft(text.left() + 16);
    }
  }
  DrawText(p, text, Q(c.GetTitle()), FontOf(c), c.IsEnabled() ? T().text : T().text_disabled,
           Qt::AlignLeft | Qt::AlignVCenter);
  const double s = std::min(18.0, r.height() * 0.6);
  PaintIcon(p, QRectF(r.right() - r.height() / 2 - s / 2 - 2, r.center().y() - s / 2, s, s),
            "chevron_down", v.hovered ? T().text : T().text_muted);
}

// ---- tab bar ----

bool Vertical(const QRectF& r) {
  // Taller than wide means vertical, so a square rect counts as horizontal.
  return r.height() > r.width();
}

void DrawTabs(QPainter& p, DUI::MTabCtrl& tabs, const QRectF& r, const ControlView& v) {
  // The rects come from ItemRects, so highlights line up with what HitItem reports. Hidden items
  // keep their slot, which keeps sel and hover_index aligned with the model's list.
  const std::vector<QRectF> rects = ItemRects(tabs, 0);
  const std::vector<DUI::MTabCtrl::Item> items = tabs.GetItems();
  const int sel = tabs.GetSelectItem();
  const bool vertical = Vertical(r);
  const QFont font = FontOf(tabs, 1.0);
  for (std::size_t i = 0; i < items.size() && i < rects.size(); ++i) {
    if (!items[i].visible) continue;
    // Vertical tabs are inset 10 at each side, horizontal ones 3.
    const QRectF item = rects[i].adjusted(vertical ? 10 : 3, 4, vertical ? -10 : -3, -4);
    const bool selected = static_cast<int>(i) == sel;
    const bool hover = v.hover_index == static_cast<int>(i);
    if (selected || hover) {
      p.setPen(Qt::NoPen);
      p.setBrush(selected ? AccentAlpha(36) : T().hover);
      p.drawRoundedRect(item, 10, 10);
    }
    // A selected tab gets an accent bar, on the left edge when vertical and along the bottom when
    // horizontal.
    if (selected) {
      p.setBrush(T().accent);
      if (vertical) {
        p.drawRoundedRect(QRectF(item.left(), item.top() + 12, 3.5, item.height() - 24), 1.75,
                          1.75);
      } else {
        p.drawRoundedRect(QRectF(item.left() + 14, item.bottom() - 3.5, item.width() - 28, 3.5),
                          1.75, 1.75);
      }
    }
    const QColor colour = selected ? T().text : hover ? T().text : T().text_muted;
    const double is = 22;
    const QRectF icon(item.left() + 20, item.center().y() - is / 2, is, is);
    if (!items[i].icon.empty()) {
      PaintImage(p, icon, items[i].icon, selected ? T().accent : colour);
    }
    // Text starts at 56 (20 + 22-pixel icon + 14), or at 20 when there is no icon.
    DrawText(p, item.adjusted(items[i].icon.empty() ? 20 : 56, 0, -8, 0), Q(items[i].text), font,
             colour, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// ---- sliders ----

void DrawSlider(QPainter& p, DUI::SliderBase& s, const QRectF& r, const ControlView& v) {
  const QRectF track = SliderTrack(s);
  const int min = s.GetMin();
  const int max = s.GetMax();
  const int pos = s.GetProgress();
  // The position as a fraction of the range: min 100, max 200, pos 150 gives 0.5. An empty or
  // inverted range puts the thumb at the left.
  const double frac = max > min ? static_cast<double>(pos - min) / (max - min) : 0.0;
  const double x = track.left() + frac * track.width();
  const bool enabled = s.IsEnabled();
  p.setPen(Qt::NoPen);
  p.setBrush(T().field);
  p.drawRoundedRect(track.adjusted(0, -0.5, 0, 0.5), track.height() / 2 + 0.5,
                    track.height() / 2 + 0.5);
  QLinearGradient g(track.topLeft(), track.topRight());
  g.setColorAt(0, T().accent.darker(140));
  g.setColorAt(1, T().accent);
  p.setBrush(enabled ? QBrush(g) : QBrush(T().border_strong));
  // The fill is at least as wide as the track is high, so the minimum value still shows a round
  // cap.
  p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(track.height(), x - track.left()),
                           track.height()),
                    track.height() / 2, track.height() / 2);
  // A short range gets a dot per step, so the positions are visible.
  if (max > min && max - min <= 10) {
    // A range of at most 10 steps gets at most 11 dots. Dots at or below the position are drawn
    // light over the fill.
    for (int i = min; i <= max; ++i) {
      const double tx = track.left() + track.width() * (i - min) / (max - min);
      p.setBrush(i <= pos ? QColor(255, 255, 255, 150) : T().border_strong);
      p.drawEllipse(QPointF(tx, track.center().y()), 2.0, 2.0);
    }
  }
  // The thumb radius grows with hover and press, and the halo extends 6 beyond it.
  const double thumb = v.pressed ? 10.0 : v.hovered ? 9.5 : 8.5;
  if (enabled && (v.hovered || v.pressed)) {
    p.setBrush(AccentAlpha(50));
    p.drawEllipse(QPointF(x, track.center().y()), thumb + 6, thumb + 6);
  }
  p.setPen(QPen(enabled ? T().accent : T().border_strong, 2.5));
  p.setBrush(QColor(0xF4, 0xF7, 0xFB));
  p.drawEllipse(QPointF(x, track.center().y()), thumb, thumb);
  // DPI sliders with end descriptions label both ends below the track, and only when the labels
  // stay within the control's rect, give or take 2 pixels. SliderTrack raises the track to make
  // room when the control is at least 40 tall.
  if (auto* dpi = dynamic_cast<DUI::DPISlider*>(&s)) {
    const int low = dpi->GetDescLow();
    const int high = dpi->GetDescHigh();
    if (low != 0 || high != 0) {
      const QFont font = UiFont(11);
      const QRectF labels(track.left() - 8, track.bottom() + 8, track.width() + 16, 16);
      if (labels.bottom() <= r.bottom() + 2) {
        DrawText(p, labels, QString::number(low), font, T().text_muted,
                 Qt::AlignLeft | Qt::AlignVCenter);
        DrawText(p, labels, QString::number(high), font, T().text_muted,
                 Qt::AlignRight | Qt::AlignVCenter);
      }
    }
  }
}

// ---- progress and battery ----

void DrawProgress(QPainter& p, DUI::MProgress& prog, const QRectF& r, const ControlView& v) {
  const double h = std::min(r.height(), 8.0);
  const QRectF track(r.left(), r.center().y() - h / 2, r.width(), h);
  p.setPen(Qt::NoPen);
  p.setBrush(T().field);
  p.drawRoundedRect(track, h / 2, h / 2);
  QLinearGradient g(track.topLeft(), track.topRight());
  g.setColorAt(0, T().accent.darker(130));
  g.setColorAt(1, T().accent);
  p.setBrush(g);
  // A running progress ignores its value. It draws a bar 30% of the track wide that moves from
  // just off the left to just off the right as phase goes from 0 to 1. The clip keeps the bar
  // inside the rounded track.
  if (prog.IsRunning()) {
    const double w = track.width() * 0.3;
    const double x = track.left() - w + (track.width() + w) * v.phase;
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(track, h / 2, h / 2);
    p.setClipPath(clip);
    p.drawRoundedRect(QRectF(x, track.top(), w, h), h / 2, h / 2);
    p.restore();
    return;
  }
  // A maximum below 1 is treated as 1, so there is no division by zero. 30 of 120 fills a quarter.
  const int max = std::max(1, prog.GetMaxValue());
  const double frac = std::clamp(static_cast<double>(prog.GetProgress()) / max, 0.0, 1.0);
  if (frac > 0) {
    p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(h, track.width() * frac), h),
                      h / 2, h / 2);
  }
}

QColor BatteryColour(int level) {
  // 0..20 is danger, 21..50 is warning, and above that is success.
  if (level <= 20) return T().danger;
  if (level <= 50) return T().warning;
  return T().success;
}

// A battery glyph filled to `level` percent, with the charge bolt when charging.
void DrawBatteryGlyph(QPainter& p, const QRectF& box, int level, bool charging, bool known) {
  // The glyph is twice as wide as it is high, sized by the smaller of the box height and half the
  // box width. The terminal nub sits on the right.
  const double h = std::min(box.height(), box.width() / 2.0);
  const double w = h * 2.0;
  const QRectF body(box.left(), box.center().y() - h / 2, w - h * 0.18, h);
  p.setPen(QPen(T().text_muted, std::max(1.2, h * 0.09)));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(body, h * 0.22, h * 0.22);
  p.setPen(Qt::NoPen);
  p.setBrush(T().text_muted);
  p.drawRoundedRect(QRectF(body.right() + h * 0.04, body.center().y() - h * 0.2, h * 0.14, h * 0.4),
                    h * 0.06, h * 0.06);
  if (known) {
    const double frac = std::clamp(level, 0, 100) / 100.0;
    const QRectF inner = body.adjusted(h * 0.16, h * 0.16, -h * 0.16, -h * 0.16);
    p.setBrush(BatteryColour(level));
    // The fill is never narrower than 12% of h, so a low but known level still shows.
    p.drawRoundedRect(QRectF(inner.left(), inner.top(), std::max(h * 0.12, inner.width() * frac),
                             inner.height()),
                      h * 0.1, h * 0.1);
  }
  if (charging) {
    PaintIcon(p, QRectF(body.center().x() - h * 0.5, body.center().y() - h * 0.5, h, h), "bolt",
              QColor(Qt::white));
  }
}

void DrawBattery(QPainter& p, DUI::BatteryCtrl& b, const QRectF& r) {
  const int level = std::clamp(b.GetLevel(), 0, 100);
  const bool charging = b.GetState() != 0;
  // Uses the unclamped level, so 0 or below counts as unknown: no fill, and "--" as the text.
  const bool known = b.GetLevel() > 0;
  const double h = std::min(r.height(), 18.0);
  DrawBatteryGlyph(p, QRectF(r.left(), r.center().y() - h / 2, h * 2, h), level, charging, known);
  // The percentage is drawn only when more than 24 pixels remain after the glyph.
  if (r.width() > h * 2 + 24) {
    DrawText(p, r.adjusted(h * 2 + 6, 0, 0, 0), known ? QString::number(level) + '%' : "--",
             UiFont(12), T().text_muted, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// ---- palette ----

void DrawPalette(QPainter& p, DUI::MPalette& pal, const QRectF& r) {
  const QRectF field = r.adjusted(1, 1, -1, -1);
  QPainterPath clip;
  clip.addRoundedRect(field, 10, 10);
  p.save();
  p.setClipPath(clip);
  QLinearGradient hue(field.topLeft(), field.topRight());
  // Hue runs from left to right. 0.9999 keeps the last stop's hue below a full turn, the same
  // upper bound PaletteColourAt clamps to.
  for (int i = 0; i <= 6; ++i) hue.setColorAt(i / 6.0, QColor::fromHsvF(static_cast<float>(i / 6.0 * 0.9999), 1.0f, 1.0f));
  p.fillRect(field, hue);
  // White fades in downwards, so saturation falls from top to bottom while value stays full.
  QLinearGradient white(field.topLeft(), field.bottomLeft());
  white.setColorAt(0, QColor(255, 255, 255, 0));
  white.setColorAt(1, QColor(255, 255, 255, 255));
  p.fillRect(field, white);
  p.restore();
  p.setPen(QPen(T().border_strong, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(field, 10, 10);
  // Marker where the selected colour sits.
  const QColor c = FromColorRef(pal.GetSelectColor());
  // hsvHueF returns -1 for achromatic colours, and clamping to 0 puts their marker at the left
  // edge.
  const double hue_f = std::max(0.0, static_cast<double>(c.hsvHueF()));
  const double sat = static_cast<double>(c.hsvSaturationF());
  // The inverse of PaletteColourAt: x comes from hue, y from 1 - saturation.
  const QPointF at(field.left() + hue_f * field.width(), field.top() + (1 - sat) * field.height());
  p.setPen(QPen(QColor(0, 0, 0, 120), 4));
  p.drawEllipse(at, 7, 7);
  p.setPen(QPen(Qt::white, 2.2));
  p.setBrush(c);
  p.drawEllipse(at, 7, 7);
}

// ---- home page cards ----

void DrawDeviceList(QPainter& p, DUI::CDeviceList& list, const QRectF&, const ControlView& v) {
  const std::vector<DUI::CDeviceList::Device> devices = list.GetDevices();
  // ItemRects lays out GetCount cards. The loop stops at the shorter of that count and the device
  // list.
  const std::vector<QRectF> rects = ItemRects(list, 0);
  const int sel = list.GetSelectIndex();
  const QString version_label = Q(list.GetVersionDesc());
  for (std::size_t i = 0; i < devices.size() && i < rects.size(); ++i) {
    const auto& d = devices[i];
    const QRectF card = rects[i];
    const bool selected = static_cast<int>(i) == sel;
    const bool hover = v.hover_index == static_cast<int>(i);
    const bool online = d.online > 0;
    if (selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(AccentAlpha(28));
      p.drawRoundedRect(card.adjusted(-4, -4, 4, 4), 18, 18);
    }
    QLinearGradient g(card.topLeft(), card.bottomLeft());
    g.setColorAt(0, online ? T().panel_raised : T().panel);
    g.setColorAt(1, T().panel);
    p.setPen(QPen(selected ? T().accent : hover ? T().border_strong.lighter(125) : T().border,
                  selected ? 2.0 : 1.0));
    p.setBrush(g);
    p.drawRoundedRect(card, 14, 14);

    // The picture takes what the three text rows below it leave.
    const QRectF picture(card.left() + 10, card.top() + 10, card.width() - 20,
                         std::max(40.0, card.height() - 126));
    p.save();
    // Offline models are drawn faded. save/restore limits the opacity to the picture.
    if (!online) p.setOpacity(0.45);
    // A device without an image uses a device-folder path, so ResolveImage returns a model card
    // keyed "generic".
    const std::string image = d.image.empty() ? std::string("device/generic.png") : d.image;
    const ArtRef art = ResolveImage(image);
    PaintModel(p, picture, art.key, false);
    p.restore();

    double y = picture.bottom() + 8;
    DrawText(p, QRectF(card.left() + 16, y, card.width() - 32, 24), Q(d.name), UiFont(15, true),
             online ? T().text : T().text_muted, Qt::AlignLeft | Qt::AlignVCenter);
    y += 30;
    // Connection: a state dot, and for an online model the link it uses.
    const QRectF row(card.left() + 16, y, card.width() - 32, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(online ? T().success : T().text_disabled);
    p.drawEllipse(QPointF(row.left() + 4, row.center().y()), 4, 4);
    if (online) {
      // Mode 1 shows the "2.4G" chip with the receiver icon. Any other mode shows "USB".
      const bool wireless = d.mode == 1;
      const QString label = wireless ? QStringLiteral("2.4G") : QStringLiteral("USB");
      const QFont chip_font = UiFont(11.5);
      const double tw = QFontMetricsF(chip_font).horizontalAdvance(label);
      const QRectF chip(row.left() + 16, row.top() + 1, tw + 38, row.height() - 2);
      Panel(p, chip, chip.height() / 2, AccentAlpha(30), AccentAlpha(90));
      PaintIcon(p, QRectF(chip.left() + 8, chip.center().y() - 8, 16, 16),
                wireless ? "receiver" : "wired", T().accent);
      DrawText(p, chip.adjusted(28, 0, -6, 0), label, chip_font, T().accent.lighter(120),
               Qt::AlignLeft | Qt::AlignVCenter);
      // The battery shows only for wireless models that report a positive level. The glyph and
      // percentage take the right 70 pixels of the row.
      if (wireless && d.battery_level > 0) {
        const double bh = 13;
        const double bx = row.right() - 70;
        DrawBatteryGlyph(p, QRectF(bx, row.center().y() - bh / 2, bh * 2, bh), d.battery_level,
                         d.battery_state != 0, true);
        DrawText(p, QRectF(bx + bh * 2 + 4, row.top(), 70 - bh * 2 - 4, row.height()),
                 QString::number(std::clamp(d.battery_level, 0, 100)) + '%', UiFont(12),
                 T().text_muted, Qt::AlignLeft | Qt::AlignVCenter);
      }
    }
    y += 30;
    if (online && d.version != 0) {
      // The release number as the firmware lines show it: first digit, then the last two.
      QString version = QString::number(static_cast<unsigned>(d.version), 16).toUpper();
      // Version 0x123 gives "123", then "1.23". Values with fewer than three hex digits are shown
      // unchanged.
      if (version.size() >= 3) version = version.left(1) + '.' + version.right(2);
      const QString text =
          version_label.isEmpty() ? QStringLiteral("V") + version : version_label + QStringLiteral(" V") + version;
      DrawText(p, QRectF(card.left() + 16, y, card.width() - 32, 20), text, UiFont(12),
               T().text_muted, Qt::AlignLeft | Qt::AlignVCenter);
    }
  }
}

// ---- key page ----

// The picture sits where the label coordinates of the device files expect the mouse: centred
// on x 200, from y 50 down.
QRectF MouseBox(const QRectF& r) {
  // Height is the rect height less 60, clamped to 60..380, and width is 0.55 of that, centred on x
  // 200. A 400-tall rect gives 187x340 starting at x 106.5.
  const double h = std::clamp(r.height() - 60, 60.0, 380.0);
  return QRectF(r.left() + 200 - h * 0.275, r.top() + 50, h * 0.55, h);
}

QRectF MouseLabelRect(const DUI::MouseCtrl::Item& item, const QRectF& r, const QFont& font) {
  // The label is 22 tall and sits 24 above the line's y. It is as wide as the line or the text
  // plus 4, whichever is larger. Direction 0 anchors it at the line's left end, other values at
  // the right end. ItemRects reuses this, so hit areas match the drawn labels.
  const double x1 = r.left() + std::min(item.point1.x, item.point2.x);
  const double x2 = r.left() + std::max(item.point1.x, item.point2.x);
  const double y = r.top() + item.point1.y;
  const double tw = QFontMetricsF(font).horizontalAdvance(ToQString(item.name)) + 4;
  const double w = std::max(tw, x2 - x1);
  return item.direction == 0 ? QRectF(x1, y - 24, w, 22) : QRectF(x2 - w, y - 24, w, 22);
}

void DrawMouseCtrl(QPainter& p, DUI::MouseCtrl& m, const QRectF& r, const ControlView& v) {
  const ArtRef art = ResolveImage(m.GetImage());
  if (art.role == ArtRole::kPanel) DrawPanel(p, r);
  // Any image that is not a model picture draws the generic mouse from above.
  const std::string model = art.role == ArtRole::kModelTop || art.role == ArtRole::kModelCard
                                ? art.key
                                : std::string("generic");
  PaintModel(p, MouseBox(r), model, true);
  const std::vector<DUI::MouseCtrl::Item> items = m.GetItems();
  const int sel = m.GetSelectItem();
  const QFont font = FontOf(m, 0.93);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    const bool selected = static_cast<int>(i) == sel;
    const bool hover = v.hover_index == static_cast<int>(i);
    const QColor colour = selected ? T().accent : hover ? T().text : T().text_muted;
    const double y = r.top() + it.point1.y;
    const double x1 = r.left() + it.point1.x;
    const double x2 = r.left() + it.point2.x;
    // Line ends are the item's points offset by the control's top-left. Dashed items use a 3-on,
    // 3-off pattern.
    QPen pen(selected ? T().accent : T().border_strong.lighter(hover ? 150 : 120), 1.4);
    if (it.dashed) pen.setDashPattern({3, 3});
    p.setPen(pen);
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
    // The dot sits on the button, at the end of the line that touches the mouse.
    const double dot_x = it.direction == 0 ? x2 : x1;
    p.setPen(Qt::NoPen);
    if (selected) {
      p.setBrush(AccentAlpha(70));
      p.drawEllipse(QPointF(dot_x, y), 8, 8);
    }
    p.setBrush(selected ? T().accent : T().text_muted);
    p.drawEllipse(QPointF(dot_x, y), 3.5, 3.5);
    const QRectF label = MouseLabelRect(it, r, font);
    // Bottom alignment sets the text right on its line, on the side given by direction.
    DrawText(p, label, Q(it.name), font, colour,
             (it.direction == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignBottom);
  }
}

// One row height shared by drawing, ItemRects and VisibleRows. Key lists share their height less
// 12 among their items, clamped to 30..58: 8 items in 400 pixels give 48. Record lists use 32 and
// other lists 38.
int RowHeight(MControl& c) {
  if (auto* keys = As<DUI::MouseKeyCtrl>(c)) {
    // The page sizes this list to its rows; every row fits when the rect allows it.
    const int n = std::max(1, keys->GetItemCount());
    return std::clamp((c.GetRect().Height() - 12) / n, 30, 58);
  }
  if (As<DUI::CRecordList>(c) != nullptr) return 32;
  return 38;
}

void DrawRowBackground(QPainter& p, const QRectF& row, bool selected, bool hover) {
  if (!selected && !hover) return;
  p.setPen(Qt::NoPen);
  p.setBrush(selected ? AccentAlpha(34) : T().hover);
  // The row is inset 4 at the sides and 2 top and bottom. A selected row adds a 3-pixel accent bar
  // at its left edge.
  p.drawRoundedRect(row.adjusted(4, 2, -4, -2), 8, 8);
  if (selected) {
    p.setBrush(T().accent);
    p.drawRoundedRect(QRectF(row.left() + 4, row.top() + 9, 3, row.height() - 18), 1.5, 1.5);
  }
}

void DrawScrollHint(QPainter& p, const QRectF& r, int first, int visible, int count) {
  // Draws nothing when every row fits. The thumb is visible/count of the height, at least 24, and
  // moves through the rest as first goes from 0 to count - visible. A height of 200 with 5 of 20
  // rows gives a 50-pixel thumb.
  if (count <= visible || visible <= 0) return;
  const double h = r.height() - 8;
  const double bar = std::max(24.0, h * visible / count);
  const double y = r.top() + 4 + (h - bar) * first / std::max(1, count - visible);
  p.setPen(Qt::NoPen);
  p.setBrush(T().border_strong);
  p.drawRoundedRect(QRectF(r.right() - 6, y, 3, bar), 1.5, 1.5);
}

void DrawKeyList(QPainter& p, DUI::MouseKeyCtrl& k, const QRectF& r, const ControlView& v) {
  DrawPanel(p, r);
  const std::vector<DUI::MouseKeyCtrl::Item> items = k.GetItems();
  // Rects cover only the visible window, so slot i holds item i + scroll.
  const std::vector<QRectF> rows = ItemRects(k, v.scroll);
  const int sel = k.GetSelectItem();
  p.save();
  // The clip keeps row highlights and text inside the panel frame.
  p.setClipRect(r.adjusted(1, 1, -1, -1));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t idx = i + static_cast<std::size_t>(v.scroll);
    if (idx >= items.size()) break;
    const QRectF row = rows[i];
    const bool selected = static_cast<int>(idx) == sel;
    DrawRowBackground(p, row, selected, v.hover_index == static_cast<int>(idx));
    const QRectF inner = row.adjusted(18, 0, -14, 0);
    // Rows 46 or taller stack the name over the description. Shorter rows put the name in the left
    // 45% and the description right-aligned in the rest.
    if (row.height() >= 46) {
      DrawText(p, QRectF(inner.left(), row.top() + 6, inner.width(), row.height() / 2 - 4),
               Q(items[idx].name), UiFont(11.5), T().text_muted, Qt::AlignLeft | Qt::AlignBottom);
      DrawText(p, QRectF(inner.left(), row.center().y() + 1, inner.width(), row.height() / 2 - 6),
               Q(items[idx].desc), FontOf(k), selected ? T().accent.lighter(115) : T().text,
               Qt::AlignLeft | Qt::AlignTop);
    } else {
      DrawText(p, QRectF(inner.left(), row.top(), inner.width() * 0.45, row.height()),
               Q(items[idx].name), FontOf(k, 0.9), T().text_muted, Qt::AlignLeft | Qt::AlignVCenter);
      DrawText(p, QRectF(inner.left() + inner.width() * 0.45, row.top(), inner.width() * 0.55,
                         row.height()),
               Q(items[idx].desc), FontOf(k), selected ? T().accent.lighter(115) : T().text,
               Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  p.restore();
  DrawScrollHint(p, r, v.scroll, VisibleRows(k), static_cast<int>(items.size()));
}

// ---- macro page and profile list ----

void DrawTextList(QPainter& p, DUI::TextList& list, const QRectF& r, const ControlView& v) {
  DrawPanel(p, r);
  const std::vector<DUI::TextList::Item> items = list.GetItems();
  const std::vector<QRectF> rows = ItemRects(list, v.scroll);
  const int sel = list.GetCurSel();
  // Only macro lists get a "more" button, and their text stops 40 short of the right edge for it.
  const bool has_more = dynamic_cast<DUI::MacroList*>(&list) != nullptr;
  p.save();
  p.setClipRect(r.adjusted(1, 1, -1, -1));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t idx = i + static_cast<std::size_t>(v.scroll);
    if (idx >= items.size()) break;
    const QRectF row = rows[i];
    const bool selected = static_cast<int>(idx) == sel;
    const bool hover = v.hover_index == static_cast<int>(idx);
    DrawRowBackground(p, row, selected, hover);
    // The row at editing_index draws its background but not its text.
    if (static_cast<int>(idx) != v.editing_index) {
      DrawText(p, row.adjusted(18, 0, has_more ? -40 : -12, 0), Q(items[idx].text), FontOf(list),
               selected ? T().text : T().text.darker(112), Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (has_more && (selected || hover)) {
      // The button uses the same rect that HitItem tests for kPartMore.
      const QRectF more = ItemPartRect(list, static_cast<int>(idx), kPartMore, v.scroll);
      const bool on_more = hover && v.hover_part == kPartMore;
      if (on_more) {
        p.setPen(Qt::NoPen);
        p.setBrush(T().hover.lighter(130));
        p.drawRoundedRect(more, 6, 6);
      }
      PaintIcon(p, more.adjusted(5, 5, -5, -5), "more", on_more ? T().text : T().text_muted);
    }
  }
  p.restore();
  DrawScrollHint(p, r, v.scroll, VisibleRows(list), static_cast<int>(items.size()));
}

void DrawRecordList(QPainter& p, DUI::CRecordList& list, const QRectF& r, const ControlView& v) {
  DrawPanel(p, r);
  const std::vector<DUI::CRecordList::Record> rows_data = list.GetRecordItems();
  const std::vector<QRectF> rows = ItemRects(list, v.scroll);
  const int sel = list.GetCurSel();
  p.save();
  p.setClipRect(r.adjusted(1, 1, -1, -1));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t idx = i + static_cast<std::size_t>(v.scroll);
    if (idx >= rows_data.size()) break;
    const auto& rec = rows_data[idx];
    const QRectF row = rows[i];
    const bool selected = static_cast<int>(idx) == sel;
    DrawRowBackground(p, row, selected, v.hover_index == static_cast<int>(idx));
    // A one-based row number, right-aligned in a 28-pixel column.
    DrawText(p, QRectF(row.left() + 12, row.top(), 28, row.height()), QString::number(idx + 1),
             UiFont(11), T().text_disabled, Qt::AlignRight | Qt::AlignVCenter);
    const char* icon = "clock";
    QColor tint = T().text_muted;
    // Types 2..5 choose a key or mouse icon, and types 2 and 4 are tinted with the accent. Other
    // types show a clock, and type 1 text is muted.
    switch (rec.type) {
      case 2: icon = "key_down"; tint = T().accent; break;
      case 3: icon = "key_up"; break;
      case 4: icon = "mouse"; tint = T().accent; break;
      case 5: icon = "mouse"; break;
      default: break;
    }
    PaintIcon(p, QRectF(row.left() + 50, row.center().y() - 9, 18, 18), icon, tint);
    DrawText(p, row.adjusted(78, 0, -12, 0), Q(rec.text), FontOf(list, 0.95),
             rec.type == 1 ? T().text_muted : T().text, Qt::AlignLeft | Qt::AlignVCenter);
  }
  p.restore();
  DrawScrollHint(p, r, v.scroll, VisibleRows(list), static_cast<int>(rows_data.size()));
}

// ---- performance page ----

void DrawReportRates(QPainter& p, DUI::ReporteCtrl& rc, const QRectF& r, const ControlView& v) {
  const std::vector<DUI::ReporteCtrl::Item> items = rc.GetItems();
  const std::vector<QRectF> rects = ItemRects(rc, 0);
  if (rects.empty()) return;
  // The frame is the union of all item rects, padded by 3.
  QRectF frame = rects.front();
  for (const QRectF& x : rects) frame = frame.united(x);
  Panel(p, frame.adjusted(-3, -3, 3, 3), 12, T().field, T().border);
  const int sel = rc.GetSelectItem();
  for (std::size_t i = 0; i < items.size() && i < rects.size(); ++i) {
    const bool selected = static_cast<int>(i) == sel;
    const bool hover = v.hover_index == static_cast<int>(i);
    if (selected || hover) {
      p.setPen(Qt::NoPen);
      p.setBrush(selected ? T().accent : T().hover);
      p.drawRoundedRect(rects[i], 9, 9);
    }
    DrawText(p, rects[i], Q(items[i].text), FontOf(rc),
             selected ? T().accent_text : rc.IsEnabled() ? T().text : T().text_disabled,
             Qt::AlignCenter);
  }
  (void)r;
}

void DrawDpiStages(QPainter& p, DUI::DPIControl& dpi, const QRectF&, const ControlView& v) {
  const std::vector<DUI::DPIControl::Stage> stages = dpi.GetStages();
  const std::vector<QRectF> rects = ItemRects(dpi, 0);
  const int sel = dpi.GetSelectItem();
  for (std::size_t i = 0; i < stages.size() && i < rects.size(); ++i) {
    const QRectF card = rects[i];
    const bool selected = static_cast<int>(i) == sel;
    const bool hover = v.hover_index == static_cast<int>(i);
    const QColor colour = FromColorRef(stages[i].colour);
    QLinearGradient g(card.topLeft(), card.bottomLeft());
    g.setColorAt(0, selected ? AccentAlpha(40) : T().panel_raised);
    g.setColorAt(1, selected ? AccentAlpha(16) : T().panel);
    p.setPen(QPen(selected ? T().accent : hover ? T().border_strong.lighter(125) : T().border,
                  selected ? 2.0 : 1.0));
    p.setBrush(g);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Colour strip and swatch.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The swatch and value rects come from ItemPartRect, the same rects HitItem tests.
    const QRectF sw = ItemPartRect(dpi, static_cast<int>(i), kPartColour, 0);
    const bool on_swatch = hover && v.hover_part == kPartColour;
    p.setPen(QPen(on_swatch ? QColor(Qt::white) : QColor(0, 0, 0, 100), on_swatch ? 2.0 : 1.0));
    p.drawEllipse(sw.adjusted(3, 3, -3, -3));
    DrawText(p, QRectF(card.left() + 12, card.top() + 8, card.width() - 24, 20),
             QString::number(i + 1), UiFont(11.5), selected ? T().accent : T().text_muted,
             Qt::AlignLeft | Qt::AlignVCenter);
    // A stage at editing_index draws neither its value nor "DPI". While the control is editing,
    // the selected stage shows the edit text instead of its number.
    if (static_cast<int>(i) != v.editing_index) {
      const QRectF value = ItemPartRect(dpi, static_cast<int>(i), kPartValue, 0);
      const bool editing_this = dpi.IsEditing() && selected;
      const QString text = editing_this ? Q(dpi.GetEditText()) : QString::number(stages[i].value);
      DrawText(p, value, text, UiFont(std::min(22.0, value.height() * 0.7), true),
               selected ? T().text : T().text.darker(115), Qt::AlignCenter);
      DrawText(p, QRectF(card.left(), value.bottom() - 4, card.width(), 18), QStringLiteral("DPI"),
               UiFont(10.5), T().text_muted, Qt::AlignHCenter | Qt::AlignTop);
    }
  }
}

}  // namespace

// ---- geometry ----

QRectF ToRectF(const DUI::Rect& r) {
  return QRectF(r.left, r.top, r.Width(), r.Height());
}

QRectF SliderTrack(DUI::SliderBase& slider) {
  const QRectF r = ToRectF(slider.GetRect());
  const bool labels = dynamic_cast<DUI::DPISlider*>(&slider) != nullptr && r.height() >= 40;
  // The track is 6 tall and inset 12 at each side. DPI sliders at least 40 tall raise it to at
  // most 14 below the top, leaving room for the end labels.
  const double cy = labels ? r.top() + std::min(r.height() / 2, 14.0) : r.center().y();
  const double h = 6;
  return QRectF(r.left() + 12, cy - h / 2, std::max(1.0, r.width() - 24), h);
}

int SliderPositionAt(DUI::SliderBase& slider, double x) {
  const QRectF track = SliderTrack(slider);
  const int min = slider.GetMin();
  const int max = slider.GetMax();
  // The inverse of the drawn fraction, rounded to the nearest step. With a track from 12 to 212,
  // min 0 and max 10, x 117 gives 0.525, then 5.25, then 5. Points outside the track clamp to min
  // or max.
  const double frac = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
  return min + static_cast<int>(std::lround(frac * (max - min)));
}

std::uint32_t PaletteColourAt(DUI::MPalette& palette, QPointF point) {
  const QRectF field = ToRectF(palette.GetRect()).adjusted(1, 1, -1, -1);
  // The clamps match DrawPalette's gradient, so a point outside the field picks the nearest edge
  // colour. Value is always full.
  const double hue = std::clamp((point.x() - field.left()) / field.width(), 0.0, 0.9999);
  const double sat = 1.0 - std::clamp((point.y() - field.top()) / field.height(), 0.0, 1.0);
  return ToColorRef(QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(sat), 1.0f));
}

// Only the three scrolling list types have rows, and the rest return 0. ItemPartRect and HitItem
// use that 0 to tell that indices are not shifted by scroll. The result is at least 1.
int VisibleRows(MControl& c) {
  if (As<DUI::TextList>(c) == nullptr && As<DUI::CRecordList>(c) == nullptr &&
      As<DUI::MouseKeyCtrl>(c) == nullptr) {
    return 0;
  }
  return std::max(1, (c.GetRect().Height() - 12) / RowHeight(c));
}

std::vector<QRectF> ItemRects(MControl& c, int scroll) {
  const QRectF r = ToRectF(c.GetRect());
  std::vector<QRectF> out;
  // Hidden tabs get an empty rect, so indices stay aligned with the model's items. Tabs without an
  // explicit size are 56 high, or an equal share of the width that counts hidden tabs too.
  if (auto* tabs = As<DUI::MTabCtrl>(c)) {
    const std::vector<DUI::MTabCtrl::Item> items = tabs->GetItems();
    const bool vertical = Vertical(r);
    double at = vertical ? r.top() : r.left();
    for (const auto& it : items) {
      if (!it.visible) {
        out.emplace_back();
        continue;
      }
      if (vertical) {
        const double h = it.height > 0 ? it.height : 56;
        out.emplace_back(r.left(), at, r.width(), h);
        at += h;
      } else {
        const double w = it.width > 0 ? it.width : r.width() / static_cast<double>(std::max<std::size_t>(1, items.size()));
        out.emplace_back(at, r.top(), w, r.height());
        at += w;
      }
    }
    return out;
  }
  if (auto* list = As<DUI::CDeviceList>(c)) {
    const int n = list->GetCount();
    if (n == 0) return out;
    const double gap = 18;
    // Cards are at most 250 wide with 18-pixel gaps, centred as a row. Height is 1.45 times the
    // width, at least 260 but never more than the rect. Three cards in 900 are 250 wide and start
    // 57 in.
    const double w = std::min(250.0, (r.width() - gap * (n - 1)) / n);
    const double h = std::min(r.height(), std::max(w * 1.45, 260.0));
    const double total = w * n + gap * (n - 1);
    double x = r.left() + std::max(0.0, (r.width() - total) / 2);
    for (int i = 0; i < n; ++i, x += w + gap) out.emplace_back(x, r.top(), w, h);
    return out;
  }
  if (auto* mouse = As<DUI::MouseCtrl>(c)) {
    const QFont font = FontOf(*mouse, 0.93);
    for (const auto& it : mouse->GetItems()) {
      const QRectF label = MouseLabelRect(it, r, font);
      // Each label's hit area extends 8 pixels below it, over its line.
      out.push_back(label.united(QRectF(label.left(), label.bottom(), label.width(), 8)));
    }
    return out;
  }
  if (As<DUI::ReporteCtrl>(c) != nullptr || As<DUI::DPIControl>(c) != nullptr) {
    const int n = As<DUI::ReporteCtrl>(c) != nullptr ? As<DUI::ReporteCtrl>(c)->GetItemCount()
                                                     : As<DUI::DPIControl>(c)->GetItemCount();
    if (n == 0) return out;
    const bool rates = As<DUI::ReporteCtrl>(c) != nullptr;
    // DPI stages in a tall rect stack vertically, each slot up to 72 high with 8 pixels left
    // empty.
    if (!rates && Vertical(r)) {
      const double h = std::min(72.0, r.height() / n);
      for (int i = 0; i < n; ++i) out.emplace_back(r.left(), r.top() + i * h, r.width(), h - 8);
      return out;
    }
    // Otherwise items sit in a row. Rates are up to 140 wide with 4-pixel gaps and a 3-pixel
    // margin, vertically centred and at most 36 high. DPI stages are up to 132 wide with 12-pixel
    // gaps and full height.
    const double gap = rates ? 4 : 12;
    const double max_w = rates ? 140 : 132;
    const double w = std::min(max_w, (r.width() - gap * (n - 1) - (rates ? 6 : 0)) / n);
    const double h = rates ? std::min(r.height() - 6, 36.0) : r.height();
    double x = r.left() + (rates ? 3 : 0);
    const double y = rates ? r.center().y() - h / 2 : r.top();
    for (int i = 0; i < n; ++i, x += w + gap) out.emplace_back(x, y, w, h);
    return out;
  }
  int count = 0;
  if (auto* keys = As<DUI::MouseKeyCtrl>(c)) count = keys->GetItemCount();
  else if (auto* text = As<DUI::TextList>(c)) count = text->GetItemCount();
  else if (auto* rec = As<DUI::CRecordList>(c)) count = rec->GetItemCount();
  else return out;
  const int rh = RowHeight(c);
  const int visible = VisibleRows(c);
  // Produces only the visible window, starting at scroll, placed below a 6-pixel top margin. Slot
  // positions are relative to that window.
  for (int i = std::max(0, scroll); i < count && i < scroll + visible; ++i) {
    out.emplace_back(r.left() + 2, r.top() + 6 + (i - scroll) * rh, r.width() - 4, rh);
  }
  return out;
}

QRectF ItemPartRect(MControl& c, int index, int part, int scroll) {
  const std::vector<QRectF> rects = ItemRects(c, scroll);
  const bool scrolls = VisibleRows(c) > 0;
  // Scrolling lists take an absolute index but have windowed rects, so the slot is index - scroll.
  // An out-of-range slot gives an empty rect.
  const int slot = scrolls ? index - scroll : index;
  if (slot < 0 || slot >= static_cast<int>(rects.size())) return {};
  const QRectF item = rects[static_cast<std::size_t>(slot)];
  if (As<DUI::DPIControl>(c) != nullptr) {
    // DPI cards have a swatch square of at most 26 at the top right and a value band up to 34
    // high, just below the centre.
    const double s = std::min(26.0, item.width() * 0.3);
    if (part == kPartColour) return QRectF(item.right() - s - 8, item.top() + 6, s, s);
    if (part == kPartValue) {
      const double h = std::min(34.0, item.height() * 0.4);
      return QRectF(item.left() + 8, item.center().y() - h / 2 + 4, item.width() - 16, h);
    }
    return item;
  }
  // Other lists have a 28-pixel "more" button 10 in from the right, and a value area that leaves
  // room for it.
  if (part == kPartMore) return QRectF(item.right() - 38, item.center().y() - 14, 28, 28);
  if (part == kPartValue) return item.adjusted(12, 4, -44, -4);
  return item;
}

int HitItem(MControl& c, QPointF point, int scroll, int* part) {
  // part defaults to the body and is refined only for macro lists and DPI stages. Callers that do
  // not need it pass null.
  if (part != nullptr) *part = kPartBody;
  const std::vector<QRectF> rects = ItemRects(c, scroll);
  const bool scrolls = VisibleRows(c) > 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (!rects[i].contains(point)) continue;
    const int index = static_cast<int>(i) + (scrolls ? scroll : 0);
    if (part != nullptr) {
      if (As<DUI::MacroList>(c) != nullptr &&
          ItemPartRect(c, index, kPartMore, scroll).contains(point)) {
        *part = kPartMore;
      } else if (As<DUI::DPIControl>(c) != nullptr) {
        // The swatch is tested 3 pixels wider than its part rect on each side, while it is drawn 3
        // pixels inside that rect.
        if (ItemPartRect(c, index, kPartColour, scroll).adjusted(-3, -3, 3, 3).contains(point)) {
          *part = kPartColour;
        } else if (ItemPartRect(c, index, kPartValue, scroll).contains(point)) {
          *part = kPartValue;
        }
      }
    }
    // The first rect containing the point wins. The function returns -1 when no item holds the
    // point.
    return index;
  }
  return -1;
}

bool IsContainer(MControl& c) {
  return As<DUI::CArea>(c) != nullptr;
}

bool IsClickable(MControl& c) {
  // Containers, text, pictures, battery, progress and edits are not clickable. Every other control
  // is.
  if (IsContainer(c) || As<DUI::MText>(c) != nullptr || As<DUI::MPicture>(c) != nullptr ||
      As<DUI::BatteryCtrl>(c) != nullptr || As<DUI::MProgress>(c) != nullptr ||
      As<DUI::MEdit>(c) != nullptr) {
    return false;
  }
  return true;
}

// ---- drawing ----

void PaintWindowBackground(QPainter& p, const QRectF& r, const std::string& image,
                           bool main_window) {
  (void)image;
  // A diagonal gradient from the window top colour to the window colour. The image argument is not
  // used.
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, T().window_top);
  g.setColorAt(1, T().window);
  p.fillRect(r, g);
  if (main_window) {
    // A soft accent glow behind the page area.
    QRadialGradient glow(QPointF(r.width() * 0.62, r.height() * 0.08), r.width() * 0.45);
    glow.setColorAt(0, AccentAlpha(20));
    glow.setColorAt(1, AccentAlpha(0));
    p.fillRect(r, glow);
    // The shell's frame: the device column darker, hairlines under the title bar and above
    // the bottom bar.
    const QRectF column(r.left(), r.top() + 50, 200, r.height() - 100);
    p.fillRect(column, QColor(0, 0, 0, 46));
    p.setPen(QPen(QColor(255, 255, 255, 14), 1.0));
    p.drawLine(QPointF(column.right() + 0.5, column.top()),
               QPointF(column.right() + 0.5, column.bottom()));
    p.drawLine(QPointF(r.left(), r.top() + 50.5), QPointF(r.right(), r.top() + 50.5));
    p.drawLine(QPointF(r.left(), r.bottom() - 50.5), QPointF(r.right(), r.bottom() - 50.5));
  }
  p.setPen(QPen(T().border, 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

void PaintControl(QPainter& p, MControl& c, const ControlView& v) {
  // The first matching type in this chain decides how the control is drawn. A control that matches
  // none draws nothing but its disabled dimming.
  const QRectF r = ToRectF(c.GetRect());
  if (r.isEmpty()) return;
  p.save();
  // Disabled controls are dimmed as a whole here, on top of their own disabled colours.
  // save/restore ends the dimming.
  if (!c.IsEnabled()) p.setOpacity(0.55);
  if (auto* b = As<DUI::MButton>(c)) {
    DrawButton(p, *b, r, v);
  } else if (auto* combo = As<DUI::MComboBox>(c)) {
    DrawCombo(p, *combo, r, v);
  } else if (auto* edit = As<DUI::MEdit>(c)) {
    DrawField(p, r, edit->HasFocus(), v.hovered, edit->IsEnabled());
  } else if (auto* tabs = As<DUI::MTabCtrl>(c)) {
    DrawTabs(p, *tabs, r, v);
  } else if (auto* slider = As<DUI::SliderBase>(c)) {
    DrawSlider(p, *slider, r, v);
  } else if (auto* prog = As<DUI::MProgress>(c)) {
    DrawProgress(p, *prog, r, v);
  } else if (auto* bat = As<DUI::BatteryCtrl>(c)) {
    DrawBattery(p, *bat, r);
  } else if (auto* pal = As<DUI::MPalette>(c)) {
    DrawPalette(p, *pal, r);
  } else if (auto* devices = As<DUI::CDeviceList>(c)) {
    DrawDeviceList(p, *devices, r, v);
  } else if (auto* mouse = As<DUI::MouseCtrl>(c)) {
    DrawMouseCtrl(p, *mouse, r, v);
  } else if (auto* keys = As<DUI::MouseKeyCtrl>(c)) {
    DrawKeyList(p, *keys, r, v);
  } else if (auto* list = As<DUI::TextList>(c)) {
    DrawTextList(p, *list, r, v);
  } else if (auto* rec = As<DUI::CRecordList>(c)) {
    DrawRecordList(p, *rec, r, v);
  } else if (auto* rates = As<DUI::ReporteCtrl>(c)) {
    DrawReportRates(p, *rates, r, v);
  } else if (auto* dpi = As<DUI::DPIControl>(c)) {
    DrawDpiStages(p, *dpi, r, v);
  } else if (auto* area = As<DUI::CArea>(c)) {
    const ArtRef art = ResolveImage(c.GetImage());
    // Round areas, and areas whose image names a panel or background, get the framed panel.
    if (As<DUI::CRoundArea>(c) != nullptr || art.role == ArtRole::kPanel ||
        art.role == ArtRole::kBackground) {
      DrawPanel(p, r);
    }
    // A fill asked for with SetTransparent is drawn in any colour, black too (a colour
    // preview); an area never given one stays see-through.
    if (area->GetFillColor() != 0 || area->GetFillAlpha() != 255) {
      Panel(p, r, std::min(10.0, r.height() / 2), FromColorRef(area->GetFillColor()),
            QColor(255, 255, 255, 40));
    }
  } else if (auto* text = As<DUI::MText>(c)) {
    DrawText(p, r, Q(text->GetTitle()), FontOf(*text), TextColour(*text, T().text),
             Flags(text->GetAlignment()));
  } else if (As<DUI::MPicture>(c) != nullptr) {
    const ArtRef art = ResolveImage(c.GetImage());
    // Panels and backgrounds draw the framed panel, and icons are drawn muted. Anything else goes
    // through PaintImage, which draws nothing for kNone and the other face roles.
    if (art.role == ArtRole::kPanel || art.role == ArtRole::kBackground) {
      DrawPanel(p, r);
    } else if (art.role == ArtRole::kIcon) {
      PaintIcon(p, r, art.key, T().text_muted);
    } else {
      PaintImage(p, r, c.GetImage(), T().text_muted);
    }
  }
  p.restore();
}

}  // namespace qv::gui
