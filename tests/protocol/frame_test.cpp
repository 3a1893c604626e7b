#include <gtest/gtest.h>

#include <vector>

#include "protocol/report_frame.h"

namespace qv::protocol {
namespace {

Frame WithData(std::initializer_list<std::uint8_t> data, std::uint8_t command = 0x02) {
  Frame f{};
  f[1] = command;
  f[3] = 0x01;
  f[4] = static_cast<std::uint8_t>(data.size());
  std::size_t i = kDataStart;
  for (std::uint8_t b : data) f[i++] = b;
  return f;
}

TEST(Checksum, SumsTheDataBytesOnly) {
  EXPECT_EQ(Checksum(WithData({0x01, 0x02, 0x03})), 0x06);
  EXPECT_EQ(Checksum(Frame{}), 0x00);

  // 0xFF + 0xF5 = 0x1F4: only the low byte remains.
  EXPECT_EQ(Checksum(WithData({0xFF, 0xF5})), 0xF4);

  // Command, packet and length bytes are outside the sum.
  EXPECT_EQ(Checksum(WithData({0x10, 0x20}, 0x03)), Checksum(WithData({0x10, 0x20}, 0x07)));
}

TEST(Checksum, StopsBeforeItsOwnByteAndTheLongTail) {
  Frame f{};
  f[31] = 0x01;  // last data byte counts
  f[32] = 0x55;  // the checksum itself does not
  f[40] = 0x77;  // nor the tail of a 65-byte report
  EXPECT_EQ(Checksum(f), 0x01);
}

TEST(Checksum, ShortBufferNeitherReadsNorWritesOutOfBounds) {
  std::vector<std::uint8_t> shortReport(10, 0x01);
  EXPECT_EQ(Checksum(shortReport), 5);  // bytes 5 to 9
  PutChecksum(shortReport);             // no byte 32: nothing written
  EXPECT_EQ(shortReport, std::vector<std::uint8_t>(10, 0x01));

  Frame f = WithData({0x01, 0x02, 0x03});
  PutChecksum(f);
  EXPECT_EQ(f[kChecksumByte], 0x06);
}

TEST(AnswerRule, StatusZeroIsAnAnswerUnlessTheReportIsUnsolicited) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool answer;
  };
  const Case cases[] = {
      {{0x13, 0x00, 0x01, 0x25, 0x13}, true},
      {{0x13, 0x01, 0x01, 0x25}, false},  // status not 0
      {{0xC0, 0x00, 0x00, 0x00}, false},  // mouse gone: news, not the answer
      {{0xC2, 0x00}, false},
      {{0xC0, 0x01, 0x55, 0x01}, false},
      {{}, false},      // time-out
      {{0x10}, false},  // too short to hold a status
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAnswer(c.bytes), c.answer) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace qv::protocol
