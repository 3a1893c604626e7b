#pragma once
// Arrival and removal of HID interfaces. On Linux a udev monitor on the "hidraw" subsystem
// stands in for the Windows device-interface notification; each event carries an interface
// name with the same "VID_xxxx&PID_yyyy&MI_nn" parts, so the catalogue filter works on it
// unchanged. The virtual mouse raises the same events through its own callback, which is
// why nothing here needs libudev.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

struct DeviceChangeEvent {
  bool arrived = false;         // false: removed
  std::string interface_name;   // e.g. "HID#VID_1209&PID_0A5B&MI_01#hidraw3"
  std::string path;             // the node to open, e.g. "/dev/hidraw3"; empty when unknown
};

// "HID#VID_1209&PID_0A5B&MI_01#hidraw3"; the MI_ part is left out for a negative interface
// number (an interface that is not on USB).
inline std::string MakeInterfaceName(std::uint16_t vendor_id, std::uint16_t product_id,
                                     int interface_number, std::string_view node) {
  char text[64];
  if (interface_number >= 0)
    std::snprintf(text, sizeof text, "HID#VID_%04X&PID_%04X&MI_%02X#", unsigned{vendor_id},
                  unsigned{product_id}, static_cast<unsigned>(interface_number & 0xFF));
  else
    std::snprintf(text, sizeof text, "HID#VID_%04X&PID_%04X#", unsigned{vendor_id},
                  unsigned{product_id});
  std::string name = text;
  name += node;
  return name;
}

// The interface name from a sysfs device path such as
// "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:1209:0A5B.0005/hidraw/hidraw3"
// (bus:vendor:product of the HID device, interface number of the USB interface above it).
// Empty when the path holds no HID device.
std::string InterfaceNameFromDevpath(std::string_view devpath);

class DeviceWatcher {
 public:
  // Runs on the watcher's own thread. Stop may be called from it; destroying the watcher
  // from it may not.
  using Callback = std::function<void(const DeviceChangeEvent&)>;

  DeviceWatcher();
  ~DeviceWatcher();  // stops
  DeviceWatcher(const DeviceWatcher&) = delete;
  DeviceWatcher& operator=(const DeviceWatcher&) = delete;

  // False when udev is not there (a container, a system without udevd) or already running;
  // the program then simply does not follow hot-plugging.
  bool Start(Callback callback);
  // Returns promptly; no event is delivered after it returns.
  void Stop();
  bool IsRunning() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv
