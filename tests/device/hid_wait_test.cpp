// Waiting for input without reading it: the waker, the wait over several handles, and the
// hidraw reader (on a packet socket pair, which delivers one message per read like hidraw).

#include "device/hid_wait.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "device/fake_hid.h"
#include "device/hidraw_reader.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Bytes;

// Long enough that a wait ending "at once" cannot be mistaken for its time-out, even on a
// busy machine.
constexpr int kLongWaitMs = 10000;
// The bound for a wait that should end "at once". It is far below kLongWaitMs, so a wait that ran
// to its time-out fails the check.
constexpr auto kPrompt = 2s;

// A hidraw node stand-in: reports sent on `device` arrive at `handle`, one per read.
class FakeNode {
 public:
  // A SOCK_SEQPACKET pair keeps message boundaries. The reader gets fds[0] and the test writes
  // reports into fds[1]. Failure throws, so no node is half-built.
  FakeNode() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
      throw std::runtime_error("socketpair");
    reader_ = std::make_unique<HidrawReader>(fds[0]);
    device_ = fds[1];
  }
  // Closing the device end on destruction lets the reader side see its peer gone.
  ~FakeNode() { Unplug(); }

  // A short or failed write fails the test, since the report would not arrive whole.
  void Send(const Bytes& report) {
    ASSERT_EQ(write(device_, report.data(), report.size()), static_cast<ssize_t>(report.size()));
  }
  // Closing the device end is what the reader sees as the node being unplugged. device_ is set to
  // -1 so a second call, or the destructor, does not close it again.
  void Unplug() {
    if (device_ >= 0) close(device_);
    device_ = -1;
  }
  HidrawReader& reader() { return *reader_; }
  HidHandle& handle() { return handle_; }

 private:
  // The reader as a HidHandle, the way the hidapi backend wraps it.
  class Handle final : public HidHandle {
   public:
    explicit Handle(FakeNode& node) : node_(node) {}
    // The node is read-only, so every write fails.
    int Write(const std::uint8_t*, std::size_t) override { return -1; }
    int Read(std::uint8_t* data, std::size_t length, int timeout_ms) override {
      return node_.reader_->Read(data, length, timeout_ms);
    }
    int PrepareWait(int& fd, int& wait_ms) override {
      return node_.reader_->PrepareWait(fd, wait_ms);
    }

   private:
    FakeNode& node_;
  };

  std::unique_ptr<HidrawReader> reader_;
  int device_ = -1;
  Handle handle_{*this};
};

// Both a time-out (0) and a failure (-1) come back as empty bytes. Only a positive count keeps
// that many bytes.
Bytes ReadOne(HidHandle& h, std::size_t length = 64, int timeout_ms = 0) {
  Bytes buffer(length);
  const int n = h.Read(buffer.data(), buffer.size(), timeout_ms);
  buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return buffer;
}

// ---- Waker -----------------------------------------------------------------------------

TEST(Waker, StaysSetUntilResetSoAnEarlyWakeIsNotLost) {
  // A new waker is not set, and Reset reports false when there was nothing to clear.
  Waker waker;
  EXPECT_FALSE(waker.IsWoken());
  EXPECT_FALSE(waker.Reset());
  // Two wakes leave one set state, which one Reset clears.
  waker.Wake();
  waker.Wake();
  EXPECT_TRUE(waker.IsWoken());
  FakeNode node;
  // Woken before the wait began: it ends at once, and twice over until reset.
  for (int i = 0; i < 2; ++i) {
    const auto start = Clock::now();
    // A set waker with no input ends the wait with 0, well under kPrompt.
    EXPECT_EQ(node.handle().WaitReadable(kLongWaitMs, waker), 0);
    EXPECT_LT(Clock::now() - start, kPrompt);
  }
  EXPECT_TRUE(waker.Reset());
  EXPECT_FALSE(waker.IsWoken());
  // After the reset, nothing ends the wait early: the 20 ms time-out also returns 0, so 0 stands
  // for both a wake and a time-out.
  EXPECT_EQ(node.handle().WaitReadable(20, waker), 0);
}

TEST(Waker, WakeFromAnotherThreadEndsAWaitAtOnce) {
  FakeNode node;
  Waker waker;
  std::thread other([&] {
    std::this_thread::sleep_for(30ms);
    waker.Wake();
  });
  const auto start = Clock::now();
  const int result = node.handle().WaitReadable(kLongWaitMs, waker);
  const auto waited = Clock::now() - start;
  other.join();
  EXPECT_EQ(result, 0);
  // At least 25 ms shows the wait really slept until the other thread's wake at about 30 ms.
  EXPECT_GE(waited, 25ms);
  EXPECT_LT(waited, kPrompt);
  EXPECT_TRUE(waker.IsWoken());  // the wait leaves it set
}

// ---- WaitReadable ----------------------------------------------------------------------

TEST(WaitReadable, TimesOutWithNothingAndNoSooner) {
  FakeNode node;
  Waker waker;
  const auto start = Clock::now();
  EXPECT_EQ(node.handle().WaitReadable(60, waker), 0);
  // The 60 ms time-out must not end sooner.
  EXPECT_GE(Clock::now() - start, 60ms);
  // A zero time-out only looks.
  EXPECT_EQ(node.handle().WaitReadable(0, waker), 0);
  node.Send({0xC2, 1, 2});
  // A report waiting on the node makes even a zero time-out return 1.
  EXPECT_EQ(node.handle().WaitReadable(0, waker), 1);
}

TEST(WaitReadable, InputWaitingWinsOverASetWaker) {
  FakeNode node;
  Waker waker;
  waker.Wake();
  node.Send({0xC2, 1, 2});
  // The waker was set first, yet waiting input gives 1 rather than the 0 of a wake.
  EXPECT_EQ(node.handle().WaitReadable(kLongWaitMs, waker), 1);
}

TEST(WaitReadable, HandleThatCannotWaitSaysSoAtOnce) {
  test::FakeBackend backend;
  backend.Add("plain", 1, 2);
  auto plain = backend.Open("plain");
  FakeNode node;
  Waker waker;
  const auto start = Clock::now();
  // The plain fake is not waitable, so it returns -1 without sleeping.
  EXPECT_EQ(plain->WaitReadable(kLongWaitMs, waker), -1);
  HidHandle* const both[] = {&node.handle(), plain.get()};
  const Waker* const wakers[] = {&waker};
  // One handle that cannot wait makes the whole set kCannotWait, even though the node could.
  EXPECT_EQ(WaitReadable(both, wakers, kLongWaitMs), WaitResult::kCannotWait);
  // Both waits asked for kLongWaitMs, so ending within kPrompt shows neither one slept.
  EXPECT_LT(Clock::now() - start, kPrompt);
}

TEST(WaitReadable, ReportOnAnyOfSeveralHandlesEndsTheWait) {
  FakeNode first;
  FakeNode second;
  Waker waker;
  // Null entries in both arrays are passed in and the wait still works with the handles and waker
  // that are present.
  HidHandle* const handles[] = {&first.handle(), nullptr, &second.handle()};
  const Waker* const wakers[] = {nullptr, &waker};
  std::thread device([&] {
    std::this_thread::sleep_for(30ms);
    second.Send({0xC0, 1});
  });
  const auto start = Clock::now();
  EXPECT_EQ(WaitReadable(handles, wakers, kLongWaitMs), WaitResult::kReadable);
  EXPECT_LT(Clock::now() - start, kPrompt);
  device.join();
  EXPECT_EQ(ReadOne(second.handle()), (Bytes{0xC0, 1}));
  // Once the only report has been read and the waker is unset, a zero time-out over the same set
  // finds nothing.
  EXPECT_EQ(WaitReadable(handles, wakers, 0), WaitResult::kTimedOut);
}

// ---- HidrawReader ----------------------------------------------------------------------

TEST(HidrawReader, WaitLeavesTheReportAndEndsOnceItIsRead) {
  FakeNode node;
  Waker waker;
  std::thread device([&] {
    std::this_thread::sleep_for(30ms);
    node.Send({0xC2, 4, 1});
    node.Send({0xC2, 4, 2});
  });
  const auto start = Clock::now();
  // The wait ends on the first report and returns 1 without taking it.
  EXPECT_EQ(node.handle().WaitReadable(kLongWaitMs, waker), 1);
  EXPECT_LT(Clock::now() - start, kPrompt);
  device.join();
  // Still there for the read, one report per read; readable until the last is taken.
  EXPECT_EQ(node.handle().WaitReadable(0, waker), 1);
  EXPECT_EQ(ReadOne(node.handle()), (Bytes{0xC2, 4, 1}));
  EXPECT_EQ(node.handle().WaitReadable(0, waker), 1);
  EXPECT_EQ(ReadOne(node.handle()), (Bytes{0xC2, 4, 2}));
  // Both reports are gone, so the 20 ms wait times out with 0.
  EXPECT_EQ(node.handle().WaitReadable(20, waker), 0);
}

TEST(HidrawReader, ReadsOneReportCutToTheBufferAndTimesOut) {
  FakeNode node;
  node.Send({1, 2, 3, 4, 5});
  node.Send({6, 7});
  // A three-byte buffer takes 1 2 3. Because each read takes one whole message, 4 5 are dropped
  // and the next read starts at the second report.
  EXPECT_EQ(ReadOne(node.handle(), 3), (Bytes{1, 2, 3}));  // the rest of that report is gone
  EXPECT_EQ(ReadOne(node.handle(), 3), (Bytes{6, 7}));
  const auto start = Clock::now();
  EXPECT_EQ(ReadOne(node.handle(), 64, 40), Bytes{});
  // With nothing queued, the 40 ms read returns empty only after its full time-out.
  EXPECT_GE(Clock::now() - start, 40ms);
  std::uint8_t byte = 0;
  // A null buffer or a zero length fails with -1.
  EXPECT_EQ(node.reader().Read(nullptr, 1, 0), -1);
  EXPECT_EQ(node.reader().Read(&byte, 0, 0), -1);
}

TEST(HidrawReader, ReadWaitsForAReportFromAnotherThread) {
  FakeNode node;
  std::thread device([&] {
    std::this_thread::sleep_for(30ms);
    node.Send({0xC0, 0});
  });
  // A long time-out lets the read block until the report sent about 30 ms later arrives.
  EXPECT_EQ(ReadOne(node.handle(), 64, kLongWaitMs), (Bytes{0xC0, 0}));
  device.join();
}

TEST(HidrawReader, NodeGoneFailsReadsAndWaitsAtOnce) {
  FakeNode node;
  Waker waker;
  std::thread device([&] {
    std::this_thread::sleep_for(30ms);
    node.Unplug();
  });
  const auto start = Clock::now();
  // Closing the device end during the wait ends it with -1.
  EXPECT_EQ(node.handle().WaitReadable(kLongWaitMs, waker), -1);
  device.join();
  EXPECT_EQ(node.handle().WaitReadable(kLongWaitMs, waker), -1);  // gone before the wait
  std::uint8_t buffer[8];
  EXPECT_EQ(node.handle().Read(buffer, sizeof buffer, kLongWaitMs), -1);
  // The three calls each asked for kLongWaitMs, yet together they finished within kPrompt, so a
  // gone node never sleeps.
  EXPECT_LT(Clock::now() - start, kPrompt);
}

TEST(HidrawReader, MissingNodeDoesNotOpen) {
  // A path with no node behind it gives no reader.
  EXPECT_EQ(HidrawReader::Open("/dev/hidraw-quorvex-missing"), nullptr);
}

}  // namespace
}  // namespace qv
