/*
 * WatcherEventSource simply forwards to the udev watcher. VirtualMouseEventSource queues the
 * mouse's events under a mutex, and its own thread pops them in order and calls the callback with
 * the lock released. Stop unhooks the mouse, joins that thread and drops what is still queued.
 */
#include "session/device_events.h"

#include "sim/virtual_mouse.h"

namespace qv {

bool WatcherEventSource::Start(Callback callback) {
  return watcher_.Start(std::move(callback));
}

void WatcherEventSource::Stop() {
  watcher_.Stop();
}

VirtualMouseEventSource::VirtualMouseEventSource(std::shared_ptr<sim::VirtualMouse> mouse)
    : mouse_(std::move(mouse)) {}

VirtualMouseEventSource::~VirtualMouseEventSource() {
  Stop();
}

bool VirtualMouseEventSource::Start(Callback callback) {
  // A second Start while the thread runs is refused.
  if (!mouse_ || thread_.joinable()) return false;
  {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
    stopping_ = false;
  }
  thread_ = std::thread([this] { Deliver(); });
  mouse_->SetDeviceChangeCallback([this](const DeviceChangeEvent& event) {
    {
      std::lock_guard lock(mutex_);
      // Events arriving during Stop are dropped.
      if (stopping_) return;
      events_.push_back(event);
    }
    wake_.notify_one();
  });
  return true;
}

void VirtualMouseEventSource::Stop() {
  // Unhooked first, so no new event is queued while the thread is shut down.
  if (mouse_) mouse_->SetDeviceChangeCallback(nullptr);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  events_.clear();
  callback_ = nullptr;
}

std::size_t VirtualMouseEventSource::Pending() const {
  std::lock_guard lock(mutex_);
  // The event being delivered still counts, so Pending reaches 0 only after its callback has
  // returned.
  return events_.size() + in_delivery_;
}

void VirtualMouseEventSource::Deliver() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !events_.empty(); });
    // On stop, events still queued are discarded, not delivered.
    if (stopping_) return;
    DeviceChangeEvent event = std::move(events_.front());
    events_.pop_front();
    ++in_delivery_;
    // Copied so that it can run unlocked; Stop clears the original only after the join.
    Callback callback = callback_;
    lock.unlock();
    if (callback) callback(event);
    lock.lock();
    --in_delivery_;
  }
}

}  // namespace qv
