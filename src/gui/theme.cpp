/*
 * Holds the single dark theme and the conversions the renderer uses for fonts, colour encodings
 * and UTF-8 strings. The UI family and the CJK fallback list are each probed against the font
 * database once, on first use, and kept for the program's life, so fonts installed later go
 * unseen.
 */
#include "gui/theme.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace qv::gui {

const Theme& CurrentTheme() {
  // Built on the first call; every call returns the same object.
  static const Theme theme;
  return theme;
}

QColor AccentAlpha(int alpha) {
  QColor c = CurrentTheme().accent;
  c.setAlpha(alpha);
  return c;
}

namespace {

bool HasFamily(const QString& family) {
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace

QStringList UiFallbackFamilies() {
  // Latin fonts have no Chinese; without a named fallback the font system may pick a serif or
  // Japanese-shaped CJK face, or none. Sans faces for simplified Chinese first.
  static const QStringList families = [] {
    QStringList found;
    for (const char* name :
         {"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei",
          "WenQuanYi Zen Hei", "Noto Sans CJK TC", "Noto Sans CJK JP", "Droid Sans Fallback"}) {
      if (HasFamily(QString::fromLatin1(name))) found << QString::fromLatin1(name);
    }
    return found;
  }();
  return families;
}

QString UiFontFamily() {
  static const QString family = [] {
    if (HasFamily(QStringLiteral("Open Sans Semibold")))
      return QStringLiteral("Open Sans Semibold");
    if (HasFamily(QStringLiteral("Open Sans"))) return QStringLiteral("Open Sans");
    return QGuiApplication::font().family();
  }();
  return family;
}

QFont UiFont(double pixel_size, bool bold, const std::string& name) {
  QString family = UiFontFamily();
  // Any other installed family the model names replaces the UI family; unknown names silently keep
  // it.
  if (!name.empty()) {
    const QString wanted = ToQString(name);
    if (wanted.compare(QStringLiteral("Open Sans Semibold"), Qt::CaseInsensitive) != 0 &&
        HasFamily(wanted)) {
      family = wanted;
    }
  }
  QFont font(family);
  font.setFamilies(QStringList{family} + UiFallbackFamilies());
  // Rounded to nearest with a floor of 1: 12.5 gives 13 and 0.2 gives 1.
  font.setPixelSize(std::max(1, static_cast<int>(pixel_size + 0.5)));
  // "Open Sans" without the Semibold face installed gets the semibold weight instead.
  if (bold) {
    font.setWeight(QFont::Bold);
  } else if (family == QStringLiteral("Open Sans")) {
    font.setWeight(QFont::DemiBold);
  }
  font.setHintingPreference(QFont::PreferVerticalHinting);
  return font;
}

// Red sits in the low byte: 0x00332211 reads as red 0x11, green 0x22 and blue 0x33; alpha is not
// kept either way.
QColor FromColorRef(std::uint32_t colour_ref) {
  return QColor(static_cast<int>(colour_ref & 0xFFu), static_cast<int>((colour_ref >> 8) & 0xFFu),
                static_cast<int>((colour_ref >> 16) & 0xFFu));
}

std::uint32_t ToColorRef(const QColor& colour) {
  return static_cast<std::uint32_t>(colour.red()) |
         (static_cast<std::uint32_t>(colour.green()) << 8) |
         (static_cast<std::uint32_t>(colour.blue()) << 16);
}

QColor FromArgb(std::uint32_t argb) {
  QColor c(static_cast<int>((argb >> 16) & 0xFFu), static_cast<int>((argb >> 8) & 0xFFu),
           static_cast<int>(argb & 0xFFu));
  const int alpha = static_cast<int>((argb >> 24) & 0xFFu);
  // 0x00FF0000 gives opaque red, while 0x80FF0000 gives red at half alpha.
  c.setAlpha(alpha == 0 ? 255 : alpha);
  return c;
}

QString ToQString(const std::string& utf8) {
  // The explicit length keeps embedded NULs and needs no terminator.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace qv::gui
