#pragma once
// Where the window learns about HID interfaces arriving and leaving: the udev watcher on real
// hardware, or the virtual mouse's plugging in a simulation or a test. Events are handed to
// the window on a thread of the source, never on the thread that plugged the virtual device,
// so the plugging side (a button in the virtual-device window) never waits for a device scan.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/device_watcher.h"

namespace qv {

namespace sim {
class VirtualMouse;
}

class DeviceEventSource {
 public:
  using Callback = std::function<void(const DeviceChangeEvent&)>;
  virtual ~DeviceEventSource() = default;
  // False when events cannot be followed (no udev); the program then works without hot-plug.
  virtual bool Start(Callback callback) = 0;
  // No event is delivered after it returns.
  virtual void Stop() = 0;
};

// udev monitor on hidraw.
class WatcherEventSource final : public DeviceEventSource {
 public:
  bool Start(Callback callback) override;
  void Stop() override;

 private:
  DeviceWatcher watcher_;
};

// The virtual mouse's device-change callback, delivered in order on a thread of its own.
class VirtualMouseEventSource final : public DeviceEventSource {
 public:
  explicit VirtualMouseEventSource(std::shared_ptr<sim::VirtualMouse> mouse);
  ~VirtualMouseEventSource() override;
  bool Start(Callback callback) override;
  void Stop() override;
  // Events taken from the mouse and not yet handed over (tests wait for 0).
  std::size_t Pending() const;

 private:
  void Deliver();

  std::shared_ptr<sim::VirtualMouse> mouse_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<DeviceChangeEvent> events_;
  std::size_t in_delivery_ = 0;
  bool stopping_ = false;
  Callback callback_;
  std::thread thread_;
};

}  // namespace qv
