// The mouse's memory through its command interface: what a set command stores, a get
// command returns, and what the mouse refuses.

#include <gtest/gtest.h>

#include <functional>

#include "protocol/answers.h"
#include "protocol/key_table.h"
#include "sim_harness.h"

namespace qv::sim::test {
namespace {

using namespace qv::protocol;

// Each test gets a fresh VirtualMouse with the Strix cable plugged and its command interface
// (product 0x0A5A) opened. A failed plug or open stops the test in SetUp.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.PlugCable(kStrix, true));
    handle_ = OpenInterface(sim_, 0x0A5A);
    ASSERT_TRUE(handle_);
  }
  // Returns a copy of the Strix memory as it is at the call, so an earlier copy can be compared
  // with a later one. It dereferences without a check, and the successful plug in SetUp is what
  // makes that valid.
  MouseMemory Memory() const { return *sim_.Memory(kStrix); }

  VirtualMouse sim_;
  std::unique_ptr<HidHandle> handle_;
};

TEST_F(Commands, EverySetCommandIsReadBackByItsGetCommand) {
  DpiStages stages;
  stages.count = 5;
  stages.index = 3;
  stages.codes = {9, 19, 39, 79, 159, 639};
  DpiColours colours;
  colours.colours = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
  LightEffect breathing;
  breathing.mode = 2;
  breathing.brightness = 3;
  breathing.speed = 9;
  breathing.colours = {1, 2, 3, 0xFF, 0xFF00, 0xFF0000, 0xABCDEF};
  LightEffect steady;
  steady.mode = 3;
  steady.brightness = 1;
  steady.speed = 0;
  steady.colours[0] = 0x00FF00;
  const SensorOptions sensor{2, kSensorOptionA};
  const PowerOptions power{30, 0, 1, 12};

  struct Case {
    const char* name;
    Request set;
    std::uint8_t get;
    std::function<void(const Bytes&)> check;
  };
  // Each case pairs a set request with the get command that reads the same group back, and a check
  // that runs on the raw answer.
  const Case cases[] = {
      {"report rate", BuildSetReportRate(64), kGetReportRate,
       [](const Bytes& a) { EXPECT_EQ(ParseReportRate(a), 64); }},
      {"dpi stages", BuildSetDpiStages(stages), kGetDpiStages,
       [&](const Bytes& a) {
         EXPECT_EQ(ParseDpiStages(a), stages);
         EXPECT_EQ(a[4], 0x35);  // index 3, count 5
       }},
      {"dpi colours", BuildSetDpiColours(colours), kGetDpiColours,
       [&](const Bytes& a) { EXPECT_EQ(ParseDpiColours(a), colours); }},
      {"light with seven colours", BuildSetLight(breathing), kGetLight,
       [&](const Bytes& a) {
         EXPECT_EQ(ParseLightEffect(a), breathing);
         // The raw byte at offset 5 is held to a fixed value as well as the parsed round trip. A
         // change to the wire layout then shows even if build and parse change together.
         EXPECT_EQ(a[5], 0x39);
       }},
      {"steady light", BuildSetLight(steady), kGetLight,
       [&](const Bytes& a) { EXPECT_EQ(ParseLightEffect(a), steady); }},
      {"lift-off and sensor", BuildSetSensorOptions(sensor), kGetSensorOptions,
       [&](const Bytes& a) { EXPECT_EQ(ParseSensorOptions(a), sensor); }},
      {"power", BuildSetPowerOptions(power), kGetPowerOptions,
       [&](const Bytes& a) { EXPECT_EQ(ParsePowerOptions(a), power); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes ack = Ask(*handle_, c.set);
    // An ack is one byte shorter than its request. It starts with the request's command byte
    // (bytes[1], which follows the report id) and has status 0x00 in byte 1 for accepted.
    ASSERT_EQ(ack.size(), c.set.length - 1);
    EXPECT_EQ(ack[0], c.set.bytes[1]);
    EXPECT_EQ(ack[1], 0x00);
    const Bytes answer = Ask(*handle_, BuildGet(c.get));
    // A get of the default length is answered with 32 bytes, with the get command echoed in byte 0
    // and status 0x00 in byte 1.
    ASSERT_EQ(answer.size(), 32u);
    EXPECT_EQ(answer[0], c.get);
    EXPECT_EQ(answer[1], 0x00);
    c.check(answer);
  }
}

TEST_F(Commands, LightOfAnotherModeKeepsTheStoredColours) {
  LightEffect breathing;
  breathing.mode = 2;
  breathing.colours = {1, 2, 3, 4, 5, 6, 7};
  Ask(*handle_, BuildSetLight(breathing));
  LightEffect wave;
  wave.mode = 5;
  wave.brightness = 2;
  wave.speed = 4;
  // Mode 5 is sent with no colours set. The test expects the mode to change while the seven
  // colours stored with the breathing effect stay as they were.
  Ask(*handle_, BuildSetLight(wave));
  EXPECT_EQ(Memory().light.mode, 5);
  EXPECT_EQ(Memory().light.colours, breathing.colours);
}

TEST_F(Commands, KeyTableAndMacrosAreStored) {
  KeyTable table = DefaultKeyTable(kStrix);
  table[2] = {0x70, 0x01, 0x04};
  table[8] = {0x90, 0x28, 0x00};
  table[12] = {0x10, 0x01, 0x00};  // beyond the report: never reaches the mouse
  EXPECT_EQ(Ask(*handle_, BuildSetKeyTable(table))[1], 0x00);
  const KeyTable stored = Memory().keys;
  // Only the first kKeyEntriesSent entries travel in the report, so only those are compared. Entry
  // 12 was changed locally but must still hold its default.
  for (std::size_t k = 0; k < kKeyEntriesSent; ++k) EXPECT_EQ(stored[k], table[k]) << k;
  EXPECT_EQ(stored[12], DefaultKeyTable(kStrix)[12]);

  // 20 events: three packets of 27 bytes, each answered.
  std::vector<MacroEvent> events(20, MacroEvent{kMacroKeyDown, 10, 0x04});
  const std::vector<std::uint8_t> block = BuildMacroBlock(8, events);
  const std::vector<Request> packets = BuildSetMacro(block);
  ASSERT_EQ(packets.size(), 3u);
  for (const Request& p : packets) EXPECT_EQ(Ask(*handle_, p)[1], 0x00);
  // The block is stored under key 8, the key given to BuildMacroBlock, and it is the only entry
  // for that key.
  ASSERT_EQ(Memory().macros.count(8), 1u);
  EXPECT_EQ(Memory().macros.at(8), block);
}

TEST_F(Commands, MacroPacketsOutOfOrderAreRefusedAndStoreNothing) {
  std::vector<MacroEvent> events(10, MacroEvent{kMacroKeyUp, 5, 0x05});
  const std::vector<Request> packets = BuildSetMacro(BuildMacroBlock(3, events));
  // Ten events make two packets, and the mouse needs them in order.
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(Ask(*handle_, packets[1])[1], kStatusRejected);  // second packet first
  EXPECT_EQ(Ask(*handle_, packets[0])[1], 0x00);
  EXPECT_EQ(Ask(*handle_, packets[0])[1], 0x00);  // a fresh start replaces the half block
  // Two starts and no second packet leave nothing stored, because a block is kept only once its
  // last packet is in.
  EXPECT_TRUE(Memory().macros.empty());
  EXPECT_EQ(Ask(*handle_, packets[1])[1], 0x00);
  // Once the second packet follows the restarted first one, the block for key 3 is stored.
  EXPECT_EQ(Memory().macros.count(3), 1u);
}

TEST_F(Commands, ValuesTheMouseCannotTakeAreRefusedAndChangeNothing) {
  const MouseMemory before = Memory();
  DpiStages no_stages;  // count 0
  // The stage index must be below the count, so index 3 with count 3 is one past the last stage.
  DpiStages beyond;
  beyond.count = 3;
  beyond.index = 3;
  DpiStages seven;
  // Seven stages is more than the six codes a DpiStages carries.
  seven.count = 7;
  LightEffect unknown_mode;
  unknown_mode.mode = 6;
  Request custom_light = BuildSetLight({});
  custom_light.bytes[5] = 9;  // a mode number the mouse does not have, with a length byte
  // The checksum is recomputed after each edit. A request with a wrong checksum gets no answer at
  // all, while these requests must reach the mouse and be refused.
  PutChecksum(custom_light.bytes);
  Request bad_reset = BuildFactoryReset();
  bad_reset.bytes[5] = 0x01;
  PutChecksum(bad_reset.bytes);
  // Every request here, including report rate code 3 and the unknown get command 0x30, is expected
  // to be answered with kStatusRejected in byte 1.
  const Request cases[] = {BuildSetDpiStages(no_stages), BuildSetDpiStages(beyond),
                           BuildSetDpiStages(seven),     BuildSetReportRate(3),
                           custom_light,                  bad_reset,
                           BuildGet(0x30)};
  for (const Request& r : cases) {
    // The trace names the command byte, because the cases have no names.
    SCOPED_TRACE(static_cast<int>(r.bytes[1]));
    const Bytes a = Ask(*handle_, r);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[1], kStatusRejected);
  }
  // A light report of an unknown mode carries no data (length 0): accepted, nothing changes.
  EXPECT_EQ(Ask(*handle_, BuildSetLight(unknown_mode))[1], 0x00);
  // Neither the refusals nor the accepted empty light report changed any stored group.
  EXPECT_EQ(Memory(), before);
}

// Each case uses a fresh sim of one model. A refused rate leaves the factory code 1, which the
// following get reads back. Strix takes 64 and 16, Vireo takes 16 but not 32, and Lance takes 8
// but not 16.
TEST(ReportRates, HighRatesNeedTheCapability) {
  struct Case {
    std::int32_t type;
    std::uint16_t pid;
    std::uint8_t code;
    bool accepted;
  };
  const Case cases[] = {
      {kStrix, 0x0A5A, 64, true},  {kStrix, 0x0A5A, 16, true},  {kVireo, 0x0A63, 16, true},
      {kVireo, 0x0A63, 32, false}, {kLance, 0x0A60, 16, false}, {kLance, 0x0A60, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " rate " << int{c.code});
    VirtualMouse sim;
    sim.PlugCable(c.type, true);
    auto h = OpenInterface(sim, c.pid);
    ASSERT_TRUE(h);
    EXPECT_EQ(Ask(*h, BuildSetReportRate(c.code))[1], c.accepted ? 0x00 : kStatusRejected);
    EXPECT_EQ(ParseReportRate(Ask(*h, BuildGet(kGetReportRate))), c.accepted ? c.code : 1);
  }
}

TEST_F(Commands, FactoryResetAndLightControl) {
  const MouseMemory factory = Memory();
  Ask(*handle_, BuildSetReportRate(8));
  Ask(*handle_, BuildSetPowerOptions({60, 0, 0, 4}));
  std::vector<MacroEvent> one(1, MacroEvent{});
  // Only the first packet of a one-event macro for key 2 is sent.
  Ask(*handle_, BuildSetMacro(BuildMacroBlock(2, one))[0]);

  // Light control steps to the next effect; the light reset goes back to mode 4.
  EXPECT_EQ(ParseLightEffect(Ask(*handle_, BuildGet(kGetLight))).mode, 4);
  EXPECT_EQ(Ask(*handle_, BuildLightControl())[1], 0x00);
  EXPECT_EQ(ParseLightEffect(Ask(*handle_, BuildGet(kGetLight))).mode, 5);
  // Light control wraps around: the factory mode 4 steps to 5, and the next step goes to 0.
  Ask(*handle_, BuildLightControl());
  EXPECT_EQ(ParseLightEffect(Ask(*handle_, BuildGet(kGetLight))).mode, 0);
  EXPECT_EQ(Ask(*handle_, BuildLightReset())[1], 0x00);
  EXPECT_EQ(ParseLightEffect(Ask(*handle_, BuildGet(kGetLight))).mode, 4);

  EXPECT_EQ(Ask(*handle_, BuildFactoryReset())[1], 0x00);
  // The reset is compared against the memory taken before the rate, power, macro and light changes
  // above, so it must undo all of them.
  EXPECT_EQ(Memory(), factory);
}

TEST_F(Commands, FactoryStagesAreTheSensorsCodesOf400To3200) {
  // Sensor 149 codes a value v as v/50 - 1.
  const DpiStages s = ParseDpiStages(Ask(*handle_, BuildGet(kGetDpiStages)));
  // There are four factory stages with the current index at 1. By the rule above, 400 codes as
  // 400/50 - 1 = 7 and 3200 as 63.
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(s.index, 1);
  EXPECT_EQ(s.codes[0], 7);
  EXPECT_EQ(s.codes[3], 63);
  // Other sensors code values by their own rules; only these results are pinned.
  EXPECT_EQ(DpiCodeOf(25, 1600), 16);
  EXPECT_EQ(DpiCodeOf(17, 12000), 220);
  EXPECT_EQ(DpiCodeOf(53, 3200), 32);
}

TEST_F(Commands, WrongChecksumGetsNoAnswer) {
  Request r = BuildSetReportRate(2);
  // Flipping the low bit always breaks the checksum. The mouse stays silent, the 30 ms read times
  // out empty, and the rate keeps its factory code 1.
  r.bytes[kChecksumByte] ^= 0x01;
  Send(*handle_, r);
  EXPECT_EQ(ReadReport(*handle_, 30), Bytes{});
  EXPECT_EQ(Memory().report_rate, 1);
  // The same request with a good checksum is answered.
  EXPECT_EQ(Ask(*handle_, BuildSetReportRate(2))[1], 0x00);
  EXPECT_EQ(Memory().report_rate, 2);
}

TEST_F(Commands, AnswerLengthFollowsTheRequestLength) {
  Request get = BuildGet(kGetReportRate);
  get.length = kLongReport;
  // A get sent at kLongReport length is answered with 64 bytes, and the default length with 32.
  EXPECT_EQ(Ask(*handle_, get).size(), 64u);
  EXPECT_EQ(Ask(*handle_, BuildGet(kGetReportRate)).size(), 32u);
  // A read shorter than the report takes what fits.
  Send(*handle_, BuildGet(kGetReportRate));
  std::uint8_t four[4];
  // Read returns 4, the bytes that fit, and the first of them is still the echoed command.
  EXPECT_EQ(handle_->Read(four, sizeof four, 50), 4);
  EXPECT_EQ(four[0], kGetReportRate);
}

TEST_F(Commands, WritesTheInterfaceCannotTakeFail) {
  Request r = BuildGet(kGetReportRate);
  r.bytes[0] = 0x02;  // a report id the command interface has not
  // Each of these writes returns -1: a foreign report id, 66 bytes, and zero length.
  EXPECT_EQ(handle_->Write(r.bytes.data(), r.length), -1);
  std::vector<std::uint8_t> too_long(66, 0);
  EXPECT_EQ(handle_->Write(too_long.data(), too_long.size()), -1);
  EXPECT_EQ(handle_->Write(r.bytes.data(), 0), -1);
  auto pointer = OpenInterface(sim_, 0x0A5A, kPointerInterface);
  ASSERT_TRUE(pointer);
  // The pointer interface of the same mouse refuses a 33-byte command write.
  EXPECT_EQ(pointer->Write(BuildGet(kGetReportRate).bytes.data(), 33), -1);
}

}  // namespace
}  // namespace qv::sim::test
