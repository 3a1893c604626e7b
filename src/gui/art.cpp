/*
 * Turns image names from the UI model into SVG art drawn with QPainter, and falls back to pictures
 * drawn in code when no file loads. ResolveImage reduces a name to its lower-case base name and
 * classifies it in order: the role table, then the alias table, then icon files on disk, then
 * prefix stripping, then a "_top" suffix, then the device folder. PaintImage dispatches on that
 * role to PaintIcon, PaintModel or PaintLogo, which load files through a cache of renderers keyed
 * by path and tint. Every file lookup goes through SkinFolder, which is resolved once and kept in
 * the shared cache. SetSkinFolder replaces the folder and empties the renderer cache, so later
 * draws reread the files.
 */
#include "gui/art.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "ui/manager.h"
#include "gui/theme.h"

namespace qv::gui {
namespace {

// Model image names map to icons by role.
struct IconAlias {
  const char* image;
  const char* icon;
};
// Checked after kRoles, so a base name listed in both tables takes its role from kRoles. Several
// images may share one icon, as both close buttons do with "close".
constexpr IconAlias kIconAliases[] = {
    {"tab_home", "home"},         {"tab_key", "keys"},
    {"tab_dpi", "dpi"},           {"tab_macro", "macro"},
    {"tab_light", "light"},       {"tab_set", "settings"},
    {"sysbtn_close", "close"},    {"btn_close", "close"},
    {"sysbtn_min", "minimize"},   {"sysbtn_maximize", "maximize"},
    {"sysbtn_restore", "restore"}, {"sysbtn_setting", "settings"},
    {"btn_reset", "reset"},       {"btn_more", "more"},
    {"icon_rec", "record"},       {"icon_stop_rec", "stop"},
    {"icon_list", "list"},        {"img_recorditem_up", "arrow_up"},
    {"img_recorditem_down", "arrow_down"}, {"icon_arrow_up", "chevron_up"},
    {"img_btn_pre", "chevron_left"}, {"img_btn_next", "chevron_right"},
    {"img_return", "back"},       {"icon_windows", "pointer"},
    {"icon_charge", "bolt"},       {"icon_info", "info"},      {"icon_battery_bkg", "battery"},
    {"icon_batteryvalue", "battery"}, {"device_mode", "receiver"},
    {"img_nodevice", "no_mouse"},
};

struct RoleName {
  const char* image;
  ArtRole role;
};
// Exact base-name matches, tried first in ResolveImage. PaintImage draws nothing for kNone or for
// the face roles (background, panel, button, field, combo), so those names are left to the
// controls that use them.
constexpr RoleName kRoles[] = {
    {"main_bkg", ArtRole::kBackground},     {"bk_prompt", ArtRole::kBackground},
    {"img_area", ArtRole::kPanel},          {"img_area2", ArtRole::kPanel},
    {"img_area_caption", ArtRole::kNone},   {"img_area_content", ArtRole::kPanel},
    {"area_device", ArtRole::kPanel},       {"img_tab_bkg", ArtRole::kPanel},
    {"img_list_bkg", ArtRole::kPanel},      {"img_key_bkg", ArtRole::kPanel},
    {"img_upgrade_bkg", ArtRole::kPanel},   {"img_tabitem_bkg", ArtRole::kNone},
    {"img_button", ArtRole::kButton},       {"img_edit", ArtRole::kField},
    {"img_combobox", ArtRole::kCombo},      {"img_slider_bar", ArtRole::kNone},
    {"img_dpi_bar", ArtRole::kNone},        {"logo", ArtRole::kLogo},
    {"quorvex", ArtRole::kLogo},
};

// Returns the first candidate that holds an "icons" subfolder. If none does, the first candidate
// is returned anyway, so later lookups find no files and use drawn art. Without a QCoreApplication
// instance the working folder is used as the base.
QString FindSkinFolder() {
  const QString exe_dir = QCoreApplication::instance() != nullptr
                              ? QCoreApplication::applicationDirPath()
                              : QDir::currentPath();
  const QString theme = ToQString(DUI::Manager::GetTheme());
  const QStringList candidates = {exe_dir + QStringLiteral("/skins"),
                                  exe_dir + QStringLiteral("/../share/quorvex/skins"),
                                  QDir::current().filePath(theme.isEmpty() ? QStringLiteral("skins")
                                                                           : theme)};
  for (const QString& c : candidates) {
    if (QFileInfo(c + QStringLiteral("/icons")).isDir()) return QDir::cleanPath(c);
  }
  return QDir::cleanPath(candidates.front());
}

// Shared state for the skin folder. folder_set records that folder holds a resolved value, so a
// folder set explicitly, even an empty one, is kept and not rediscovered.
struct ArtCache {
  QMutex mutex;
  QString folder;
  bool folder_set = false;
  // One renderer per file and tint; the tint replaces "currentColor" in the file's text.
  std::unordered_map<std::string, std::unique_ptr<QSvgRenderer>> renderers;
};

ArtCache& Cache() {
  static ArtCache cache;
  return cache;
}

// Null when the file is missing or not valid SVG. GUI thread only (QSvgRenderer).
QSvgRenderer* Renderer(const QString& relative, const QColor& tint) {
  ArtCache& c = Cache();
  // The key joins the relative path with the tint in ARGB hex, so one file drawn in two tints gets
  // two renderers. Untinted requests all share the key built from a default QColor.
  const std::string key = FromQString(relative) + '|' + FromQString(tint.name(QColor::HexArgb));
  auto it = c.renderers.find(key);
  if (it != c.renderers.end()) return it->second.get();
  std::unique_ptr<QSvgRenderer> renderer;
  QFile file(SkinFolder() + '/' + relative);
  if (file.open(QIODevice::ReadOnly)) {
    QByteArray data = file.readAll();
    if (tint.isValid()) {
      // Only the RGB part of the tint goes into the file text. The ARGB key still gives separate
      // entries to tints that differ only in alpha.
      data.replace("currentColor", tint.name(QColor::HexRgb).toUtf8());
    }
    auto r = std::make_unique<QSvgRenderer>(data);
    // An unreadable file or invalid SVG leaves renderer null.
    if (r->isValid()) renderer = std::move(r);
  }
  QSvgRenderer* raw = renderer.get();
  // Failures are cached as well. The null entry makes later calls return null at once without
  // touching the disk, until SetSkinFolder clears the map.
  c.renderers.emplace(key, std::move(renderer));
  return raw;
}

// Scales size to fit inside box, keeping its aspect, and centres it. For example, a 24x12 view box
// in a 40x40 box becomes 40x20, placed 10 down from the top. An empty size returns the box
// unchanged.
QRectF FitAspect(const QRectF& box, QSizeF size) {
  if (size.isEmpty()) return box;
  size.scale(box.size(), Qt::KeepAspectRatio);
  return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                size.width(), size.height());
}

// Multiplies into the painter's current opacity, so art drawn on an already dimmed painter stays
// dimmed. save/restore keeps the change local to this draw.
void RenderFitted(QPainter& p, QSvgRenderer& r, const QRectF& rect, double opacity = 1.0) {
  const QRectF target = FitAspect(rect, r.viewBoxF().size());
  p.save();
  p.setOpacity(p.opacity() * opacity);
  r.render(&p, target);
  p.restore();
}

// Drawn in code when even the generic art is missing, so a picture is never blank.
void PaintNeutral(QPainter& p, const QRectF& rect, const QColor& tint) {
  // Works in a centred square that is 80% of the shorter side. The stroke is 6% of that side but
  // at least one pixel, and the frame, dot and zigzag path are placed by fractions of the square.
  const double s = std::min(rect.width(), rect.height());
  const QRectF box(rect.center().x() - s * 0.4, rect.center().y() - s * 0.4, s * 0.8, s * 0.8);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(tint, std::max(1.0, s * 0.06));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, s * 0.12, s * 0.12);
  p.drawEllipse(QPointF(box.left() + box.width() * 0.32, box.top() + box.height() * 0.35),
                s * 0.07, s * 0.07);
  QPainterPath hill;
  hill.moveTo(box.left() + box.width() * 0.12, box.bottom() - box.height() * 0.15);
  hill.lineTo(box.left() + box.width() * 0.45, box.top() + box.height() * 0.55);
  hill.lineTo(box.left() + box.width() * 0.62, box.top() + box.height() * 0.7);
  hill.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.6);
  hill.lineTo(box.right() - box.width() * 0.1, box.bottom() - box.height() * 0.15);
  p.drawPath(hill);
  p.restore();
}

// The last step of PaintModel's fallback: an 11:18 rounded body fitted into the rect inset by 4,
// with a short line down from the top centre, in the current theme's colours.
void PaintNeutralMouse(QPainter& p, const QRectF& rect) {
  const Theme& t = CurrentTheme();
  const QRectF body = FitAspect(rect.adjusted(4, 4, -4, -4), QSizeF(11, 18));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(t.border_strong, 1.5));
  p.setBrush(t.panel_raised);
  p.drawRoundedRect(body, body.width() / 2, body.width() / 2);
  p.drawLine(QPointF(body.center().x(), body.top()),
             QPointF(body.center().x(), body.top() + body.height() * 0.35));
  p.restore();
}

}  // namespace

// Example: "icon\\Tab_Home.png" gives "Tab_Home.png" after the last separator, then "Tab_Home"
// after cutting at the last dot, then "tab_home". A dot at index 0 is kept, so ".hidden" stays
// whole.
std::string ImageBaseName(const std::string& image) {
  std::size_t start = image.find_last_of("/\\");
  start = start == std::string::npos ? 0 : start + 1;
  std::string base = image.substr(start);
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  std::transform(base.begin(), base.end(), base.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return base;
}

// Order matters here. An exact role name beats an alias, an alias beats an icon file of the same
// name, and an icon beats a model. Every check after the two tables may touch the disk.
ArtRef ResolveImage(const std::string& image) {
  if (image.empty()) return {ArtRole::kNone, {}};
  const std::string base = ImageBaseName(image);
  for (const RoleName& r : kRoles) {
    if (base == r.image) return {r.role, base};
  }
  for (const IconAlias& a : kIconAliases) {
    if (base == a.image) return {ArtRole::kIcon, a.icon};
  }
  // A base name that is itself a file under icons/ is used as the icon directly.
  if (HasIconArt(base)) return {ArtRole::kIcon, base};
  // "icon_add", "btn_delete": the role is the name after the prefix.
  for (std::string_view prefix : {"icon_", "btn_", "sysbtn_", "img_"}) {
    // For "btn_delete", "btn_" is stripped and "delete" is returned if icons/delete.svg exists.
    // The size check skips a name that equals the prefix alone.
    if (base.size() > prefix.size() && base.compare(0, prefix.size(), prefix) == 0 &&
        HasIconArt(base.substr(prefix.size()))) {
      return {ArtRole::kIcon, base.substr(prefix.size())};
    }
  }
  constexpr std::string_view kTop = "_top";
  // "strix_pro_top" gives kModelTop with key "strix_pro". Whether the top-view file exists is not
  // checked here.
  if (base.size() > kTop.size() && base.compare(base.size() - kTop.size(), kTop.size(), kTop) == 0) {
    return {ArtRole::kModelTop, base.substr(0, base.size() - kTop.size())};
  }
  // Pictures from the device folder are model cards even when we have no art for them.
  const bool in_device_folder = image.find("device/") != std::string::npos ||
                                image.find("device\\") != std::string::npos;
  if (in_device_folder || HasModelArt(base, false)) return {ArtRole::kModelCard, base};
  // Unknown names still carry their base name as the key.
  return {ArtRole::kUnknown, base};
}

// Clearing the map destroys every cached renderer, cached failures included, so the next draw
// rereads files from the new folder. Any renderer pointer returned earlier by Renderer is
// destroyed here.
void SetSkinFolder(const QString& folder) {
  ArtCache& c = Cache();
  QMutexLocker lock(&c.mutex);
  c.folder = folder;
  c.folder_set = true;
  c.renderers.clear();
}

// Resolves the folder lazily on first use. The lock makes that resolution happen only once, even
// when two threads ask at the same time.
QString SkinFolder() {
  ArtCache& c = Cache();
  QMutexLocker lock(&c.mutex);
  if (!c.folder_set) {
    c.folder = FindSkinFolder();
    c.folder_set = true;
  }
  return c.folder;
}

bool HasIconArt(const std::string& icon) {
  // Checks only that the file exists. An existing file that is not valid SVG still counts.
  return !icon.empty() &&
         QFileInfo::exists(SkinFolder() + QStringLiteral("/icons/") + ToQString(icon) + ".svg");
}

bool HasModelArt(const std::string& model, bool top_view) {
  // top_view chooses between "<model>_top.svg" and "<model>.svg" under device/.
  return !model.empty() &&
         QFileInfo::exists(SkinFolder() + QStringLiteral("/device/") + ToQString(model) +
                           (top_view ? QStringLiteral("_top.svg") : QStringLiteral(".svg")));
}

void PaintIcon(QPainter& painter, const QRectF& rect, const std::string& icon,
               const QColor& tint) {
  // Icons are drawn in the centred square of the shorter side, so a wide rect gets a square icon
  // in its middle.
  const double s = std::min(rect.width(), rect.height());
  const QRectF square(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
  if (QSvgRenderer* r = Renderer(QStringLiteral("icons/") + ToQString(icon) + ".svg", tint)) {
    RenderFitted(painter, *r, square);
    return;
  }
  PaintNeutral(painter, square, tint);
}

void PaintModel(QPainter& painter, const QRectF& rect, const std::string& model, bool top_view) {
  const QString suffix = top_view ? QStringLiteral("_top.svg") : QStringLiteral(".svg");
  // Tries the model's own file, then "generic" with the same suffix. An empty model goes straight
  // to generic, and the mouse is drawn in code only when both fail. Models pass an invalid QColor,
  // so no colour is substituted.
  for (const std::string& name : {model, std::string("generic")}) {
    if (name.empty()) continue;
    if (QSvgRenderer* r =
            Renderer(QStringLiteral("device/") + ToQString(name) + suffix, QColor())) {
      RenderFitted(painter, *r, rect);
      return;
    }
  }
  PaintNeutralMouse(painter, rect);
}

void PaintLogo(QPainter& painter, const QRectF& rect) {
  if (QSvgRenderer* r = Renderer(QStringLiteral("logo.svg"), QColor())) {
    RenderFitted(painter, *r, rect);
    return;
  }
  // Without logo.svg, the neutral picture is drawn in the theme accent.
  PaintNeutral(painter, rect, CurrentTheme().accent);
}

void PaintImage(QPainter& painter, const QRectF& rect, const std::string& image,
                const QColor& tint) {
  const ArtRef ref = ResolveImage(image);
  // kNone and the face roles fall to default and draw nothing. kUnknown gets the neutral picture
  // in the muted text colour.
  switch (ref.role) {
    case ArtRole::kIcon:
      PaintIcon(painter, rect, ref.key, tint);
      break;
    case ArtRole::kLogo:
      PaintLogo(painter, rect);
      break;
    case ArtRole::kModelCard:
      PaintModel(painter, rect, ref.key, false);
      break;
    case ArtRole::kModelTop:
      PaintModel(painter, rect, ref.key, true);
      break;
    case ArtRole::kUnknown:
      PaintNeutral(painter, rect, CurrentTheme().text_muted);
      break;
    default:
      break;
  }
}

}  // namespace qv::gui
