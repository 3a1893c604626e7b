// The tray icon: our logo with a tooltip, a menu built from a toolkit MenuWnd, and a callback
// for clicks in the Windows mouse-message terms the main window already speaks.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/menu_wnd.h"

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace qv::gui {

class Renderer;

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // What the user did to the icon, as the tray callback message's lParam.
  enum Click : int {
    kLeftDown = 0x0201,    // WM_LBUTTONDOWN
    kLeftDouble = 0x0203,  // WM_LBUTTONDBLCLK
    kRightUp = 0x0205,     // WM_RBUTTONUP
    kMiddleUp = 0x0208,    // WM_MBUTTONUP
  };
  using Handler = std::function<void(int click)>;
  // The menu the tray host draws itself, next to its icon.
  struct MenuEntry {
    std::string text;
    int command;
  };
  using MenuSource = std::function<std::vector<MenuEntry>()>;
  using CommandHandler = std::function<void(int command)>;

  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  // Shows the icon with its tooltip (cut at 127 characters); false when the desktop has no tray.
  bool SetTrayIcon(const std::string& tooltip);
  void RemoveTrayIcon();
  bool IsShown() const;
  std::string Tooltip() const;
  void SetHandler(Handler handler);
  // Runs the menu at the pointer; returns the chosen command (0: dismissed). The menu's own
  // message, when it has one, is posted to its owner as with any popup menu.
  int ShowTrayMenu(DUI::MenuWnd& menu);
  // Delivers a click as the tray would (tests and the single-instance wake-up).
  void Activate(int click);
  // Hands the tray host a menu to show at its icon (a StatusNotifier host reads it over
  // D-Bus), instead of the window opening its own menu at the pointer: on Wayland a window
  // cannot open where the pointer is. The entries are read again whenever the icon changes
  // (language, tooltip) and before the menu opens; a right click then no longer reaches the
  // handler.
  void SetHostMenu(MenuSource source, CommandHandler on_command);
  // Null until the icon exists with a host menu.
  QMenu* HostMenu() const { return menu_.get(); }
  // A balloon message from the icon; false when the icon is not shown or the tray cannot.
  bool ShowMessage(const QString& title, const QString& body, bool critical);

 private:
  void FillHostMenu();

  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
  MenuSource menu_source_;
  CommandHandler on_command_;
  Handler handler_;
};

// The program's icon drawn from our logo, at the usual sizes.
QIcon AppIcon();

}  // namespace qv::gui
