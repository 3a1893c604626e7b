/*
 * Runs posted jobs one after another on a single thread of its own. The queue, the running flag
 * and the stop flag are guarded by one mutex, wake_ signals new work or shutdown, and done_ tells
 * CancelAndWait that a job has returned.
 */
#include "update/network_runner.h"

namespace qv::update {

// thread_ is declared last, so the mutex, queue and flags exist before Loop starts.
NetworkRunner::NetworkRunner() : thread_([this] { Loop(); }) {}

NetworkRunner::~NetworkRunner() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    jobs_.clear();
    cancel_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void NetworkRunner::Post(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_all();
}

void NetworkRunner::Cancel() {
  std::lock_guard lock(mutex_);
  jobs_.clear();
  if (running_job_) cancel_ = true;
}

void NetworkRunner::CancelAndWait() {
  std::unique_lock lock(mutex_);
  jobs_.clear();
  if (running_job_) cancel_ = true;
  // Waiting on the runner's own thread would deadlock, because running_job_ only clears after the
  // job returns.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  done_.wait(lock, [this] { return !running_job_; });
}

bool NetworkRunner::Idle() const {
  std::lock_guard lock(mutex_);
  return jobs_.empty() && !running_job_;
}

void NetworkRunner::Loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    running_job_ = true;
    // Each job starts with a cleared flag, so a Cancel of an earlier job does not stop the next
    // one.
    cancel_ = false;
    lock.unlock();
    job(cancel_);
    lock.lock();
    running_job_ = false;
    done_.notify_all();
  }
}

}  // namespace qv::update
