/*
 * Shows the program in the system tray: a QSystemTrayIcon made on first use with a logo drawn at
 * several sizes, a tooltip, an optional menu built from the host's entries, and balloon messages.
 * Clicks are turned into the click codes and passed to the one handler, and menu picks go to the
 * command handler with their entry's command. SetTrayIcon makes the icon; until then Tooltip is
 * empty and ShowMessage returns false. RemoveTrayIcon drops the icon and menu together.
 */
#include "gui/tray_icon.h"

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <algorithm>

#include "gui/art.h"
#include "gui/theme.h"

namespace qv::gui {

QIcon AppIcon() {
  // Drawn once; later calls return the cached icon with pixmaps from 16 to 256 pixels.
  static QIcon cached;
  if (!cached.isNull()) return cached;
  QIcon& icon = cached;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    PaintLogo(p, QRectF(0, 0, size, size));
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon() {
  RemoveTrayIcon();
}

bool TrayIcon::SetTrayIcon(const std::string& tooltip) {
  // The icon and its click handling are made once; later calls only update the tooltip and menu.
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>(AppIcon());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              switch (reason) {
                case QSystemTrayIcon::Trigger: Activate(kLeftDown); break;
                case QSystemTrayIcon::DoubleClick: Activate(kLeftDouble); break;
                case QSystemTrayIcon::Context:
                  if (!menu_) Activate(kRightUp);  // else the host shows its menu
                  break;
                case QSystemTrayIcon::MiddleClick: Activate(kMiddleUp); break;
                default: break;
              }
            });
  }
  // The tray keeps at most 127 characters; cut on a character boundary.
  QString tip = ToQString(tooltip);
  // A 130-unit tip is cut to 127; if unit 127 is the first half of a surrogate pair it goes too,
  // leaving 126.
  if (tip.size() > 127) {
    tip.truncate(127);
    if (tip.back().isHighSurrogate()) tip.chop(1);
  }
  icon_->setToolTip(tip);
  // The menu exists only once a source is set; it is refilled on this call and again each time it
  // is about to show.
  if (menu_source_) {
    if (!menu_) {
      menu_ = std::make_unique<QMenu>();
      connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::FillHostMenu);
      icon_->setContextMenu(menu_.get());
    }
    FillHostMenu();
  }
  // Without a tray the icon object is still kept, so IsShown reports true and a later call can
  // show it.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  icon_->show();
  return true;
}

void TrayIcon::RemoveTrayIcon() {
  if (icon_) icon_->hide();
  // The icon goes before the menu it holds as its context menu.
  icon_.reset();
  menu_.reset();
}

void TrayIcon::SetHostMenu(MenuSource source, CommandHandler on_command) {
  menu_source_ = std::move(source);
  on_command_ = std::move(on_command);
}

void TrayIcon::FillHostMenu() {
  if (!menu_ || !menu_source_) return;
  // Read again at every change of the icon (each battery reading changes the tooltip): the
  // host is told of a new menu only when a text changed.
  const std::vector<MenuEntry> entries = menu_source_();
  const QList<QAction*> actions = menu_->actions();
  // Only the count and the texts are compared.
  if (actions.size() == static_cast<qsizetype>(entries.size()) &&
      std::equal(entries.begin(), entries.end(), actions.begin(),
                 [](const MenuEntry& e, QAction* a) { return ToQString(e.text) == a->text(); }))
    return;
  menu_->clear();
  for (const MenuEntry& entry : entries) {
    // Captured by value, so each action reports its own entry's command after entries is gone.
    const int command = entry.command;
    connect(menu_->addAction(ToQString(entry.text)), &QAction::triggered, this, [this, command] {
      if (on_command_) on_command_(command);
    });
  }
}

bool TrayIcon::IsShown() const {
  return icon_ != nullptr;
}

std::string TrayIcon::Tooltip() const {
  return icon_ ? FromQString(icon_->toolTip()) : std::string();
}

void TrayIcon::SetHandler(Handler handler) {
  handler_ = std::move(handler);
}

int TrayIcon::ShowTrayMenu(DUI::MenuWnd& menu) {
  // The host shows it (QMenu at the pointer when the menu has no owner window).
  return menu.TrackMenu();
}

void TrayIcon::Activate(int click) {
  if (handler_) handler_(click);
}

bool TrayIcon::ShowMessage(const QString& title, const QString& body, bool critical) {
  // False before SetTrayIcon, while the icon is hidden, or when the platform shows no balloons;
  // critical messages get the Warning icon.
  if (!icon_ || !icon_->isVisible() || !QSystemTrayIcon::supportsMessages()) return false;
  icon_->showMessage(title, body, critical ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
  return true;
}

}  // namespace qv::gui
