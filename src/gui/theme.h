// The one dark theme of the program: colours, fonts and the metrics every control shares.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <cstdint>
#include <string>

namespace qv::gui {

struct Theme {
  // Surfaces, from the window background up to raised controls.
  QColor window{0x12, 0x15, 0x1B};
  QColor window_top{0x18, 0x1C, 0x24};
  QColor panel{0x1B, 0x20, 0x29};
  QColor panel_raised{0x23, 0x29, 0x34};
  QColor field{0x14, 0x18, 0x1F};
  QColor hover{0x2C, 0x33, 0x40};
  QColor border{0x2E, 0x35, 0x42};
  QColor border_strong{0x3D, 0x46, 0x56};
  // Texts.
  QColor text{0xE8, 0xEC, 0xF2};
  QColor text_muted{0x93, 0x9C, 0xAD};
  QColor text_disabled{0x5A, 0x62, 0x70};
  // The accent, the model's selection colour, used for every selection and highlight.
  QColor accent{0x3D, 0xA5, 0xFF};
  QColor accent_text{0x06, 0x12, 0x1E};
  QColor success{0x3D, 0xD6, 0x8C};
  QColor warning{0xFF, 0xB3, 0x47};
  QColor danger{0xFF, 0x5A, 0x5F};
  double radius = 8.0;
};

const Theme& CurrentTheme();

// The accent with an alpha, for selection fills and glows.
QColor AccentAlpha(int alpha);

// The font family the whole UI uses: "Open Sans Semibold" when installed, else the system sans.
// Installed fonts that draw the texts the UI font cannot (Chinese), in order of preference.
QStringList UiFallbackFamilies();
QString UiFontFamily();
// A UI font of `pixel_size` logical pixels; `name` from the model wins when installed.
QFont UiFont(double pixel_size, bool bold = false, const std::string& name = {});

// Colours as the model keeps them.
QColor FromColorRef(std::uint32_t colour_ref);  // 0x00BBGGRR
std::uint32_t ToColorRef(const QColor& colour);
QColor FromArgb(std::uint32_t argb);  // 0xAARRGGBB; alpha 0 reads as opaque

QString ToQString(const std::string& utf8);
std::string FromQString(const QString& text);

}  // namespace qv::gui
