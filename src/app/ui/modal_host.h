// Everything that blocks for the user goes through one host: modal dialogs, message boxes, the
// open and save file dialogs, popup menus. The Qt host shows real ones; ScriptedHost answers
// from a script so pages run end to end with no display.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/ui_types.h"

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

// Answers modal requests from per-kind queues of scripted answers and records every request.
// A request without a scripted answer is a failure: it is recorded, reported to the failure
// handler (tests install one that fails the test) and answered as a cancel.
class ScriptedHost : public ModalHost {
 public:
  using ModalScript = std::function<void(MWindow&)>;
  using FailureHandler = std::function<void(const std::string&)>;

  struct ModalRun {
    std::string class_name;
    std::string title;
    int result = 0;
  };

  ScriptedHost();
  ~ScriptedHost() override;

  // The next message box returns `result`.
  void AnswerMessageBox(int result);
  // The next open or save dialog returns `path`; nothing means the user cancelled.
  void AnswerFileDialog(std::optional<std::string> path);
  // The next popup menu returns `command` (0: dismissed).
  void AnswerMenu(int command);
  // The next modal run of a window whose class name or title is `name`: run `script` against
  // it, then end it with `end_result` unless the script ended it already. An end_result of
  // kIdNone leaves ending to the script; a run the script did not end is a failure.
  void AnswerModal(const std::string& name, ModalScript script = {}, int end_result = kIdOk);

  void SetFailureHandler(FailureHandler handler);

  const std::vector<MessageBoxRequest>& message_boxes() const { return message_boxes_; }
  const std::vector<FileDialogRequest>& file_dialogs() const { return file_dialogs_; }
  const std::vector<PopupMenuRequest>& menus() const { return menus_; }
  const std::vector<ModalRun>& modal_runs() const { return modal_runs_; }
  const std::vector<std::string>& failures() const { return failures_; }
  // Scripted answers not yet used, of every kind.
  std::size_t PendingAnswers() const;

  int RunModal(MWindow& window, int show) override;
  int MessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
  int TrackPopupMenu(const PopupMenuRequest& request) override;

 private:
  struct ModalAnswer {
    std::string name;
    ModalScript script;
    int end_result = kIdOk;
  };
  void Fail(const std::string& message);

  std::deque<int> box_answers_;
  std::deque<std::optional<std::string>> file_answers_;
  std::deque<int> menu_answers_;
  std::deque<ModalAnswer> modal_answers_;
  std::vector<MessageBoxRequest> message_boxes_;
  std::vector<FileDialogRequest> file_dialogs_;
  std::vector<PopupMenuRequest> menus_;
  std::vector<ModalRun> modal_runs_;
  std::vector<std::string> failures_;
  FailureHandler on_failure_;
};

}  // namespace DUI
