#pragma once
// Talking to the virtual mouse the way the device layer does: find an interface by identity
// and number, write a request, read what comes back with a short time-out.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/commands.h"
#include "sim/virtual_mouse.h"

namespace qv::sim::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int32_t kStrix = 120;
inline constexpr std::int32_t kLance = 111;
inline constexpr std::int32_t kShade = 125;
inline constexpr std::int32_t kVireo = 122;
inline constexpr std::int32_t kVireoAir = 121;

inline std::optional<HidDeviceInfo> FindInterface(VirtualMouse& sim, std::uint16_t pid, int number,
                                                  int skip = 0) {
  for (const HidDeviceInfo& i : sim.Enumerate())
    if (i.vendor_id == 0x1209 && i.product_id == pid && i.interface_number == number && skip-- == 0)
      return i;
  return std::nullopt;
}

inline std::unique_ptr<HidHandle> OpenInterface(VirtualMouse& sim, std::uint16_t pid,
                                                int number = kCommandInterface, int skip = 0) {
  const auto info = FindInterface(sim, pid, number, skip);
  return info ? sim.Open(info->path) : nullptr;
}

// What one read returns: the bytes, empty on time-out; nullopt on error.
inline std::optional<Bytes> ReadReport(HidHandle& h, int timeout_ms = 50) {
  Bytes buffer(65);
  const int n = h.Read(buffer.data(), buffer.size(), timeout_ms);
  if (n < 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

inline void Send(HidHandle& h, const protocol::Request& r) {
  ASSERT_EQ(h.Write(r.bytes.data(), r.length), static_cast<int>(r.length));
}

// The answer to one request, empty when none came in time.
inline Bytes Ask(HidHandle& h, const protocol::Request& r, int timeout_ms = 50) {
  if (h.Write(r.bytes.data(), r.length) != static_cast<int>(r.length)) return {};
  return ReadReport(h, timeout_ms).value_or(Bytes{});
}

}  // namespace qv::sim::test
