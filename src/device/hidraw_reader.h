#pragma once
// Input reports straight from a hidraw node: one report per read, as the kernel queues them
// for each open descriptor. It can also tell whether a report is waiting without taking it,
// which hidapi cannot: hidapi keeps its descriptor to itself. The hidapi backend therefore
// opens the node a second time, read-only, and reads through this (see hidapi_backend.cpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class HidrawReader {
 public:
  // Takes the descriptor (any that delivers one message per read will do) and makes it
  // non-blocking.
  explicit HidrawReader(int fd);
  ~HidrawReader();
  HidrawReader(const HidrawReader&) = delete;
  HidrawReader& operator=(const HidrawReader&) = delete;

  // Opens the node read-only and non-blocking; null when it cannot be opened.
  static std::unique_ptr<HidrawReader> Open(const std::string& path);

  // Like HidHandle::Read: bytes read (a longer report is cut to `length`), 0 on time-out,
  // -1 on error or when the node is gone. timeout_ms < 0 waits without limit.
  int Read(std::uint8_t* data, std::size_t length, int timeout_ms);
  // Like HidHandle::PrepareWait; the descriptor is this reader's own.
  int PrepareWait(int& fd, int& wait_ms);

 private:
  int fd_;
};

}  // namespace qv
