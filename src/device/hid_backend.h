#pragma once
// The HID layer under DeviceManager: hidapi (hidraw) on real hardware, the virtual mouse in
// tests and demos. Semantics follow hidapi: a write starts with the report id byte; a read
// of a report with id 0 returns the report without that byte.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

struct HidDeviceInfo {
  std::string path;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t release_number = 0;
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
  int interface_number = -1;
  std::string product;  // product string, UTF-8; may be empty
  // The USB device the interface belongs to: the same text for every interface of one
  // plugged device, another for an identical device beside it; empty when unknown.
  std::string usb_device;
};

class Waker;

class HidHandle {
 public:
  virtual ~HidHandle() = default;
  // Bytes written, or -1.
  virtual int Write(const std::uint8_t* data, std::size_t length) = 0;
  // Bytes read (at most length), 0 on time-out, -1 on error. timeout_ms < 0 waits forever.
  virtual int Read(std::uint8_t* data, std::size_t length, int timeout_ms) = 0;

  // One step of a wait for input that takes nothing (see WaitReadable in hid_wait.h):
  //   1  an input report is waiting now; it stays for Read;
  //   0  none yet: `fd` is set to a descriptor that poll() reports readable once that may
  //      have changed, and `wait_ms` is lowered (or set, if < 0) when the handle must be
  //      asked again by then even without that;
  //  -1  this handle cannot be waited on (no support, closed, gone).
  // May run on one thread while another reads or writes the handle.
  virtual int PrepareWait(int& fd, int& wait_ms) {
    (void)fd;
    (void)wait_ms;
    return -1;
  }

  // Blocks until an input report is waiting (1; it stays for Read), the waker is set or
  // timeout_ms passes (0), or the handle cannot be waited on (-1). timeout_ms < 0 waits
  // without limit.
  int WaitReadable(int timeout_ms, const Waker& waker);
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // Every HID interface present now (all vendors).
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;
  // Null when the path cannot be opened.
  virtual std::unique_ptr<HidHandle> Open(const std::string& path) = 0;
  // As Open; on failure `error` says why in the HID library's words (empty when it gives no
  // reason), so that a node the user may not open is not mistaken for no mouse at all.
  virtual std::unique_ptr<HidHandle> OpenWithError(const std::string& path, std::string& error) {
    error.clear();
    return Open(path);
  }
};

}  // namespace qv
