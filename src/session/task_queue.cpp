/*
 * Guards a first-in first-out deque of task codes and an interrupt flag with one mutex. Push and
 * Interrupt release the lock before waking sleepers on the condition variable.
 */
#include "session/task_queue.h"

namespace qv {

void TaskQueue::Push(DeviceTask code) {
  {
    std::lock_guard lock(mutex_);
    codes_.push_back(code);
  }
  wake_.notify_all();
}

std::optional<DeviceTask> TaskQueue::TryPop() {
  std::lock_guard lock(mutex_);
  if (codes_.empty()) return std::nullopt;
  const DeviceTask code = codes_.front();
  codes_.pop_front();
  return code;
}

bool TaskQueue::WaitForTask(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The interrupt flag stays set until Resume, so after an Interrupt every later wait returns at
  // once; the result still reports only whether a code is queued.
  wake_.wait_for(lock, timeout, [this] { return !codes_.empty() || interrupted_; });
  return !codes_.empty();
}

void TaskQueue::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  wake_.notify_all();
}

bool TaskQueue::IsInterrupted() const {
  std::lock_guard lock(mutex_);
  return interrupted_;
}

void TaskQueue::Resume() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
}

std::size_t TaskQueue::Size() const {
  std::lock_guard lock(mutex_);
  return codes_.size();
}

std::vector<DeviceTask> TaskQueue::Snapshot() const {
  std::lock_guard lock(mutex_);
  return {codes_.begin(), codes_.end()};
}

void TaskQueue::Clear() {
  std::lock_guard lock(mutex_);
  codes_.clear();
}

}  // namespace qv
