// Popup menu. The host shows it and returns the chosen command, which is posted to the owner
// window as (message, command) so it arrives through the ordered queue like the toolkit's.
#pragma once

#include <string>
#include <vector>

#include "ui/modal_host.h"
#include "ui/ui_types.h"

namespace DUI {

class MWindow;

class MenuWnd {
 public:
  // message 0: the command is only returned, not posted.
  bool Create(MWindow* owner, Point at, unsigned message, int width);
  void AddMenu(const std::string& text, int command, bool enabled = true, bool checked = false);
  const std::vector<MenuItem>& GetItems() const { return request_.items; }
  // Runs the menu; returns the command chosen, 0 when dismissed (nothing is posted then).
  int TrackMenu();

 private:
  PopupMenuRequest request_;
  unsigned message_ = 0;
  bool created_ = false;
};

}  // namespace DUI
