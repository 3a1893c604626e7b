/*
 * Watches hidraw nodes through a udev monitor and turns each add or remove into a
 * DeviceChangeEvent with a Windows-style interface name. Start checks that udevd runs, opens and
 * filters the monitor, makes an eventfd for waking, and records the names of the nodes already
 * present. Only then does it start a thread that polls both descriptors. Names come from the USB
 * vendor, product and interface attributes, or from the sysfs path when those are missing. The
 * names map, filled at start and on each add, is touched only by the watcher thread once it runs.
 * Stop signals the eventfd and joins that thread.
 */
#include "platform/device_watcher.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {
namespace {

// One deleter, overloaded per libudev type, so that each UdevPtr releases its object with the
// matching unref call.
struct UdevUnref {
  void operator()(udev* p) const { udev_unref(p); }
  void operator()(udev_monitor* p) const { udev_monitor_unref(p); }
  void operator()(udev_device* p) const { udev_device_unref(p); }
  void operator()(udev_enumerate* p) const { udev_enumerate_unref(p); }
  void operator()(udev_queue* p) const { udev_queue_unref(p); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevUnref>;

// Owns one descriptor and closes it on destruction or reset; -1 means none is held.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Splits on '/' and drops empty pieces, so "/a//b/" gives "a" and "b".
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool AllHex(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

bool AllDecimal(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "0003:1209:0A5B.0005" → vendor, product.
bool ParseHidId(std::string_view part, unsigned& vendor, unsigned& product) {
  // Checks the fixed layout of 19 characters: four hex digits each for bus, vendor, product and
  // instance, separated by ':', ':' and '.'.
  if (part.size() != 19 || part[4] != ':' || part[9] != ':' || part[14] != '.') return false;
  const std::string_view v = part.substr(5, 4), p = part.substr(10, 4);
  if (!AllHex(part.substr(0, 4)) || !AllHex(v) || !AllHex(p) || !AllHex(part.substr(15, 4)))
    return false;
  vendor = static_cast<unsigned>(std::strtoul(std::string(v).c_str(), nullptr, 16));
  product = static_cast<unsigned>(std::strtoul(std::string(p).c_str(), nullptr, 16));
  return true;
}

// "1-2:1.1" or "3-1.4.2:1.0" (port path, then configuration.interface) → interface number.
int ParseUsbInterface(std::string_view part) {
  const std::size_t colon = part.find(':');
  if (colon == std::string_view::npos || colon == 0) return -1;
  const std::string_view tail = part.substr(colon + 1);
  const std::size_t dot = tail.find('.');
  if (dot == std::string_view::npos) return -1;
  const std::string_view config = tail.substr(0, dot), number = tail.substr(dot + 1);
  if (!AllDecimal(config) || !AllDecimal(number) || number.size() > 3) return -1;
  return std::atoi(std::string(number).c_str());
}

// Clears ok on a null device, a missing attribute or any non-hex character, and leaves it
// untouched on success. This lets one flag collect the result of several reads.
unsigned HexAttribute(udev_device* device, const char* name, bool& ok) {
  const char* value = device != nullptr ? udev_device_get_sysattr_value(device, name) : nullptr;
  if (value == nullptr || !AllHex(value)) {
    ok = false;
    return 0;
  }
  return static_cast<unsigned>(std::strtoul(value, nullptr, 16));
}

// The name from the USB attributes above a hidraw node; falls back to the device path for
// interfaces that are not on USB, or whose attributes cannot be read.
std::string NameOf(udev_device* hidraw) {
  const char* sysname = udev_device_get_sysname(hidraw);
  const std::string node = sysname != nullptr ? sysname : "";
  // Parents are owned by the child device: no unref.
  udev_device* usb_device = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
  udev_device* usb_interface =
      udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_interface");
  // A missing interface parent or bInterfaceNumber only drops the MI_ part, but a missing vendor
  // or product falls back to the path.
  if (usb_device != nullptr) {
    bool ok = true;
    const unsigned vendor = HexAttribute(usb_device, "idVendor", ok);
    const unsigned product = HexAttribute(usb_device, "idProduct", ok);
    if (ok) {
      bool has_number = true;
      const unsigned number = HexAttribute(usb_interface, "bInterfaceNumber", has_number);
      return MakeInterfaceName(static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product),
                               has_number ? static_cast<int>(number) : -1, node);
    }
  }
  const char* devpath = udev_device_get_devpath(hidraw);
  return devpath != nullptr ? InterfaceNameFromDevpath(devpath) : std::string();
}

}  // namespace

// The first path part that parses as a HID id wins, and the part before it supplies the interface
// number. For the example path in the header, "1-2:1.1" gives 1, and the name becomes
// "HID#VID_1209&PID_0A5B&MI_01#hidraw3". When the HID part is itself the last part, no node is
// appended.
std::string InterfaceNameFromDevpath(std::string_view devpath) {
  const std::vector<std::string_view> parts = SplitPath(devpath);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    unsigned vendor = 0, product = 0;
    if (!ParseHidId(parts[i], vendor, product)) continue;
    const int number = i > 0 ? ParseUsbInterface(parts[i - 1]) : -1;
    const std::string_view node = parts.back();
    return MakeInterfaceName(static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product),
                             number, node == parts[i] ? std::string_view() : node);
  }
  return {};
}

struct DeviceWatcher::Impl {
  UdevPtr<udev> context;
  UdevPtr<udev_monitor> monitor;
  FileDescriptor wake;
  std::thread thread;
  Callback callback;
  // Names of the nodes present, by sysfs path: at removal the USB attributes are gone.
  std::map<std::string, std::string> names;

  void Remember(udev_device* device) {
    const char* syspath = udev_device_get_syspath(device);
    if (syspath == nullptr) return;
    std::string name = NameOf(device);
    if (!name.empty()) names[syspath] = std::move(name);
  }

  // Only "add" and "remove" produce events; "change" and any other action are ignored. On removal
  // the name comes from the map, because the parents' attributes can no longer be read. The
  // devpath is used only when the node was never recorded.
  void Handle(udev_device* device) {
    const char* action = udev_device_get_action(device);
    if (action == nullptr) return;
    const std::string_view what = action;
    DeviceChangeEvent event;
    const char* syspath = udev_device_get_syspath(device);
    if (what == "add") {
      event.arrived = true;
      event.interface_name = NameOf(device);
      if (syspath != nullptr && !event.interface_name.empty()) names[syspath] = event.interface_name;
    } else if (what == "remove") {
      event.arrived = false;
      if (syspath != nullptr) {
        if (auto it = names.find(syspath); it != names.end()) {
          event.interface_name = std::move(it->second);
          names.erase(it);
        }
      }
      if (event.interface_name.empty()) {
        const char* devpath = udev_device_get_devpath(device);
        if (devpath != nullptr) event.interface_name = InterfaceNameFromDevpath(devpath);
      }
    } else {
      return;
    }
    if (event.interface_name.empty()) return;  // not a HID device we can name
    if (const char* devnode = udev_device_get_devnode(device)) event.path = devnode;
    callback(event);
  }

  void Run() {
    // The eventfd is checked before the monitor, so a stop request wins over pending device
    // events. A poll error other than EINTR, or a broken monitor socket, also ends the thread
    // silently.
    pollfd fds[2] = {{udev_monitor_get_fd(monitor.get()), POLLIN, 0}, {wake.get(), POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;  // Stop
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
      if ((fds[0].revents & POLLIN) != 0) {
        UdevPtr<udev_device> device(udev_monitor_receive_device(monitor.get()));
        if (device) Handle(device.get());
      }
    }
  }
};

DeviceWatcher::DeviceWatcher() = default;

DeviceWatcher::~DeviceWatcher() { Stop(); }

bool DeviceWatcher::IsRunning() const { return impl_ != nullptr; }

bool DeviceWatcher::Start(Callback callback) {
  if (impl_ || !callback) return false;
  auto impl = std::make_unique<Impl>();
  impl->context.reset(udev_new());
  if (!impl->context) return false;
  // Without udevd no event would ever come, and nodes would appear before their access
  // rules are applied; do not pretend to watch.
  {
    UdevPtr<udev_queue> queue(udev_queue_new(impl->context.get()));
    if (!queue || udev_queue_get_udev_is_active(queue.get()) == 0) return false;
  }
  // Receiving is enabled before the existing nodes are enumerated, so a node added in between is
  // still reported later; its name then simply overwrites the recorded one.
  impl->monitor.reset(udev_monitor_new_from_netlink(impl->context.get(), "udev"));
  if (!impl->monitor) return false;
  if (udev_monitor_filter_add_match_subsystem_devtype(impl->monitor.get(), "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(impl->monitor.get()) < 0)
    return false;
  impl->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (impl->wake.get() < 0) return false;

  // Learn the names of the nodes already present, so that their removal can be named.
  UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(impl->context.get()));
  if (enumerate && udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw") >= 0 &&
      udev_enumerate_scan_devices(enumerate.get()) >= 0) {
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
      UdevPtr<udev_device> device(
          udev_device_new_from_syspath(impl->context.get(), udev_list_entry_get_name(entry)));
      if (device) impl->Remember(device.get());
    }
  }

  impl->callback = std::move(callback);
  // The Impl is on the heap, so this pointer stays valid after ownership moves into impl_. If the
  // thread cannot be created, the whole Impl is dropped and nothing runs.
  Impl* raw = impl.get();
  try {
    impl->thread = std::thread([raw] { raw->Run(); });
  } catch (...) {
    return false;
  }
  impl_ = std::move(impl);
  return true;
}

// When called from the callback, Stop only signals and leaves impl_ in place. IsRunning then stays
// true, and Start refuses, until the destructor's Stop joins the thread. From any other thread the
// join means no further callback can run.
void DeviceWatcher::Stop() {
  if (!impl_) return;
  const std::uint64_t one = 1;
  // Cannot fail in a way that matters: the counter only has to become non-zero.
  [[maybe_unused]] const ssize_t written = ::write(impl_->wake.get(), &one, sizeof one);
  if (impl_->thread.joinable()) {
    // From inside the callback the loop ends by itself once it returns; the owner's
    // destructor joins it later.
    if (impl_->thread.get_id() == std::this_thread::get_id()) return;
    impl_->thread.join();
  }
  impl_.reset();
}

}  // namespace qv
