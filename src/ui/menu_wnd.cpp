/*
 * Collects menu items into a PopupMenuRequest, asks the installed host to run it, and posts a
 * non-zero chosen command to the owner when a message was given.
 */
#include "ui/menu_wnd.h"

#include "ui/manager.h"
#include "ui/window.h"

namespace DUI {

bool MenuWnd::Create(MWindow* owner, Point at, unsigned message, int width) {
  request_ = PopupMenuRequest{};
  request_.owner = owner;
  request_.at = at;
  request_.width = width;
  message_ = message;
  created_ = true;
  return true;
}

void MenuWnd::AddMenu(const std::string& text, int command, bool enabled, bool checked) {
  request_.items.push_back(MenuItem{text, command, enabled, checked});
}

int MenuWnd::TrackMenu() {
  // Before Create, or with no items, the host is not asked and 0 is returned.
  if (!created_ || request_.items.empty()) return 0;
  const int command = Manager::Host().TrackPopupMenu(request_);
  if (command != 0 && message_ != 0 && request_.owner != nullptr) {
    request_.owner->PostMessage(message_, command, 0);
  }
  return command;
}

}  // namespace DUI
