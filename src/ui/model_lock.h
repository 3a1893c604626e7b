// Internal to the toolkit model: the one lock that guards every window and control, and the
// hooks into the ordered queue. Not for pages.
#pragma once

#include <cstdint>
#include <mutex>

#include "ui/manager.h"

namespace DUI::detail {

std::mutex& ModelMutex();

// Holds the model lock while state changes and records the changes in order; the observer is
// woken only after the lock is released, so a renderer may call back into the model.
class StateEdit {
 public:
  StateEdit();
  ~StateEdit();
  StateEdit(const StateEdit&) = delete;
  StateEdit& operator=(const StateEdit&) = delete;

  void Changed(MWindow* window, MControl* control, int id, ChangeKind kind);

 private:
  std::unique_lock<std::mutex> lock_;
  bool queued_ = false;
};

using StateRead = std::lock_guard<std::mutex>;

// Appends a posted message; wakes the observer. Callable with or without the model lock.
void PostToQueue(MWindow* window, unsigned msg, std::int64_t wparam, std::int64_t lparam);

void RegisterWindow(MWindow* window);
// Forgets the window and drops its queued entries, so a later Pump never touches it.
void UnregisterWindow(MWindow* window);

ModalHost* InstalledHost();

}  // namespace DUI::detail
