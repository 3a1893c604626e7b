#pragma once
// A HidBackend decorator that logs the traffic of every interface it opens: one line per
// write and per read that returned data, "W" or "R", a space, then the bytes as two-digit
// upper-case hexadecimal separated by single spaces, exactly as handed to or returned by
// the HID layer (a write starts with its report id byte). Lines never interleave.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "device/hid_backend.h"

namespace qv {

// "W 00 10 00" for direction 'W' and bytes 00 10 00.
std::string FormatTraceLine(char direction, std::span<const std::uint8_t> bytes);

class TracingHidBackend final : public HidBackend {
 public:
  // The output must outlive the backend and every handle it opened.
  TracingHidBackend(std::shared_ptr<HidBackend> inner, std::FILE* out);
  TracingHidBackend(std::shared_ptr<HidBackend> inner, std::ostream& out);

  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<HidHandle> Open(const std::string& path) override;
  std::unique_ptr<HidHandle> OpenWithError(const std::string& path, std::string& error) override;

  class Sink;

 private:
  std::shared_ptr<HidBackend> inner_;
  std::shared_ptr<Sink> sink_;  // shared with the handles, which may outlive this backend
};

}  // namespace qv
