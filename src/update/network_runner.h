#pragma once
// The runner of network and file work (update checks, downloads, unpacking): one thread of
// its own, so a stalled server never holds up the device worker. Jobs run one at a time in
// the order posted; each gets a cancel flag that Cancel and the destructor set, and that the
// HTTP client checks while it waits.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::update {

class NetworkRunner {
 public:
  using Job = std::function<void(const std::atomic<bool>& cancel)>;

  NetworkRunner();
  // Cancels what runs, drops what waits, and joins.
  ~NetworkRunner();
  NetworkRunner(const NetworkRunner&) = delete;
  NetworkRunner& operator=(const NetworkRunner&) = delete;

  void Post(Job job);
  // Cancels the running job and drops the waiting ones.
  void Cancel();
  // Cancels as Cancel does, then waits until the running job has returned (at once when called
  // from a job). Whoever owns what the jobs use calls this before it goes.
  void CancelAndWait();
  // Nothing runs and nothing waits.
  bool Idle() const;

 private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Job> jobs_;
  bool running_job_ = false;
  bool stop_ = false;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace qv::update
