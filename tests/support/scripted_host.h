// A modal host for tests: answers modal requests from a script so pages run end to end with
// no display. No shipped program links it.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/modal_host.h"

namespace DUI {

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
