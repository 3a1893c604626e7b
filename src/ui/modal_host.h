// Everything that blocks for the user goes through one host: modal dialogs, message boxes, the
// open and save file dialogs, popup menus. The Qt host shows real ones; ScriptedHost answers
// from a script (test support) so pages run end to end with no display.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/ui_types.h"

namespace DUI {

class MWindow;

struct MessageBoxRequest {
  MWindow* owner = nullptr;
  int kind = 0;  // 0: one OK button; 4: OK and Cancel (yes/no); other kinds: texts only
  std::string caption;
  std::string text;
};

struct FileDialogRequest {
  MWindow* owner = nullptr;
  bool save = false;
  std::string title;
  std::string filter_name;  // e.g. "Macro (*.xml)"
  std::string pattern;      // e.g. "*.xml"
  std::string default_ext;
  std::string initial_path;
};

struct MenuItem {
  std::string text;
  int command = 0;
  bool enabled = true;
  bool checked = false;
};

struct PopupMenuRequest {
  MWindow* owner = nullptr;
  Point at;  // screen position of the menu's top-left corner
  int width = 0;
  std::vector<MenuItem> items;
};

class ModalHost {
 public:
  virtual ~ModalHost() = default;
  // Runs the window modally until it ends (MWindow::EndModal, DoOK, DoCancel) and returns the
  // result. The window is already created; the host must not destroy it.
  virtual int RunModal(MWindow& window, int show) = 0;
  // Returns kIdOk or kIdCancel (the answer "no" of a two-button box is kIdCancel).
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> FileDialog(const FileDialogRequest& request) = 0;
  // The chosen command, or 0 when the menu was dismissed.
  virtual int TrackPopupMenu(const PopupMenuRequest& request) = 0;
};

}  // namespace DUI
