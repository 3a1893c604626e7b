#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "gui/art.h"
#include "gui/key_map.h"
#include "gui/theme.h"
#include "gui_support.h"

namespace qv::gui {
namespace {

TEST(Art, ImageNamesResolveToRoles) {
  test::App();
  const struct {
    const char* image;
    ArtRole role;
    const char* key;
  } cases[] = {
      {"icon\\tab_home.png", ArtRole::kIcon, "home"},
      {"icon//icon_windows.png", ArtRole::kIcon, "pointer"},
      {"BTN_RESET.PNG", ArtRole::kIcon, "reset"},
      {"sysbtn_close.png", ArtRole::kIcon, "close"},
      {"icon_add.png", ArtRole::kIcon, "add"},  // prefix dropped when the rest names an icon
      {"strix_pro.png", ArtRole::kModelCard, "strix_pro"},
      {"device\\strix_pro.png", ArtRole::kModelCard, "strix_pro"},
      {"vireo_air_top.png", ArtRole::kModelTop, "vireo_air"},
      {"device\\nova.png", ArtRole::kModelCard, "nova"},  // a model we have no art for
      {"nova_top.png", ArtRole::kModelTop, "nova"},
      {"img_button.png", ArtRole::kButton, "img_button"},
      {"main_bkg.png", ArtRole::kBackground, "main_bkg"},
      {"logo.png", ArtRole::kLogo, "logo"},
      {"something_else.png", ArtRole::kUnknown, "something_else"},
      {"", ArtRole::kNone, ""},
  };
  for (const auto& c : cases) {
    const ArtRef ref = ResolveImage(c.image);
    EXPECT_EQ(ref.role, c.role) << c.image;
    EXPECT_EQ(ref.key, c.key) << c.image;
  }
}

TEST(Art, EveryModelOfTheCatalogueHasBothDrawings) {
  test::App();
  for (const char* model : {"strix_pro", "lance", "shade", "vireo", "vireo_air", "generic"}) {
    EXPECT_TRUE(HasModelArt(model, false)) << model << " in " << SkinFolder().toStdString();
    EXPECT_TRUE(HasModelArt(model, true)) << model;
  }
  for (const char* icon :
       {"home", "keys", "macro", "light", "dpi", "settings", "close", "minimize", "reset", "add",
        "delete", "import", "export", "record", "tray", "wired", "receiver", "battery"}) {
    EXPECT_TRUE(HasIconArt(icon)) << icon;
  }
}

int PaintedPixels(const std::function<void(QPainter&)>& paint) {
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    paint(p);
  }
  int painted = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  return painted;
}

// A missing drawing falls back to a neutral one: never a blank spot, even without a skin folder.
TEST(Art, MissingArtStillDrawsSomething) {
  test::App();
  const QRectF box(0, 0, 64, 64);
  EXPECT_GT(PaintedPixels([&](QPainter& p) { PaintModel(p, box, "nova", false); }), 100);
  EXPECT_GT(PaintedPixels([&](QPainter& p) { PaintImage(p, box, "no_such.png", Qt::white); }), 20);
  EXPECT_GT(PaintedPixels([&](QPainter& p) { PaintIcon(p, box, "no_such_icon", Qt::white); }), 20);
  const QString saved = SkinFolder();
  SetSkinFolder(QStringLiteral("/nonexistent"));
  EXPECT_GT(PaintedPixels([&](QPainter& p) { PaintModel(p, box, "strix_pro", true); }), 100);
  EXPECT_GT(PaintedPixels([&](QPainter& p) { PaintLogo(p, box); }), 20);
  SetSkinFolder(saved);
  EXPECT_GT(PaintedPixels([&](QPainter& p) { PaintModel(p, box, "strix_pro", true); }), 100);
}

TEST(Theme, ColourRefRoundTripsAndFontFallsBack) {
  test::App();
  const QColor c = FromColorRef(0x00FFA53Du);  // red in the low byte
  EXPECT_EQ(c, QColor(0x3D, 0xA5, 0xFF));
  EXPECT_EQ(ToColorRef(c), 0x00FFA53Du);
  EXPECT_EQ(FromArgb(0xFF3DA5FFu), QColor(0x3D, 0xA5, 0xFF));
  EXPECT_EQ(CurrentTheme().accent.rgb(), FromArgb(DUI::Manager::kSelectColor).rgb());
  // A font the system lacks falls back to the UI family instead of Qt's substitute.
  EXPECT_EQ(UiFont(13, false, "No Such Font Family").family(), UiFontFamily());
  EXPECT_EQ(UiFont(13).pixelSize(), 13);
}

// Chinese texts draw with an installed Chinese font, whatever the Latin UI font is.
TEST(Theme, UiFontFallsBackToAnInstalledChineseFont) {
  test::App();
  auto writes_chinese = [](const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
  };
  bool installed = false;
  for (const QString& family : QFontDatabase::families()) installed |= writes_chinese(family);
  if (!installed) GTEST_SKIP() << "no Chinese font installed";
  for (const QFont& font : {UiFont(13), UiFont(16, true), UiFont(13, false, "No Such Family")}) {
    const QStringList families = font.families();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families.front(), UiFontFamily());
    bool chinese = false;
    for (const QString& f : families) chinese |= writes_chinese(f);
    EXPECT_TRUE(chinese) << families.join(QStringLiteral(", ")).toStdString();
  }
}

// What the combination field shows comes from the layout's keysym: printable keys upper-cased,
// nothing for keys that print control characters or blanks, and nothing for the keypad.
TEST(KeyMap, LayoutNamesOfKeysyms) {
  const struct {
    std::uint32_t keysym;
    const char* name;
  } cases[] = {
      {0x7A, "Z"},         // z
      {0x79, "Y"},         // y
      {0xF6, "\xC3\x96"},  // odiaeresis: Ö
      {0x23, "#"},         // numbersign
      {0x31, "1"},
      {0xFFBE, ""},  // F1
      {0xFF0D, ""},  // Return
      {0xFF09, ""},  // Tab
      {0xFF1B, ""},  // Escape
      {0x20, ""},    // space
      {0xFFE1, ""},  // Shift_L
      {0xFFB7, ""},  // KP_7
      {0xFE52, ""},  // dead_circumflex
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LayoutKeyName(c.keysym), c.name) << std::hex << c.keysym;
}

}  // namespace
}  // namespace qv::gui
