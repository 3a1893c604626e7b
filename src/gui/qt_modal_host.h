// The modal host over Qt: modal runs are nested event loops over the window's own widget,
// message boxes are toolkit dialogs drawn by the renderer, file dialogs are QFileDialog and
// popup menus QMenu.
#pragma once

#include <string>

#include "ui/modal_host.h"

namespace qv::gui {

class Renderer;

class QtModalHost : public DUI::ModalHost {
 public:
  explicit QtModalHost(Renderer& renderer);

  // Button texts of message boxes (the language's "OK" and "Cancel").
  void SetButtonTexts(const std::string& ok, const std::string& cancel);

  int RunModal(DUI::MWindow& window, int show) override;
  int MessageBox(const DUI::MessageBoxRequest& request) override;
  std::optional<std::string> FileDialog(const DUI::FileDialogRequest& request) override;
  int TrackPopupMenu(const DUI::PopupMenuRequest& request) override;

 private:
  Renderer& renderer_;
  std::string ok_ = "OK";
  std::string cancel_ = "Cancel";
  int depth_ = 0;
};

}  // namespace qv::gui
