#include "device/hid_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, rounded up: a wait must not end just short of it and
// come back for a last sliver.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

// ---- Waker -----------------------------------------------------------------------------

Waker::Waker() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Waker::~Waker() {
  close(fd_);
}

void Waker::Wake() noexcept {
  // Adds to the counter; it cannot overflow at any rate a program wakes.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

bool Waker::Reset() noexcept {
  // Reading an eventfd returns the counter and clears it; when it is clear the read fails
  // at once (non-blocking).
  std::uint64_t count = 0;
  return read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

bool Waker::IsWoken() const noexcept {
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// ---- waits -----------------------------------------------------------------------------

WaitResult WaitReadable(std::span<HidHandle* const> handles, std::span<const Waker* const> wakers,
                        int timeout_ms) {
  std::optional<Clock::time_point> deadline;
  if (timeout_ms >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);

  std::vector<pollfd> fds;
  std::size_t handle_fds = 0;
  int slice = -1;
  // Asks every handle; fills `fds` (handles first, then wakers) and `slice`.
  auto prepare = [&]() -> std::optional<WaitResult> {
    fds.clear();
    slice = deadline ? MillisecondsUntil(*deadline) : -1;
    for (HidHandle* h : handles) {
      if (h == nullptr) continue;
      int fd = -1;
      const int state = h->PrepareWait(fd, slice);
      if (state > 0) return WaitResult::kReadable;
      if (state < 0 || fd < 0) return WaitResult::kCannotWait;
      fds.push_back({fd, POLLIN, 0});
    }
    handle_fds = fds.size();
    for (const Waker* w : wakers)
      if (w != nullptr) fds.push_back({w->fd(), POLLIN, 0});
    return std::nullopt;
  };

  for (;;) {
    if (const auto done = prepare()) return *done;
    const int n = poll(fds.data(), fds.size(), slice);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kCannotWait;
    }
    for (std::size_t i = handle_fds; i < fds.size(); ++i)
      if (fds[i].revents != 0) return WaitResult::kWoken;
    // A node that went away keeps poll() returning at once; its handle is of no more use.
    for (std::size_t i = 0; i < handle_fds; ++i)
      if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return WaitResult::kCannotWait;
    if (deadline && Clock::now() >= *deadline) {
      // A last look: input that came with the time-out still counts.
      const auto done = prepare();
      return done ? *done : WaitResult::kTimedOut;
    }
  }
}

int HidHandle::WaitReadable(int timeout_ms, const Waker& waker) {
  HidHandle* const self[] = {this};
  const Waker* const wakers[] = {&waker};
  switch (qv::WaitReadable(self, wakers, timeout_ms)) {
    case WaitResult::kReadable:
      return 1;
    case WaitResult::kWoken:
    case WaitResult::kTimedOut:
      return 0;
    case WaitResult::kCannotWait:
      break;
  }
  return -1;
}

}  // namespace qv
