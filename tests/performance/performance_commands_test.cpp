// The five settings commands on the virtual mouse: bytes on the wire from the stored profile,
// what the mouse then holds, and what a command without an answer does.

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <filesystem>

#include "catalog/catalogue.h"
#include "core/model_selection.h"
#include "perf_fixture.h"
#include "performance/performance_commands.h"
#include "protocol/report_frame.h"

namespace qv::test {
namespace {

using performance::SendDpiColours;
using performance::SendDpiStages;
using performance::SendLiftOffAndSensor;
using performance::SendPowerOptions;
using performance::SendReportRate;

class PerformanceCommandsTest : public PerfFixture {
 protected:
  // The Strix on its cable with the limits a read-back gives sensor 149 (code = value/50 − 1).
  void ConnectStrix() {
    Connect(kStrix);
    state.set_sensor_code(149);
    state.SetDpiRange(100, 26000);
  }

  Bytes LastWrite() {
    const auto writes = recorder->Writes();
    return writes.empty() ? Bytes{} : writes.back();
  }
};

struct SendCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> stored;
  bool (*send)(DeviceContext&, std::int32_t);
  std::size_t length;
  Bytes expected;  // bytes 1 onward; the rest up to byte 31 must be zero
};

TEST_F(PerformanceCommandsTest, EachCommandSendsItsBytesFromTheStoredProfile) {
  const std::vector<SendCase> cases = {
      {"stages: index 2 of 4, a value above the maximum, a missing one, text with a leading 0",
       {{"dpi_index", "2"},
        {"dpi_count", "4"},
        {"dpi_group0_value", "800"},
        {"dpi_group1_value", "1600"},
        {"dpi_group2_value", "30000"},
        {"dpi_group3_value", ""},
        {"dpi_group4_value", "0800"},
        {"dpi_group5_value", "6400"}},
       SendDpiStages,
       33,
       {0x03, 0x00, 0x01, 0x25, 0x24, 0x0F, 0x00, 0x0F, 0x00,  // 800
        0x1F, 0x00, 0x1F, 0x00,                                // 1600
        0x07, 0x02, 0x07, 0x02,                                // 30000 sent as 26000 (code 519)
        0x01, 0x00, 0x01, 0x00,                                // missing: 0, clamped up to 100
        0x0F, 0x00, 0x0F, 0x00,                                // "0800"
        0x7F, 0x00, 0x7F, 0x00}},                              // 6400
      {"colours: red, blue, a mixed colour, black",
       {{"dpi_group0_rgb", "255"},
        {"dpi_group1_rgb", "16711680"},
        {"dpi_group2_rgb", "1193046"},
        {"dpi_group3_rgb", "0"},
        {"dpi_group4_rgb", "65280"},
        {"dpi_group5_rgb", "abc"}},
       SendDpiColours,
       65,
       {0x04, 0x00, 0x01, 0x12, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x56,
        0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}},
      {"report rate 500 Hz",
       {{"report_rate", "2"}},
       SendReportRate,
       65,
       {0x02, 0x00, 0x01, 0x01, 0x02}},
      {"report rate 8000 Hz",
       {{"report_rate", "64"}},
       SendReportRate,
       65,
       {0x02, 0x00, 0x01, 0x01, 0x40}},
      {"sensor options 0x0C",
       {{"liftoff_height", "2"}, {"sensor_flag", "12"}},
       SendLiftOffAndSensor,
       65,
       {0x06, 0x00, 0x01, 0x05, 0x02, 0x01, 0x01, 0x00, 0x00}},
      {"sensor option 0x10 only: the mouse carries neither bit",
       {{"liftoff_height", "1"}, {"sensor_flag", "16"}},
       SendLiftOffAndSensor,
       65,
       {0x06, 0x00, 0x01, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"sensor option 0x08 only",
       {{"liftoff_height", "1"}, {"sensor_flag", "8"}},
       SendLiftOffAndSensor,
       65,
       {0x06, 0x00, 0x01, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00}},
      {"power options",
       {{"sleep_light", "30"},
        {"move_wakeup", "1"},
        {"move_closelight", "0"},
        {"button_respondtime", "12"}},
       SendPowerOptions,
       65,
       {0x07, 0x00, 0x01, 0x04, 0x1E, 0x01, 0x00, 0x0C}},
      {"power options: missing and non-numeric as 0, a byte keeps the low 8 bits",
       {{"sleep_light", ""},
        {"move_wakeup", "x"},
        {"move_closelight", "1"},
        {"button_respondtime", "300"}},
       SendPowerOptions,
       65,
       {0x07, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x2C}},
  };
  ConnectStrix();
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [key, value] : c.stored) Store(key, value);
    recorder->ClearLog();
    ASSERT_TRUE(c.send(context, context.profile()));
    const Bytes sent = LastWrite();
    ASSERT_EQ(sent.size(), c.length);
    EXPECT_EQ(sent[0], 0x00);
    Bytes data(sent.begin() + 1, sent.begin() + protocol::kChecksumByte);
    Bytes expected = c.expected;
    expected.resize(data.size(), 0x00);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(sent[protocol::kChecksumByte], protocol::Checksum(sent));
    EXPECT_TRUE(std::all_of(sent.begin() + protocol::kChecksumByte + 1, sent.end(),
                            [](auto b) { return b == 0; }));
  }
  // Sending never touches the store: the value above the maximum stays as typed elsewhere.
  EXPECT_EQ(Stored("dpi_group2_value"), "30000");
}

// Count and index travel as one byte, (index << 4) | count: whatever the store holds, the mouse
// gets a count it has and a stage below that count.
TEST_F(PerformanceCommandsTest, StageCountAndIndexAreClampedIntoTheModelsStages) {
  struct Case {
    const char* count;
    const char* index;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"4", "2", 0x24},    // in range: as stored
      {"3", "5", 0x23},    // index past the count: the last stage
      {"3", "3", 0x23},    // index equal to the count
      {"9", "12", 0x56},   // count above six, index above it
      {"0", "0", 0x01},    // no stages: one
      {"x", "", 0x01},     // not numbers: one stage, the first
      {"2", "-1", 0x02},   // negative index: the first
      {"300", "1", 0x16},  // a count whose low byte would be 44
  };
  ConnectStrix();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.count) + "/" + c.index);
    Store("dpi_count", c.count);
    Store("dpi_index", c.index);
    recorder->ClearLog();
    ASSERT_TRUE(SendDpiStages(context, context.profile()));
    EXPECT_EQ(LastWrite().at(5), c.expected);
  }
  // Stored values are the page's business; sending changes none.
  EXPECT_EQ(Stored("dpi_count"), "300");
}

TEST_F(PerformanceCommandsTest, SmallModelsGetAtMostFourStages) {
  ConnectStrix();
  state.set_current_device_type(125);
  Store("dpi_count", "6");
  Store("dpi_index", "5");
  recorder->ClearLog();
  ASSERT_TRUE(SendDpiStages(context, context.profile()));
  EXPECT_EQ(LastWrite().at(5), 0x34);
}

TEST_F(PerformanceCommandsTest, TheMouseHoldsWhatWasSent) {
  ConnectStrix();
  Store("dpi_count", "5");
  Store("dpi_index", "4");
  Store("dpi_group4_value", "12000");
  Store("dpi_group0_rgb", "255");
  Store("report_rate", "16");
  Store("liftoff_height", "2");
  Store("sensor_flag", "28");
  Store("sleep_light", "60");
  Store("button_respondtime", "5");
  ASSERT_TRUE(performance::SendAllPerformance(context, context.profile()));
  EXPECT_EQ(recorder->Commands(), (std::vector<std::uint8_t>{0x03, 0x04, 0x02, 0x06, 0x07}));

  const sim::MouseMemory m = Memory(kStrix);
  EXPECT_EQ(m.dpi.count, 5);
  EXPECT_EQ(m.dpi.index, 4);
  EXPECT_EQ(m.dpi.codes[4], 12000 / 50 - 1);
  EXPECT_EQ(m.dpi.codes[0], 800 / 50 - 1);  // the default row
  EXPECT_EQ(m.dpi_colours.colours[0], 255u);
  EXPECT_EQ(m.report_rate, 16);
  EXPECT_EQ(m.sensor, (protocol::SensorOptions{2, 0x0C}));
  EXPECT_EQ(m.power, (protocol::PowerOptions{60, 1, 1, 5}));
}

TEST_F(PerformanceCommandsTest, BeforeAnyReadBackTheSensorsOwnLimitsApply) {
  Connect(kLance);  // sensor code and limits still unknown: the default row, 50 to 26000
  Store("dpi_group0_value", "800");
  Store("dpi_group1_value", "40000");
  ASSERT_TRUE(SendDpiStages(context, context.profile()));
  const Bytes sent = LastWrite();
  EXPECT_EQ(sent[6] | sent[7] << 8, 800 / 50 - 1);
  EXPECT_EQ(sent[10] | sent[11] << 8, 26000 / 50 - 1);
}

// The stages are sent within the limits read-back gave the sensor, which can be wider than
// what a user may type: a value read back from the mouse goes back unchanged.
TEST_F(PerformanceCommandsTest, StagesAreSentWithinTheSensorsLimitsNotTheTypedRange) {
  struct Case {
    std::uint16_t sensor;
    std::int32_t device_type;
    int minimum, maximum;
    std::array<const char*, 6> stored;
    std::array<std::uint16_t, 6> codes;
  };
  const Case cases[] = {
      // Sensor 150: typed up to 32000, held up to 38000.
      {150,
       0,
       100,
       38000,
       {"35000", "32050", "38000", "40000", "50", "800"},
       {699, 640, 759, 759, 1, 15}},
      // Sensor 25: typed from 100, held from 50 (code 0).
      {25, 120, 50, 30000, {"50", "0", "75", "100", "30000", "31000"}, {0, 0, 0, 1, 174, 174}},
  };
  Connect(kStrix);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensor);
    state.set_sensor_code(c.sensor);
    state.set_current_device_type(c.device_type);
    state.SetDpiRange(c.minimum, c.maximum);
    for (int i = 0; i < 6; ++i) Store(DpiValueKey(i), c.stored[static_cast<std::size_t>(i)]);
    const protocol::DpiStages stages = performance::StoredDpiStages(context, context.profile());
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(stages.codes[i], c.codes[i]) << c.stored[i];
  }
}

TEST_F(PerformanceCommandsTest, ProfileSwitchSendsEveryGroupEvenAfterAFailure) {
  ConnectStrix();
  recorder->Unanswered(0x04);
  EXPECT_FALSE(performance::SendAllPerformance(context, context.profile()));
  EXPECT_EQ(recorder->Commands(), (std::vector<std::uint8_t>{0x03, 0x04, 0x02, 0x06, 0x07}));
}

TEST_F(PerformanceCommandsTest, DroppedAnswerThroughTheReceiverShowsTheDevicePagesOnce) {
  Connect(kStrix, /*wireless=*/true);
  Store("report_rate", "4");
  mouse->DropAnswers(1);
  EXPECT_FALSE(SendReportRate(context, context.profile()));
  EXPECT_TRUE(state.pages_shown());
  EXPECT_EQ(pages.connected_calls, std::vector<bool>{true});
  EXPECT_EQ(Stored("report_rate"), "4");  // nothing rolled back

  mouse->DropAnswers(1);
  EXPECT_FALSE(SendPowerOptions(context, context.profile()));
  EXPECT_EQ(pages.connected_calls, std::vector<bool>{true});  // already shown

  EXPECT_TRUE(SendReportRate(context, context.profile()));
  EXPECT_EQ(Memory(kStrix).report_rate, 4);
}

TEST_F(PerformanceCommandsTest, DroppedAnswerOnTheCableChangesNothingOnScreen) {
  ConnectStrix();
  mouse->DropAnswers(1);
  EXPECT_FALSE(SendDpiColours(context, context.profile()));
  EXPECT_FALSE(state.pages_shown());
  EXPECT_TRUE(pages.connected_calls.empty());
}

TEST_F(PerformanceCommandsTest, ARateTheMouseRefusesIsAFailure) {
  Connect(kLance);  // no high rates
  Store("report_rate", "64");
  EXPECT_FALSE(SendReportRate(context, context.profile()));
  EXPECT_EQ(Memory(kLance).report_rate, 1);
}

TEST_F(PerformanceCommandsTest, DpiResetWritesTheModelsDefaultsAndSendsThem) {
  // The shipped catalogue and description files beside the test binary.
  app.SetProgramFolder(std::filesystem::current_path().string() + "/");
  app.SetDataFolder(folder.path());
  std::filesystem::create_directories(folder.path() + "db");
  const Catalogue catalogue =
      ReadCatalogue(CataloguePath(app.program_folder()), app.program_folder(), "");
  ASSERT_TRUE(catalogue.loaded);
  context.catalogue = &catalogue;
  ConnectStrix();
  ASSERT_TRUE(SelectModel(context, kStrix));
  ProfileRecord record;
  record.name = "Profile 1";
  profile = store.AddProfile(record);
  ASSERT_GT(profile, 0);
  state.set_current_profile(profile);
  Store("dpi_group5_value", "100");
  Store("dpi_count", "2");

  ASSERT_TRUE(performance::ResetDpiStages(context, context.profile()));
  EXPECT_EQ(pages.dpi_refreshes, 1);
  EXPECT_EQ(recorder->Commands(), (std::vector<std::uint8_t>{0x03, 0x04}));
  EXPECT_EQ(Stored("dpi_count"), "6");
  EXPECT_EQ(Stored("dpi_group5_value"), "12800");
  EXPECT_EQ(Stored("dpi_group0_rgb"), "255");  // #FF0000
  const sim::MouseMemory m = Memory(kStrix);
  EXPECT_EQ(m.dpi.count, 6);
  EXPECT_EQ(m.dpi.index, 1);
  EXPECT_EQ(m.dpi.codes[5], 12800 / 50 - 1);
  EXPECT_EQ(m.dpi_colours.colours[2], 0xFF0000u);  // #0000FF
}

}  // namespace
}  // namespace qv::test
