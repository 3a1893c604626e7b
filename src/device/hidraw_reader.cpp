#include "device/hidraw_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// Whether the descriptor has input now; -1 when it is gone or failed.
int Readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  const int n = poll(&p, 1, timeout_ms);
  if (n < 0) return errno == EINTR ? 0 : -1;
  if (n == 0) return 0;
  // A node that went away says so (and hidraw reads nothing from it any more).
  if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return -1;
  return (p.revents & POLLIN) != 0 ? 1 : 0;
}

}  // namespace

HidrawReader::HidrawReader(int fd) : fd_(fd) {
  // Reads wait in poll(), where a time-out can end them; read() itself must never block.
  const int flags = fd_ >= 0 ? fcntl(fd_, F_GETFL) : -1;
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

HidrawReader::~HidrawReader() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<HidrawReader> HidrawReader::Open(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<HidrawReader>(fd);
}

int HidrawReader::Read(std::uint8_t* data, std::size_t length, int timeout_ms) {
  if (data == nullptr || length == 0 || fd_ < 0) return -1;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const ssize_t n = read(fd_, data, length);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return -1;  // end of file: the node is gone
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    int wait = -1;
    if (timeout_ms >= 0) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return 0;
      wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    if (Readable(fd_, wait) < 0) return -1;
  }
}

int HidrawReader::PrepareWait(int& fd, int& wait_ms) {
  (void)wait_ms;  // the descriptor tells everything
  if (fd_ < 0) return -1;
  const int state = Readable(fd_, 0);
  if (state != 0) return state;
  fd = fd_;
  return 0;
}

}  // namespace qv
