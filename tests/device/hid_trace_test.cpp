/*
 * Checks TracingHidBackend by wrapping a FakeBackend and writing its trace into an ostringstream,
 * so each test can compare the exact text logged. Handles opened through the trace pass writes and
 * reads through to the fake interface. Each write becomes one "W" line. A read becomes an "R" line
 * only when it returned data, and the line holds just the bytes returned. Opens, enumeration,
 * failed or timed-out reads and waits add nothing. Open errors pass through unchanged, and lines
 * written from two threads at once stay whole.
 */
#include "device/hid_trace.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "device/fake_hid.h"

namespace qv {
namespace {

// Each byte is written as two upper-case hex digits after the letter, separated by single spaces,
// so an empty span leaves the letter alone.
TEST(HidTrace, LineFormat) {
  const std::uint8_t bytes[] = {0x00, 0x10, 0xAB, 0x0F};
  EXPECT_EQ(FormatTraceLine('W', bytes), "W 00 10 AB 0F");
  EXPECT_EQ(FormatTraceLine('R', {}), "R");
}

TEST(HidTrace, LogsWritesAndReadsThatReturnedData) {
  auto fake = std::make_shared<test::FakeBackend>();
  test::FakeInterface& fi = fake->Add("p", 0x1209, 0x0A5B);
  // Three scripted reads in order: a three-byte answer, a time-out (result 0), then a failure
  // (result -1 with no bytes).
  fi.Push({0x10, 0x00, 0x51});
  fi.PushEmpty();
  fi.reads.push_back({{}, -1});
  std::ostringstream out;
  TracingHidBackend trace(fake, out);
  ASSERT_EQ(trace.Enumerate().size(), 1u);
  EXPECT_EQ(trace.Open("missing"), nullptr);
  auto handle = trace.Open("p");
  ASSERT_NE(handle, nullptr);

  const std::uint8_t request[] = {0x00, 0x10, 0x00};
  EXPECT_EQ(handle->Write(request, sizeof request), 3);
  std::uint8_t buffer[8] = {};
  // The two-byte buffer cuts the three-byte answer to 10 00, so the fake returns 2 and the logged
  // line holds those two bytes only.
  EXPECT_EQ(handle->Read(buffer, 2, 30), 2);  // only what was returned is logged
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, 30), 0);
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, 30), -1);
  // The failed open, the enumeration, the time-out and the -1 read add no lines.
  EXPECT_EQ(out.str(), "W 00 10 00\nR 10 00\n");
  // The trace passed the write through to the fake exactly once.
  EXPECT_EQ(fi.writes.size(), 1u);
}

TEST(HidTrace, PassesOnWhyAnInterfaceCouldNotBeOpened) {
  auto fake = std::make_shared<test::FakeBackend>();
  test::FakeInterface& fi = fake->Add("/dev/hidraw4", 0x1209, 0x0A5B);
  fi.openable = false;
  fi.open_error = "Permission denied";
  std::ostringstream out;
  TracingHidBackend trace(fake, out);
  // The error starts out non-empty, so the later checks show the trace overwrites it in both the
  // failing and the succeeding case.
  std::string error = "stale";
  EXPECT_EQ(trace.OpenWithError("/dev/hidraw4", error), nullptr);
  EXPECT_EQ(error, "Permission denied");
  fi.openable = true;
  EXPECT_NE(trace.OpenWithError("/dev/hidraw4", error), nullptr);
  EXPECT_EQ(error, "");
}

TEST(HidTrace, TracedHandlesCanStillBeWaitedOnAndWaitsLogNothing) {
  auto fake = std::make_shared<test::FakeBackend>();
  fake->Add("waits", 0x1209, 0x0A5B).waitable = true;
  fake->Add("plain", 0x1209, 0x0A5C);
  std::ostringstream out;
  TracingHidBackend trace(fake, out);
  Waker waker;
  // The waitable fake hands out a descriptor that never fires, so a zero time-out ends at once
  // with 0. The plain fake gives no descriptor and the wait reports -1.
  EXPECT_EQ(trace.Open("waits")->WaitReadable(0, waker), 0);
  EXPECT_EQ(trace.Open("plain")->WaitReadable(0, waker), -1);
  EXPECT_EQ(out.str(), "");
}

TEST(HidTrace, LinesFromSeveralThreadsNeverInterleave) {
  auto fake = std::make_shared<test::FakeBackend>();
  fake->Add("a", 1, 1);
  fake->Add("b", 1, 2);
  std::ostringstream out;
  TracingHidBackend trace(fake, out);
  auto a = trace.Open("a");
  auto b = trace.Open("b");
  // Each thread sends 300 reports of 33 identical bytes, so a line mixing 11 and EE, or a cut
  // line, would show interleaving.
  auto writer = [](HidHandle* h, std::uint8_t fill) {
    std::vector<std::uint8_t> report(33, fill);
    for (int i = 0; i < 300; ++i) h->Write(report.data(), report.size());
  };
  std::thread t1(writer, a.get(), 0x11);
  std::thread t2(writer, b.get(), 0xEE);
  t1.join();
  t2.join();

  std::istringstream lines(out.str());
  std::string line;
  int count = 0;
  // A whole line must be W followed by 33 copies of a single byte value.
  const std::regex shape("W( 11){33}|W( EE){33}");
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_TRUE(std::regex_match(line, shape)) << line;
  }
  // 2 threads × 300 writes = 600 lines; any other count means lines were merged or split.
  EXPECT_EQ(count, 600);
}

}  // namespace
}  // namespace qv
