// The modal host over Qt: modal runs are nested event loops over the window's own widget,
// message boxes are toolkit dialogs drawn by the renderer, file dialogs are QFileDialog and
// popup menus QMenu.
//
// Runs nest: the main window's run is the outermost, and a message box may sit on a dialog on
// it. When a run ends, every run above it ends too (as cancelled), so ending the main window
// (tray menu, `quorvex --quit`, a signal) never waits for the user to close a box first; and
// once the outermost run has ended, a new modal request is answered as cancelled at once.
#pragma once

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "ui/modal_host.h"

class QEventLoop;
class QWidget;

namespace qv::gui {

class Renderer;

class QtModalHost : public DUI::ModalHost {
 public:
  explicit QtModalHost(Renderer& renderer);
  ~QtModalHost() override;
  QtModalHost(const QtModalHost&) = delete;
  QtModalHost& operator=(const QtModalHost&) = delete;

  // Button texts of message boxes (the language's "OK" and "Cancel").
  void SetButtonTexts(const std::string& ok, const std::string& cancel);

  int RunModal(DUI::MWindow& window, int show) override;
  int MessageBox(const DUI::MessageBoxRequest& request) override;
  std::optional<std::string> FileDialog(const DUI::FileDialogRequest& request) override;
  int TrackPopupMenu(const DUI::PopupMenuRequest& request) override;

  // Message boxes through `runner` instead of the host's own box: the program shows the box of
  // its main window, so every box looks the same. Empty: the host's own.
  using MessageBoxRunner = std::function<int(const DUI::MessageBoxRequest&)>;
  void SetMessageBoxRunner(MessageBoxRunner runner) { message_box_runner_ = std::move(runner); }

  // Runs open now, outermost first (tests).
  std::size_t Depth() const { return runs_.size(); }

 private:
  // One open run: a toolkit window's loop, or a Qt dialog or menu with its own.
  struct Run {
    DUI::MWindow* window = nullptr;
    QEventLoop* loop = nullptr;
    QPointer<QWidget> native;
    bool ended = false;
  };
  // Runs a Qt dialog's or menu's own loop as one of the runs.
  int ExecNative(QWidget& widget, const std::function<int()>& exec);
  // A toolkit window's run ended: the runs above it end too.
  void OnModalEnded(DUI::MWindow* window);
  void EndRunsAbove(std::size_t index);
  // The outermost run has ended and the program is on its way out.
  bool Ending() const;

  Renderer& renderer_;
  std::string ok_ = "OK";
  std::string cancel_ = "Cancel";
  std::vector<Run> runs_;
  MessageBoxRunner message_box_runner_;
};

}  // namespace qv::gui
