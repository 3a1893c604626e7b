#pragma once
// Sleeping until the mouse says something: a Waker that another thread uses to end a wait
// early, and a wait on several HID handles at once that never takes a report from them.
//
// Everything here is poll()-based: every handle that can be waited on names a descriptor
// that becomes readable when its input may have changed (see HidHandle::PrepareWait).

#include <span>

#include "device/hid_backend.h"

namespace qv {

// An eventfd that stays set from Wake() until Reset(), so a Wake() that comes just before a
// wait begins is not lost: the wait ends at once. Wake, Reset and IsWoken may be called from
// any thread.
//
// The usual loop of a worker: Reset(); look at its queue; if empty, wait with this waker.
// Whoever queues work calls Wake() after queuing it.
class Waker {
 public:
  // Throws std::system_error when no descriptor can be had.
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  void Wake() noexcept;
  // Whether it was woken; afterwards it is not.
  bool Reset() noexcept;
  bool IsWoken() const noexcept;
  // Readable while woken. Only for poll(); never read or write it directly.
  int fd() const noexcept { return fd_; }

 private:
  int fd_;
};

enum class WaitResult {
  kReadable,  // a handle has an input report waiting, left there for Read
  kWoken,     // a waker is set (it stays set)
  kTimedOut,
  kCannotWait,  // a handle cannot be waited on (no support, closed, gone) or poll failed
};

// Waits until one of `handles` has an input report waiting, one of `wakers` is set, or
// timeout_ms passes (< 0: no limit). Input already waiting wins over a set waker. Null
// handles and wakers are skipped. The handles must stay alive during the call; other
// threads may read from and write to them meanwhile.
WaitResult WaitReadable(std::span<HidHandle* const> handles, std::span<const Waker* const> wakers,
                        int timeout_ms);

}  // namespace qv
