/*
 * Implements the modal host from per-kind FIFO queues that the Answer calls fill. Each request is
 * first appended to its record vector and then takes the front answer of its own queue, so answers
 * must be queued in the order the requests will arrive. A modal answer matches a window by either
 * its class name or its title. A missing or mismatched answer goes through Fail, which records the
 * message and calls the handler if one is set. The request is then answered as a cancel:
 * kIdCancel, nullopt, or menu command 0.
 */
#include "support/scripted_host.h"

#include <utility>

#include "ui/window.h"

namespace DUI {

ScriptedHost::ScriptedHost() = default;
ScriptedHost::~ScriptedHost() = default;

void ScriptedHost::AnswerMessageBox(int result) {
  box_answers_.push_back(result);
}

void ScriptedHost::AnswerFileDialog(std::optional<std::string> path) {
  file_answers_.push_back(std::move(path));
}

void ScriptedHost::AnswerMenu(int command) {
  menu_answers_.push_back(command);
}

void ScriptedHost::AnswerModal(const std::string& name, ModalScript script, int end_result) {
  modal_answers_.push_back(ModalAnswer{name, std::move(script), end_result});
}

void ScriptedHost::SetFailureHandler(FailureHandler handler) {
  on_failure_ = std::move(handler);
}

std::size_t ScriptedHost::PendingAnswers() const {
  return box_answers_.size() + file_answers_.size() + menu_answers_.size() + modal_answers_.size();
}

void ScriptedHost::Fail(const std::string& message) {
  failures_.push_back(message);
  // The message is stored in failures_ whether or not a handler is installed, so a test without a
  // handler can still inspect it.
  if (on_failure_) on_failure_(message);
}

int ScriptedHost::RunModal(MWindow& window, int /*show*/) {
  const std::string class_name = window.GetWindowClassName();
  const std::string title = window.GetTitle();
  // The run is recorded before any script runs, so nested runs opened by the script get later
  // entries. The index is kept rather than a reference because those nested push_backs may
  // reallocate the vector.
  modal_runs_.push_back(ModalRun{class_name, title, kIdNone});
  const std::size_t record = modal_runs_.size() - 1;

  // Only the front answer is considered, and either name may match. Later answers are never
  // searched, even if one would fit.
  if (modal_answers_.empty() ||
      (modal_answers_.front().name != class_name && modal_answers_.front().name != title)) {
    if (modal_answers_.empty()) {
      Fail("no scripted answer for the modal run of '" + title + "' (class " + class_name + ")");
    } else {
      // The script is out of step; its answer is used up so one slip does not cascade.
      Fail("the modal run of '" + title + "' (class " + class_name + ") met the answer for '" +
           modal_answers_.front().name + "'");
      modal_answers_.pop_front();
    }
    // The cancel is used only if the window is still open; the recorded result is whatever result
    // the window then holds.
    if (!window.IsModalEnded()) window.EndModal(kIdCancel);
    modal_runs_[record].result = window.GetModalResult();
    return window.GetModalResult();
  }
  // Taken off the queue before the script runs, so the script may open nested modal runs.
  ModalAnswer answer = std::move(modal_answers_.front());
  modal_answers_.pop_front();
  // A script is skipped for a window that has already ended, and an empty script only lets
  // end_result apply.
  if (answer.script && !window.IsModalEnded()) answer.script(window);
  if (!window.IsModalEnded()) {
    // kIdNone hands ending to the script, so a window still open here counts as a failure and is
    // cancelled.
    if (answer.end_result == kIdNone) {
      Fail("the scripted modal run of '" + title + "' did not end");
      window.EndModal(kIdCancel);
    } else {
      window.EndModal(answer.end_result);
    }
  }
  // The result is read back from the window, not from the answer, so a code the script ended with
  // is what gets recorded, such as 2 from a posted close.
  modal_runs_[record].result = window.GetModalResult();
  return window.GetModalResult();
}

int ScriptedHost::MessageBox(const MessageBoxRequest& request) {
  message_boxes_.push_back(request);
  if (box_answers_.empty()) {
    Fail("no scripted answer for the message box '" + request.caption + "': " + request.text);
    return kIdCancel;
  }
  const int result = box_answers_.front();
  box_answers_.pop_front();
  return result;
}

std::optional<std::string> ScriptedHost::FileDialog(const FileDialogRequest& request) {
  file_dialogs_.push_back(request);
  if (file_answers_.empty()) {
    Fail(std::string("no scripted answer for the ") + (request.save ? "save" : "open") +
         " file dialog (" + request.filter_name + ")");
    return std::nullopt;
  }
  std::optional<std::string> result = std::move(file_answers_.front());
  file_answers_.pop_front();
  return result;
}

int ScriptedHost::TrackPopupMenu(const PopupMenuRequest& request) {
  menus_.push_back(request);
  if (menu_answers_.empty()) {
    Fail("no scripted answer for a popup menu of " + std::to_string(request.items.size()) +
         " items");
    // 0 is the dismissed answer, the same value a user dismissal yields.
    return 0;
  }
  const int command = menu_answers_.front();
  menu_answers_.pop_front();
  // A command the menu does not offer cannot be chosen by a user; the script is wrong.
  for (const MenuItem& item : request.items) {
    // Returning only on a match with an enabled item means a scripted 104 against a menu holding
    // only command 100 falls through and returns 0.
    if (item.command == command && item.enabled) return command;
  }
  // Command 0 is a legitimate dismissal, so it is only rejected silently, never reported.
  if (command != 0) {
    Fail("scripted menu command " + std::to_string(command) + " is not an enabled item");
  }
  return 0;
}

}  // namespace DUI
