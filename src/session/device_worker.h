#pragma once
// The device worker thread: it calls one work step after another with a short pause between
// them until it is stopped. The owner's step takes one task or reads one unsolicited report.
// Stopping waits a bounded time so that closing the window never hangs on a slow job; the
// thread itself is always joined before the worker goes away, because its step uses the
// owner's state.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qv {

class DeviceWorker {
 public:
  using Step = std::function<void()>;

  DeviceWorker() = default;
  ~DeviceWorker();
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;

  // Starts the loop (step, then `period` of pause) when it is not running. A worker that has
  // finished may be started again.
  bool Start(Step step, std::chrono::milliseconds period = std::chrono::milliseconds(2));
  // Clears the running flag and waits for the loop to finish, at most `wait`. True when it
  // finished in time; a job still running then completes on its own and is joined later.
  bool Stop(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));
  // Waits for the thread to end (after Stop); no-op when there is none.
  void Join();

  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  bool IsFinished() const;
  bool IsWorkerThread() const { return std::this_thread::get_id() == thread_id_.load(); }

  // For jobs: sleeps up to `delay`; returns false at once when the worker is being stopped.
  bool Pause(std::chrono::milliseconds delay);

 private:
  void Loop(Step step, std::chrono::milliseconds period);

  std::atomic<bool> running_{false};
  std::atomic<std::thread::id> thread_id_{};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = true;
  std::thread thread_;
};

}  // namespace qv
