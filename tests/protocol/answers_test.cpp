/*
 * Checks the answer side of the protocol. Parsers read fixed byte offsets out of device answers
 * and notifications. Builders produce those answers, so a set followed by a get can be compared
 * field by field. An answer carries the command in byte 0 and the status in byte 1, with data from
 * byte 4 and a checksum in byte 31. Set requests are read back through RequestAsAnswer, which
 * drops the report id so the same parsers serve both directions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/answers.h"

namespace qv::protocol {
namespace {

// Byte 0 is the info command, bytes 4 to 7 hold the model code, byte 10 the sensor code and byte
// 11 the capability under test. Battery state, battery level and the connected flag follow in
// bytes 12 to 14, so the answer is 15 bytes long.
std::vector<std::uint8_t> InfoAnswer(std::uint8_t capability) {
  return {0x10, 0x00, 0x01, 0x0B, 'M', 'X', '7', '1', 0x34, 0x12, 0x3A, capability, 0x02, 0x55,
          0x01};
}

TEST(DeviceInfo, FieldsAtTheirAnswerBytes) {
  const DeviceInfo info = ParseDeviceInfo(InfoAnswer(0x20));
  EXPECT_EQ(info.model_code, "MX71");
  EXPECT_EQ(info.sensor_code, 0x3A);
  EXPECT_EQ(info.rate_step, 6);
  EXPECT_EQ(info.battery_state, 0x02);
  EXPECT_EQ(info.battery_level, 0x55);
  EXPECT_EQ(info.connected, 0x01);
}

// Only the exact values 0x10, 0x20 and 0x40 give steps 5, 6 and 7. Zero, a mix of those bits such
// as 0x30, and any other byte all fall back to 4.
TEST(DeviceInfo, RateCapabilityStep) {
  const std::pair<std::uint8_t, int> cases[] = {{0x10, 5}, {0x20, 6}, {0x40, 7}, {0x00, 4},
                                                {0x30, 4}, {0x80, 4}, {0xFF, 4}, {0x01, 4}};
  for (auto [capability, step] : cases) {
    EXPECT_EQ(ParseDeviceInfo(InfoAnswer(capability)).rate_step, step) << int{capability};
  }
}

// The model code is read from bytes 4 to 7 up to the first zero byte. Each byte is taken as a
// Latin-1 character, so 0xE9 comes out as the two UTF-8 bytes C3 A9.
TEST(DeviceInfo, ModelCodeEndsAtZeroAndWidensHighBytes) {
  std::vector<std::uint8_t> a = InfoAnswer(0);
  a[6] = 0;
  EXPECT_EQ(ParseDeviceInfo(a).model_code, "MX");
  a[4] = 0;
  EXPECT_EQ(ParseDeviceInfo(a).model_code, "");
  a = InfoAnswer(0);
  a[7] = 0xE9;  // é
  EXPECT_EQ(ParseDeviceInfo(a).model_code, "MX7\xC3\xA9");
}

TEST(DeviceInfo, ShortAnswersReadMissingBytesAsZero) {
  const std::vector<std::uint8_t> full = InfoAnswer(0x40);
  // Every cut, from empty to complete: no out-of-bounds read (sanitizers watch), and a
  // missing connected flag never reads as connected.
  for (std::size_t n = 0; n <= full.size(); ++n) {
    const DeviceInfo info = ParseDeviceInfo(std::span(full.data(), n));
    // For a cut of n bytes, byte k is present only when n > k. So n = 6 gives "MX", step 4 and not
    // connected, and only all 15 bytes give connected 1.
    EXPECT_EQ(info.connected, n > 14 ? 1 : 0) << n;
    EXPECT_EQ(info.rate_step, n > 11 ? 7 : 4) << n;
    EXPECT_EQ(info.model_code, std::string("MX71").substr(0, n > 4 ? n - 4 : 0)) << n;
  }
}

// Byte 0 picks the kind. 0xC2 is a stage report whose byte 1 splits into its low nibble 3 and high
// nibble 2. 0xC0 is a connection report with connected, level and state in bytes 1 to 3.
TEST(Notification, StageAndConnectionReports) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(std::get<DpiStageReport>(ParseNotification(Bytes{0xC2, 0x23})),
            (DpiStageReport{3, 2}));
  // A stage report that lacks its data byte decodes as {0, 0} instead of failing.
  EXPECT_EQ(std::get<DpiStageReport>(ParseNotification(Bytes{0xC2})), (DpiStageReport{0, 0}));

  const ConnectionReport gone = std::get<ConnectionReport>(ParseNotification(Bytes{0xC0, 0, 0, 0}));
  EXPECT_FALSE(gone.connected);
  EXPECT_FALSE(gone.HasBattery());

  const auto back = std::get<ConnectionReport>(ParseNotification(Bytes{0xC0, 0x01, 0x55, 0x01}));
  EXPECT_TRUE(back.connected);
  EXPECT_TRUE(back.HasBattery());
  EXPECT_EQ(back.battery_level, 0x55);
  EXPECT_EQ(back.battery_state, 0x01);

  // Only 1 means connected.
  EXPECT_FALSE(std::get<ConnectionReport>(ParseNotification(Bytes{0xC0, 0x02})).connected);

  // An empty report, an unknown first byte such as 0x00 or 0xC1, and an ordinary answer command
  // such as 0x13 all decode to std::monostate.
  for (const Bytes& other : {Bytes{}, Bytes{0x00, 0x23}, Bytes{0xC1, 0x01}, Bytes{0x13, 0x00}}) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ParseNotification(other)));
  }
}

TEST(Notification, BuiltReportsParseBackAndAreNeverAnswers) {
  const Answer stage = BuildDpiStageReport({4, 3});
  EXPECT_EQ(std::get<DpiStageReport>(ParseNotification(stage)), (DpiStageReport{4, 3}));
  const Answer conn = BuildConnectionReport({false, 0, 0});
  EXPECT_EQ(std::get<ConnectionReport>(ParseNotification(conn)), (ConnectionReport{}));
  // IsAnswer rejects both built reports, as it rejects every 0xC0 and 0xC2 report.
  EXPECT_FALSE(IsAnswer(conn));
  EXPECT_FALSE(IsAnswer(stage));
}

TEST(GetAnswers, DecodeAtAnswerOffsets) {
  std::vector<std::uint8_t> a(32, 0);
  // Byte 4 = 0x13 holds the stage index in its high nibble and the count in its low nibble, giving
  // index 1 and count 3. The first code is bytes 5 and 6 little-endian, 0x1234. Read as a colour,
  // the same bytes put byte 4 lowest, so 13 34 12 becomes 0x123413.
  a[4] = 0x13;
  a[5] = 0x34;
  a[6] = 0x12;
  EXPECT_EQ(ParseDpiStages(a).count, 3);
  EXPECT_EQ(ParseDpiStages(a).index, 1);
  EXPECT_EQ(ParseDpiStages(a).codes[0], 0x1234);
  EXPECT_EQ(ParseDpiColours(a).colours[0], 0x123413u);

  a[4] = 5;
  // Byte 5 = 0x4A splits into brightness 4 from the high nibble and speed 10 from the low nibble.
  a[5] = 0x4A;
  const LightEffect l = ParseLightEffect(a);
  EXPECT_EQ(l.mode, 5);
  EXPECT_EQ(l.brightness, 4);
  EXPECT_EQ(l.speed, 10);

  // Sensor options: exactly 1 switches an option on.
  struct Case {
    std::uint8_t b5, b6, flag;
  };
  // Byte 5 equal to 1 sets 0x08 and byte 6 equal to 1 sets 0x04. The values 2 and 0xFF leave both
  // options off.
  for (const Case& c : {Case{1, 1, 0x0C}, Case{1, 0, 0x08}, Case{0, 1, 0x04}, Case{2, 0xFF, 0}}) {
    a[5] = c.b5;
    a[6] = c.b6;
    EXPECT_EQ(ParseSensorOptions(a).sensor_flag, c.flag);
  }
}

// The high byte is printed in hex without padding and the low byte as two hex digits, so {0x00,
// 0x0A} gives "0" + "0A" = "00A".
TEST(Version, TextHasTheHighByteBareAndTheLowByteInTwoDigits) {
  EXPECT_EQ(VersionText({0x01, 0x05}), "105");
  EXPECT_EQ(VersionText({0x12, 0x34}), "1234");
  EXPECT_EQ(VersionText({0x00, 0x0A}), "00A");
  EXPECT_EQ(VersionText({0xFF, 0xFF}), "FFFF");
  const std::vector<std::uint8_t> a = {0x20, 0x00, 0x01, 0x02, 0x01, 0x05};
  EXPECT_EQ(ParseVersion(a), (VersionInfo{0x01, 0x05}));
}

// Every built answer: the command in byte 0, status 0 (so it counts as an answer), and the
// checksum of its data in byte 31.
void ExpectAnswer(const Answer& a, std::uint8_t command) {
  EXPECT_EQ(a[0], command);
  EXPECT_TRUE(IsAnswer(a));
  unsigned sum = 0;
  // Only the low byte of the sum is kept. It sits in byte 31, one place before a request's
  // checksum byte, because an answer has no report id in front.
  for (std::size_t i = 4; i < 31; ++i) sum += a[i];
  EXPECT_EQ(a[31], sum & 0xFF);
}

TEST(RoundTrip, SetThenGetGivesTheSameValues) {
  DpiStages stages;
  stages.count = 5;
  stages.index = 4;
  // The sixth code is set even though count is 5, so the round trip checks that all six slots
  // travel.
  stages.codes = {0x0001, 0x00FF, 0x0100, 0x1234, 0xFFFF, 0x8000};
  ExpectAnswer(BuildDpiStagesAnswer(stages), kGetDpiStages);
  EXPECT_EQ(ParseDpiStages(BuildDpiStagesAnswer(stages)), stages);
  // The device side decodes the set request with the same parser.
  EXPECT_EQ(ParseDpiStages(RequestAsAnswer(BuildSetDpiStages(stages).bytes)), stages);

  DpiColours colours;
  colours.colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFF, 0};
  ExpectAnswer(BuildDpiColoursAnswer(colours), kGetDpiColours);
  EXPECT_EQ(ParseDpiColours(BuildDpiColoursAnswer(colours)), colours);
  EXPECT_EQ(ParseDpiColours(RequestAsAnswer(BuildSetDpiColours(colours).bytes)), colours);

  ExpectAnswer(BuildReportRateAnswer(4), kGetReportRate);
  EXPECT_EQ(ParseReportRate(BuildReportRateAnswer(4)), 4);
  EXPECT_EQ(ParseReportRate(RequestAsAnswer(BuildSetReportRate(4).bytes)), 4);

  for (const std::uint8_t flag : std::vector<std::uint8_t>{0x00, 0x04, 0x08, 0x0C}) {
    const SensorOptions options{9, flag};
    ExpectAnswer(BuildSensorOptionsAnswer(options), kGetSensorOptions);
    EXPECT_EQ(ParseSensorOptions(BuildSensorOptionsAnswer(options)), options);
  }

  const PowerOptions power{30, 1, 0, 12};
  ExpectAnswer(BuildPowerOptionsAnswer(power), kGetPowerOptions);
  EXPECT_EQ(ParsePowerOptions(BuildPowerOptionsAnswer(power)), power);

  const VersionInfo version{0x01, 0x05};
  ExpectAnswer(BuildVersionAnswer(version), kGetVersion);
  EXPECT_EQ(ParseVersion(BuildVersionAnswer(version)), version);
}

TEST(RoundTrip, LightEffectInEveryMode) {
  for (std::uint8_t mode = 0; mode <= 6; ++mode) {
    LightEffect l;
    l.mode = mode;
    l.brightness = 4;
    l.speed = 10;
    // The layout of modes 2 and 3 carries colours; the others do not.
    if (mode == 2) l.colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x010203, 0x040506, 0x070809, 0xABCDEF};
    if (mode == 3) l.colours[0] = 0x123456;
    SCOPED_TRACE(int{mode});
    ExpectAnswer(BuildLightEffectAnswer(l), kGetLight);
    EXPECT_EQ(ParseLightEffect(BuildLightEffectAnswer(l)), l);
    // Mode 6 is skipped for the set request because BuildSetLight writes only a header for it,
    // with no mode byte, so it cannot parse back as mode 6.
    if (mode <= 5) {
      EXPECT_EQ(ParseLightEffect(RequestAsAnswer(BuildSetLight(l).bytes)), l);
    }
  }
}

TEST(RoundTrip, DeviceInfo) {
  DeviceInfo info;
  info.model_code = "Q7\xC3\xA9Z";  // four characters, one beyond ASCII
  info.sensor_code = 0x41;
  info.battery_state = 1;
  info.battery_level = 80;
  info.connected = 1;
  // Every step from 4 to 7 must survive the trip into a capability byte and back out.
  for (int step : {4, 5, 6, 7}) {
    info.rate_step = step;
    ExpectAnswer(BuildDeviceInfoAnswer(info), kGetDeviceInfo);
    EXPECT_EQ(ParseDeviceInfo(BuildDeviceInfoAnswer(info)), info) << step;
  }
  // A code longer than four characters is cut; one beyond Latin-1 becomes '?'.
  info.model_code = "ABCDEF";
  EXPECT_EQ(ParseDeviceInfo(BuildDeviceInfoAnswer(info)).model_code, "ABCD");
  info.model_code = "A\xE2\x82\xAC" "B";
  EXPECT_EQ(ParseDeviceInfo(BuildDeviceInfoAnswer(info)).model_code, "A?B");
}

TEST(Acknowledge, StatusOnlyAnswer) {
  // An acknowledge carries only the command and status 0, and it still counts as an answer.
  const Answer a = BuildAcknowledge(kSetDpiStages);
  EXPECT_EQ(a[0], kSetDpiStages);
  EXPECT_TRUE(IsAnswer(a));
}

}  // namespace
}  // namespace qv::protocol
