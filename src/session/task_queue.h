#pragma once
// First-in first-out queue of device tasks between the UI thread (and the worker itself) and
// the device worker. The lock is held only while a code goes in or comes out, never while a
// job runs; the condition variable lets an idle worker sleep until there is work.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "core/app_codes.h"

namespace qv {

class TaskQueue {
 public:
  // Appends at the back and wakes a waiting worker. Any thread.
  void Push(DeviceTask code);
  // Takes the front code, if any.
  std::optional<DeviceTask> TryPop();
  // Sleeps until a code is queued, Interrupt is called or the time passes. True when a code
  // waits on return.
  bool WaitForTask(std::chrono::milliseconds timeout);
  // Ends every current and future wait at once (the worker is stopping).
  void Interrupt();
  bool IsInterrupted() const;
  // Waits block again (the worker is started anew).
  void Resume();

  std::size_t Size() const;
  bool Empty() const { return Size() == 0; }
  std::vector<DeviceTask> Snapshot() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<DeviceTask> codes_;
  bool interrupted_ = false;
};

}  // namespace qv
