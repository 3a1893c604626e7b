/*
 * Calls a step function over and over on its own thread until the atomic running flag is cleared.
 * Stop clears the flag and notifies the shared condition variable, which cuts any Pause short.
 * Loop sets finished_ under the mutex when it exits, so Stop can wait a bounded time for it.
 */
#include "session/device_worker.h"

namespace qv {

DeviceWorker::~DeviceWorker() {
  Stop(std::chrono::milliseconds(0));
  Join();
}

bool DeviceWorker::Start(Step step, std::chrono::milliseconds period) {
  if (IsRunning()) return false;
  // Assigning a new thread to thread_ while the old one is still joinable would terminate the
  // program.
  Join();  // a previous run that was stopped late
  {
    std::lock_guard lock(mutex_);
    finished_ = false;
  }
  running_.store(true, std::memory_order_release);
  thread_ = std::thread([this, step = std::move(step), period] { Loop(step, period); });
  return true;
}

void DeviceWorker::Loop(Step step, std::chrono::milliseconds period) {
  thread_id_.store(std::this_thread::get_id());
  while (IsRunning()) {
    if (step) step();
    if (period.count() > 0) Pause(period);
  }
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

bool DeviceWorker::Stop(std::chrono::milliseconds wait) {
  // Only the caller that clears the flag waits; a repeated call just reports whether the loop has
  // ended.
  if (!running_.exchange(false)) return IsFinished();
  std::unique_lock lock(mutex_);
  // Notified under the lock so a Pause between its check and its wait cannot miss it.
  changed_.notify_all();
  return changed_.wait_for(lock, wait, [this] { return finished_; });
}

void DeviceWorker::Join() {
  // Skipped on the worker thread itself, where joining its own thread would throw.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool DeviceWorker::IsFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool DeviceWorker::Pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, delay, [this] { return !IsRunning(); });
}

}  // namespace qv
