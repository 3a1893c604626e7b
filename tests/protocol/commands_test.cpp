/*
 * Checks the request builders byte by byte. Each request is a report with id 0 in byte 0, then the
 * command, a zero byte, a packet byte and the data length in bytes 1 to 4. Data starts at byte 5
 * and the checksum sits in byte 32. Requests are sent as 33 or 65 bytes, but nothing past byte 32
 * is ever filled. Paired values such as index and count, or brightness and speed, share one byte
 * by nibble, and macro blocks are cut into numbered packets. HasValidChecksum, RequestAsAnswer and
 * ReadPacketHeader read requests back the way the device does.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "protocol/commands.h"

namespace qv::protocol {
namespace {

// Both ends are inclusive, so Bytes(r, 1, 4) returns the four header bytes.
std::vector<std::uint8_t> Bytes(const Request& r, std::size_t from, std::size_t to) {
  return {r.bytes.begin() + static_cast<std::ptrdiff_t>(from),
          r.bytes.begin() + static_cast<std::ptrdiff_t>(to + 1)};
}

// Every request: report id 0, a valid checksum, nothing past the bytes it is sent with.
void ExpectWellFormed(const Request& r) {
  EXPECT_EQ(r.bytes[0], 0x00);
  EXPECT_TRUE(r.length == kShortReport || r.length == kLongReport);
  EXPECT_TRUE(HasValidChecksum(r.bytes));
  // From index 33 on every byte must be zero, even in a 65-byte request, because the long length
  // only pads the report and carries no extra data.
  for (std::size_t i = kShortReport; i < r.bytes.size(); ++i) EXPECT_EQ(r.bytes[i], 0) << i;
}

TEST(Builders, HeaderBytesAndSendLengthOfEveryCommand) {
  struct Case {
    const char* name;
    Request request;
    std::vector<std::uint8_t> header;  // bytes 1 to 4
    std::size_t length;
  };
  DpiStages stages;
  stages.count = 4;
  LightEffect light;
  const std::uint8_t block[] = {0x02, 0x30, 0x0A, 0x00, 0x04};
  // Set commands carry packet byte 0x01 and a data length in byte 4, while BuildGet leaves both at
  // zero. The send length depends on the command: 65 for rate, colours, light, sensor and power,
  // and 33 for the rest.
  const Case cases[] = {
      {"rate", BuildSetReportRate(3), {0x02, 0x00, 0x01, 0x01}, 65},
      {"dpi", BuildSetDpiStages(stages), {0x03, 0x00, 0x01, 0x25}, 33},
      {"colours", BuildSetDpiColours({}), {0x04, 0x00, 0x01, 0x12}, 65},
      {"light", BuildSetLight(light), {0x05, 0x00, 0x01, 0x02}, 65},
      {"sensor", BuildSetSensorOptions({}), {0x06, 0x00, 0x01, 0x05}, 65},
      {"power", BuildSetPowerOptions({}), {0x07, 0x00, 0x01, 0x04}, 65},
      {"macro", BuildSetMacro(block).at(0), {0x08, 0x00, 0x01, 0x05}, 33},
      {"keys", BuildSetKeyTable({}), {0x09, 0x00, 0x01, 0x0F}, 33},
      {"light control", BuildLightControl(), {0x0E, 0x00, 0x01, 0x01}, 33},
      {"light reset", BuildLightReset(), {0x0E, 0x00, 0x01, 0x04}, 33},
      {"factory", BuildFactoryReset(), {0x0F, 0x00, 0x01, 0x01}, 33},
      {"info", BuildGet(0x10), {0x10, 0x00, 0x00, 0x00}, 33},
      {"prepare", BuildGet(0x11), {0x11, 0x00, 0x00, 0x00}, 33},
      {"get rate", BuildGet(0x12), {0x12, 0x00, 0x00, 0x00}, 33},
      {"get dpi", BuildGet(0x13), {0x13, 0x00, 0x00, 0x00}, 33},
      {"get colours", BuildGet(0x14), {0x14, 0x00, 0x00, 0x00}, 33},
      {"get light", BuildGet(0x15), {0x15, 0x00, 0x00, 0x00}, 33},
      {"get sensor", BuildGet(0x16), {0x16, 0x00, 0x00, 0x00}, 33},
      {"get power", BuildGet(0x17), {0x17, 0x00, 0x00, 0x00}, 33},
      {"version", BuildGet(0x20), {0x20, 0x00, 0x00, 0x00}, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Bytes(c.request, 1, 4), c.header);
    EXPECT_EQ(c.request.length, c.length);
    ExpectWellFormed(c.request);
  }
}

TEST(Builders, FixedDataOfControlCommands) {
  EXPECT_EQ(Bytes(BuildLightControl(), 5, 8), (std::vector<std::uint8_t>{0x01, 0, 0, 0}));
  EXPECT_EQ(Bytes(BuildLightReset(), 5, 8), (std::vector<std::uint8_t>{0x42, 0, 0, 0}));
  EXPECT_EQ(Bytes(BuildFactoryReset(), 5, 6), (std::vector<std::uint8_t>{0xFF, 0}));
  EXPECT_EQ(BuildSetReportRate(0x04).bytes[5], 0x04);
  // A get request has no data, so bytes 5 to 31 are all zero.
  for (std::size_t i = 5; i < 32; ++i) EXPECT_EQ(BuildGet(0x13).bytes[i], 0) << i;
}

TEST(DpiStages, IndexAndCountShareByteFiveAndEachCodeIsSentTwice) {
  DpiStages s;
  s.index = 2;
  s.count = 4;
  s.codes = {0x0010, 0x0123, 0xABCD, 0, 0xFFFF, 0x0001};
  const Request r = BuildSetDpiStages(s);
  // Byte 5 is index << 4 | count, so index 2 and count 4 give 0x24.
  EXPECT_EQ(r.bytes[5], 0x24);
  // Each code is written little-endian twice in a row, four bytes per stage from byte 6. Code 2
  // therefore starts at byte 14 and code 5 at 6 + 4 × 5 = 26.
  EXPECT_EQ(Bytes(r, 6, 13), (std::vector<std::uint8_t>{0x10, 0x00, 0x10, 0x00,  //
                                                        0x23, 0x01, 0x23, 0x01}));
  EXPECT_EQ(Bytes(r, 26, 29), (std::vector<std::uint8_t>{0x01, 0x00, 0x01, 0x00}));
  EXPECT_EQ(Bytes(r, 14, 15), (std::vector<std::uint8_t>{0xCD, 0xAB}));

  // An out-of-range count or index keeps its low nibble instead of spilling into the other.
  s.index = 0x12;
  s.count = 0x13;
  // 0x12 keeps 2 and 0x13 keeps 3, so byte 5 is 0x23.
  EXPECT_EQ(BuildSetDpiStages(s).bytes[5], 0x23);
}

TEST(DpiColours, RedIsTheLowByteOfEachColour) {
  DpiColours c;
  c.colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFF000000u, 0};
  const Request r = BuildSetDpiColours(c);
  // Three bytes per colour from byte 5, low byte first, so 0x123456 is sent as 56 34 12.
  EXPECT_EQ(Bytes(r, 5, 22), (std::vector<std::uint8_t>{0xFF, 0x00, 0x00,  //
                                                         0x00, 0xFF, 0x00,  //
                                                         0x00, 0x00, 0xFF,  //
                                                         0x56, 0x34, 0x12,  //
                                                         0x00, 0x00, 0x00,  // top byte not sent
                                                         0x00, 0x00, 0x00}));
}

TEST(SensorOptions, OnlyBitsEightAndFourTravel) {
  struct Case {
    std::uint8_t flag;
    std::uint8_t byte6, byte7;
  };
  // Byte 5 carries the first field unchanged. Byte 6 is 1 when flag bit 0x08 is set and byte 7 is
  // 1 when bit 0x04 is set, so 0x10 sends neither and 0xFF sends both.
  const Case cases[] = {{0x0C, 1, 1}, {0x10, 0, 0}, {0x08, 1, 0}, {0x04, 0, 1}, {0xFF, 1, 1}};
  for (const Case& c : cases) {
    const Request r = BuildSetSensorOptions({7, c.flag});
    EXPECT_EQ(Bytes(r, 5, 9), (std::vector<std::uint8_t>{7, c.byte6, c.byte7, 0, 0}))
        << int{c.flag};
  }
}

TEST(PowerOptions, FourBytesInOrder) {
  const Request r = BuildSetPowerOptions({10, 1, 2, 8});
  EXPECT_EQ(Bytes(r, 5, 9), (std::vector<std::uint8_t>{10, 1, 2, 8, 0}));
}

TEST(Light, LengthAndDataFollowTheMode) {
  LightEffect l;
  l.brightness = 3;
  l.speed = 2;
  for (std::size_t j = 0; j < kLightColourCount; ++j)
    l.colours[j] = static_cast<std::uint32_t>(0x10 * (j + 1));  // red only

  l.mode = 0;
  // Brightness 3 goes in the high nibble and speed 2 in the low one, giving 0x32. Mode 0 sends two
  // data bytes: the mode and that pair.
  EXPECT_EQ(Bytes(BuildSetLight(l), 1, 7),
            (std::vector<std::uint8_t>{0x05, 0x00, 0x01, 0x02, 0x00, 0x32, 0x00}));
  l.mode = 1;
  // Mode 1 sends three data bytes, and the third is zero here.
  EXPECT_EQ(Bytes(BuildSetLight(l), 4, 8), (std::vector<std::uint8_t>{0x03, 1, 0x32, 0x00, 0}));
  l.mode = 4;
  // Modes 4 and 5 send two data bytes, like mode 0.
  EXPECT_EQ(BuildSetLight(l).bytes[4], 0x02);
  l.mode = 5;
  EXPECT_EQ(BuildSetLight(l).bytes[4], 0x02);

  l.mode = 3;
  l.colours[0] = 0x0000FF;
  Request r = BuildSetLight(l);
  // Mode 3 sends five data bytes: the mode, the 0x32 pair and colours[0] as three bytes with red
  // first. The other colours are left out.
  EXPECT_EQ(Bytes(r, 4, 10), (std::vector<std::uint8_t>{0x05, 3, 0x32, 0xFF, 0x00, 0x00, 0}));

  l.mode = 2;
  r = BuildSetLight(l);
  // Mode 2 sends 0x18 = 24 data bytes: the mode, the pair, the byte 0x07, then seven colours of
  // three bytes each starting at byte 8.
  EXPECT_EQ(Bytes(r, 4, 7), (std::vector<std::uint8_t>{0x18, 2, 0x32, 0x07}));
  for (std::size_t j = 0; j < kLightColourCount; ++j) {
    // Colour j fills bytes 8 + 3j to 10 + 3j. Colour 0 was set to 0x0000FF above and the others
    // are 0x10 × (j + 1), red only.
    EXPECT_EQ(Bytes(r, 8 + 3 * j, 10 + 3 * j),
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(j == 0 ? 0xFF : 0x10 * (j + 1)),
                                         0, 0}));
  }
  EXPECT_EQ(r.bytes[29], 0);  // 4 + 0x18 = 28 is the last data byte

  l.mode = 6;  // unknown: header only
  r = BuildSetLight(l);
  // The length byte is 0 and no mode byte follows.
  EXPECT_EQ(Bytes(r, 1, 8), (std::vector<std::uint8_t>{0x05, 0, 0x01, 0, 0, 0, 0, 0}));
}

TEST(Light, BrightnessAndSpeedKeepTheirOwnNibble) {
  LightEffect l;
  l.brightness = 0x14;  // out of range: low 4 bits only
  l.speed = 0x1A;
  // 0x14 keeps 4 and 0x1A keeps A, so byte 6 is 0x4A.
  EXPECT_EQ(BuildSetLight(l).bytes[6], 0x4A);
}

// Macro packets reassemble to the block, with the packet byte and length of each.
struct MacroCase {
  // Size of the block passed to BuildSetMacro, filled with 1, 2, 3 and so on.
  std::size_t block;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> packets;  // byte 3, byte 4
};

TEST(Macro, CutsTheBlockIntoPacketsOfTwentySeven) {
  // Each packet carries up to 27 data bytes. Byte 3 is packet index << 4 | packet count and byte 4
  // is the data length, so 55 bytes give chunks of 27, 27 and 1 with byte 3 set to 0x03, 0x13 and
  // 0x23.
  const MacroCase cases[] = {
      {0, {}},
      {1, {{0x01, 1}}},
      {25, {{0x01, 25}}},  // 6 events
      {27, {{0x01, 27}}},
      {28, {{0x02, 27}, {0x12, 1}}},
      {29, {{0x02, 27}, {0x12, 2}}},  // 7 events
      {54, {{0x02, 27}, {0x12, 27}}},
      {55, {{0x03, 27}, {0x13, 27}, {0x23, 1}}},
      {81, {{0x03, 27}, {0x13, 27}, {0x23, 27}}},  // 20 events
      {405, {}},                                   // filled below: 15 packets
  };
  for (const MacroCase& c : cases) {
    SCOPED_TRACE(c.block);
    std::vector<std::uint8_t> block(c.block);
    // Counting values make any misplaced or reordered chunk show up once the packets are joined.
    std::iota(block.begin(), block.end(), std::uint8_t{1});
    const std::vector<Request> packets = BuildSetMacro(block);
    if (c.block == 405) {
      ASSERT_EQ(packets.size(), 15u);
      // The fifteenth packet has index 14 and count 15, which gives 0xEF, and it is full at 27
      // bytes.
      EXPECT_EQ(packets.back().bytes[3], 0xEF);
      EXPECT_EQ(packets.back().bytes[4], 27);
    } else {
      ASSERT_EQ(packets.size(), c.packets.size());
      for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].bytes[3], c.packets[i].first) << i;
        EXPECT_EQ(packets[i].bytes[4], c.packets[i].second) << i;
      }
    }
    std::vector<std::uint8_t> joined;
    for (const Request& p : packets) {
      EXPECT_EQ(p.bytes[1], 0x08);
      EXPECT_EQ(p.length, kShortReport);
      ExpectWellFormed(p);
      const PacketHeader h = ReadPacketHeader(p.bytes);
      // Takes exactly h.length bytes from byte 5 of each packet, as read by the device-side header
      // reader.
      joined.insert(joined.end(), p.bytes.begin() + 5, p.bytes.begin() + 5 + h.length);
      for (std::size_t i = 5u + h.length; i < 32; ++i) EXPECT_EQ(p.bytes[i], 0);
    }
    EXPECT_EQ(joined, block);
  }
}

TEST(Macro, ABlockTooLongForTheFourBitCountIsRefused) {
  // 406 bytes would need 16 packets; the count would overflow into the index nibble.
  EXPECT_TRUE(BuildSetMacro(std::vector<std::uint8_t>(kMaxMacroBlock + 1, 1)).empty());
}

TEST(Macro, BlockIsKeyCodeThenFourBytesPerEvent) {
  const MacroEvent events[] = {{kMacroKeyDown, 0x0102, 0x04},
                               {kMacroKeyUp, 0, 0x04},  // no delay: sent as 1
                               {kMacroModifierDown, 5, 0x01}};
  // The block starts with the key code, then four bytes per event: a type byte, the delay
  // little-endian and the key. So 0x0102 is sent as 02 01, and a delay of 0 goes out as 01 00.
  EXPECT_EQ(BuildMacroBlock(3, events),
            (std::vector<std::uint8_t>{3, 0x30, 0x02, 0x01, 0x04, 0xB0, 0x01, 0x00, 0x04,  //
                                       0x20, 0x05, 0x00, 0x01}));
  // With no events, the block holds only the key code.
  EXPECT_EQ(BuildMacroBlock(3, {}), std::vector<std::uint8_t>{3});
}

TEST(RequestReading, DeviceSideViews) {
  Request r = BuildSetReportRate(2);
  EXPECT_TRUE(HasValidChecksum(r.bytes));
  r.bytes[5] = 3;
  // Changing a data byte after the checksum was written makes the check fail.
  EXPECT_FALSE(HasValidChecksum(r.bytes));
  // A 32-byte view has no byte 32 to hold the checksum, so it is refused.
  EXPECT_FALSE(HasValidChecksum(std::span(r.bytes.data(), 32)));

  // RequestAsAnswer drops the report id, so 65 bytes become 64 and the command moves to index 0.
  // An empty request gives an empty view.
  const std::span<const std::uint8_t> as_answer = RequestAsAnswer(r.bytes);
  EXPECT_EQ(as_answer.size(), 64u);
  EXPECT_EQ(as_answer[0], 0x02);
  EXPECT_TRUE(RequestAsAnswer({}).empty());

  // Byte 3 = 0x23 splits into index 2 from the high nibble and count 3 from the low nibble.
  const PacketHeader h = ReadPacketHeader(std::vector<std::uint8_t>{0, 8, 0, 0x23});
  EXPECT_EQ(h.index, 2);
  EXPECT_EQ(h.count, 3);
  EXPECT_EQ(h.length, 0);  // missing byte 4
}

}  // namespace
}  // namespace qv::protocol
