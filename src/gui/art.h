// Our vector art: icons, the logo and a drawing of each mouse model, all SVG from the skin
// folder. Image names of the model ("btn_reset.png", "icon\\tab_home.png", "strix_pro.png") name
// roles; ResolveImage maps them to art, and anything unknown draws a neutral picture, never
// nothing.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <string>

class QPainter;

namespace qv::gui {

enum class ArtRole {
  kNone,        // drawn by the control itself (slider bars, tab item backgrounds)
  kBackground,  // window backgrounds
  kPanel,       // framed areas and list backgrounds
  kButton,      // text button face
  kField,       // edit field face
  kCombo,       // drop-down face
  kIcon,        // a tintable icon; key = icon name
  kLogo,
  kModelCard,   // a model's picture for the device cards; key = model name
  kModelTop,    // a model seen from above, for the key page; key = model name
  kUnknown,     // a name we have no art for: a neutral picture
};

struct ArtRef {
  ArtRole role = ArtRole::kNone;
  std::string key;
};

// "icon\\tab_home.png" -> "tab_home": the base name, lower case, without folder or extension.
std::string ImageBaseName(const std::string& image);
ArtRef ResolveImage(const std::string& image);

// The skin folder: set explicitly, else "skins" beside the executable, else
// ../share/quorvex/skins, else the model's theme name relative to the working folder.
void SetSkinFolder(const QString& folder);
QString SkinFolder();

// Draws a tinted icon centred in `rect`, square. Unknown names draw a neutral glyph.
void PaintIcon(QPainter& painter, const QRectF& rect, const std::string& icon, const QColor& tint);
// Draws a model picture fitted into `rect`; a model without art gets the generic mouse.
void PaintModel(QPainter& painter, const QRectF& rect, const std::string& model, bool top_view);
void PaintLogo(QPainter& painter, const QRectF& rect);
// Draws any image name by its role (icons tinted with `tint`).
void PaintImage(QPainter& painter, const QRectF& rect, const std::string& image,
                const QColor& tint);
// Whether the skin folder holds art for the icon or model name (tests, fallbacks).
bool HasIconArt(const std::string& icon);
bool HasModelArt(const std::string& model, bool top_view);

}  // namespace qv::gui
