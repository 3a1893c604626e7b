#include "device/hidapi_backend.h"

#include <hidapi.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device/hidraw_reader.h"

namespace qv {
namespace {

// /dev/hidrawN -> the sysfs folder of the USB device it hangs under:
// /sys/class/hidraw/hidrawN/device is the HID device, its parent the USB interface, and the
// parent of that the USB device shared by all its interfaces.
std::string UsbDeviceOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.compare(0, 5, "/dev/") != 0) return {};
  std::error_code ec;
  const std::filesystem::path hid =
      std::filesystem::canonical("/sys/class/hidraw/" + path.substr(slash + 1) + "/device", ec);
  if (ec) return {};
  const std::filesystem::path usb = hid.parent_path().parent_path();
  if (usb.empty() || usb == usb.root_path()) return {};
  return usb.string();
}


// hid_init/hid_exit are process-wide; several backends may exist (tests, a tracing
// decorator around a fresh one), so the library is started once and released with the last.
std::mutex g_library_mutex;
int g_library_users = 0;

bool AcquireLibrary() {
  std::lock_guard lock(g_library_mutex);
  if (g_library_users == 0 && hid_init() != 0) {
    hid_exit();  // release what a half-done start may have loaded
    return false;
  }
  ++g_library_users;
  return true;
}

void ReleaseLibrary() {
  std::lock_guard lock(g_library_mutex);
  if (g_library_users > 0 && --g_library_users == 0) hid_exit();
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// hidapi hands out product strings as wchar_t, which is UTF-32 on Linux.
std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != L'\0'; ++text) AppendUtf8(out, static_cast<char32_t>(*text));
  return out;
}

// Writes go through hidapi. Reads go through a second descriptor of the same hidraw node
// when one opens: the kernel queues a copy of every input report for each open descriptor,
// so that one sees all of them, and unlike hidapi's it can be polled for input without
// taking any, which lets an idle program sleep until the mouse reports. hidapi's own copies
// are never read; the kernel keeps a few dozen and drops the newer ones, which costs nothing.
class HidapiHandle final : public HidHandle {
 public:
  HidapiHandle(hid_device* device, std::unique_ptr<HidrawReader> reader)
      : device_(device), reader_(std::move(reader)) {}
  ~HidapiHandle() override { hid_close(device_); }
  HidapiHandle(const HidapiHandle&) = delete;
  HidapiHandle& operator=(const HidapiHandle&) = delete;

  int Write(const std::uint8_t* data, std::size_t length) override {
    if (data == nullptr || length == 0) return -1;
    return hid_write(device_, data, length);
  }

  int Read(std::uint8_t* data, std::size_t length, int timeout_ms) override {
    if (data == nullptr || length == 0) return -1;
    if (reader_) return reader_->Read(data, length, timeout_ms);
    return hid_read_timeout(device_, data, length, timeout_ms);
  }

  int PrepareWait(int& fd, int& wait_ms) override {
    return reader_ ? reader_->PrepareWait(fd, wait_ms) : -1;
  }

 private:
  hid_device* device_;
  std::unique_ptr<HidrawReader> reader_;
};

// Frees an enumeration list on every path out.
struct EnumerationList {
  hid_device_info* head = nullptr;
  ~EnumerationList() {
    if (head != nullptr) hid_free_enumeration(head);
  }
};

class HidapiBackend final : public HidBackend {
 public:
  HidapiBackend() : started_(AcquireLibrary()) {}
  ~HidapiBackend() override {
    if (started_) ReleaseLibrary();
  }
  HidapiBackend(const HidapiBackend&) = delete;
  HidapiBackend& operator=(const HidapiBackend&) = delete;

  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> result;
    if (!started_) return result;
    EnumerationList list{hid_enumerate(0, 0)};
    for (const hid_device_info* it = list.head; it != nullptr; it = it->next) {
      HidDeviceInfo info;
      if (it->path != nullptr) info.path = it->path;
      info.vendor_id = it->vendor_id;
      info.product_id = it->product_id;
      info.release_number = it->release_number;
      info.usage_page = it->usage_page;
      info.usage = it->usage;
      info.interface_number = it->interface_number;
      info.product = WideToUtf8(it->product_string);
      info.usb_device = UsbDeviceOf(info.path);
      result.push_back(std::move(info));
    }
    return result;
  }

  std::unique_ptr<HidHandle> Open(const std::string& path) override {
    std::string ignored;
    return OpenWithError(path, ignored);
  }

  std::unique_ptr<HidHandle> OpenWithError(const std::string& path, std::string& error) override {
    error.clear();
    if (!started_) {
      error = "the HID library could not be started";
      return nullptr;
    }
    if (path.empty()) return nullptr;
    // The reader first: it must not miss a report that hidapi's descriptor would see.
    std::unique_ptr<HidrawReader> reader = HidrawReader::Open(path);
    errno = 0;
    hid_device* device = hid_open_path(path.c_str());
    if (device != nullptr) return std::make_unique<HidapiHandle>(device, std::move(reader));
    // The library keeps the reason of its last failed open; read it before anything else
    // can replace it.
    error = WideToUtf8(hid_error(nullptr));
    if (error.empty() && errno != 0) error = std::strerror(errno);
    return nullptr;
  }

 private:
  bool started_;
};

}  // namespace

std::unique_ptr<HidBackend> MakeHidapiBackend() { return std::make_unique<HidapiBackend>(); }

}  // namespace qv
