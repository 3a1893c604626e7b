// The buttons' device jobs on the virtual mouse: the key table from the stored rows, and the
// macros of the macro buttons sent ahead of it.

#include <gtest/gtest.h>

#include "macros/button_jobs.h"
#include "macros/macro_model.h"
#include "performance/perf_fixture.h"
#include "protocol/report_frame.h"

namespace qv::test {
namespace {

class ButtonJobsTest : public PerfFixture {
 protected:
  void Assign(std::int32_t key_code, std::int32_t kind, std::int32_t value, std::int32_t value2 = 0) {
    KeyAssignment a;
    a.profile = profile;
    a.key_code = key_code;
    a.macro_type = kind;
    a.macro_value = value;
    a.macro_value2 = value2;
    ASSERT_GT(store.StoreAssignment(a), 0);
  }
  // A macro of `presses` key presses and releases of A.
  std::int32_t MakeMacro(const char* name, int presses, std::int32_t play_type = 0,
                         std::int32_t play_times = 1) {
    Macro m;
    m.name = name;
    m.play_type = play_type;
    m.play_times = play_times;
    m.delay_type = 1;
    const std::int32_t id = store.CreateMacroWith(m);
    EXPECT_GT(id, 0);
    std::vector<MacroRecord> rows;
    for (int i = 0; i < presses; ++i) {
      for (std::int32_t type : {macros::kKeyDown, macros::kKeyUp}) {
        MacroRecord r;
        r.macro_id = id;
        r.type = type;
        r.record_index = static_cast<std::int32_t>(rows.size());
        r.value = 'A';
        rows.push_back(r);
      }
    }
    store.InsertRecords(rows);
    return id;
  }
  std::vector<Bytes> WritesOf(std::uint8_t command) {
    std::vector<Bytes> out;
    for (const Bytes& w : recorder->Writes())
      if (w.size() > 1 && w[1] == command) out.push_back(w);
    return out;
  }
};

TEST_F(ButtonJobsTest, TableStartsFromTheModelsDefaultsAndTakesTheStoredRows) {
  Connect(kLance);  // device type 111
  ASSERT_TRUE(macros::SendKeyFunctions(context, profile));
  auto sent = WritesOf(0x09);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 33u);
  const Bytes defaults = {0x09, 0x00, 0x01, 0x0F, 0x10, 0x01, 0x00, 0x10, 0x02, 0x00,
                          0x10, 0x04, 0x00, 0x10, 0x08, 0x00, 0x10, 0x10, 0x00,
                          0x60, 0x03, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(sent[0].begin() + 1, sent[0].begin() + 1 + defaults.size()), defaults);

  Assign(2, 2, 0x04, 0x01);  // Ctrl+A on the middle button
  Assign(3, 2, 225, 0x01);   // left Shift as the key, with Ctrl
  recorder->ClearLog();
  ASSERT_TRUE(macros::SendKeyFunctions(context, profile));
  sent = WritesOf(0x09);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Bytes(sent[0].begin() + 11, sent[0].begin() + 17),
            (Bytes{0x70, 0x01, 0x04, 0x70, 0x03, 0x00}));
  EXPECT_EQ(sent[0][protocol::kChecksumByte], protocol::Checksum(sent[0]));
}

// The mouse keeps one macro per button: every send of the table first sends the macro of each
// macro button, so a profile switch or an edited macro never leaves an old one behind.
TEST_F(ButtonJobsTest, EveryMacroButtonGetsItsMacroBeforeTheTable) {
  Connect(kLance);
  const std::int32_t small = MakeMacro("small", 3);        // 6 events: one report
  const std::int32_t large = MakeMacro("large", 10, 2);    // 20 events: three packets
  Assign(3, 4, small);
  Assign(4, 4, large);
  Assign(5, 4, 9999);  // a macro that is gone: nothing sent, the entry stays as it was
  ASSERT_TRUE(macros::SendKeyFunctions(context, profile));
  const std::vector<std::uint8_t> commands = recorder->Commands();
  ASSERT_EQ(commands, (std::vector<std::uint8_t>{0x08, 0x08, 0x08, 0x08, 0x09}));
  const std::vector<Bytes> packets = WritesOf(0x08);
  EXPECT_EQ(packets[0][3], 0x01);
  EXPECT_EQ(packets[0][4], 25);
  EXPECT_EQ(packets[0][5], 3);  // the button's key code
  EXPECT_EQ(packets[1][3], 0x03);
  EXPECT_EQ(packets[2][3], 0x13);
  EXPECT_EQ(packets[3][3], 0x23);
  EXPECT_EQ(packets[3][4], 27);
  EXPECT_EQ(packets[1][5], 4);
  const Bytes table = WritesOf(0x09).at(0);
  // Key code 3: macro with play count 1; key code 4: the second loop mode; 5: as it was.
  EXPECT_EQ(Bytes(table.begin() + 14, table.begin() + 23),
            (Bytes{0x90, 0x23, 0x01, 0x90, 0x44, 0x00, 0x60, 0x03, 0x00}));
  EXPECT_FALSE(state.pending_macro());
}

TEST_F(ButtonJobsTest, AFailedPacketStopsTheMacroAndKeepsItPending) {
  Connect(kLance);
  const std::int32_t large = MakeMacro("large", 10);
  Assign(4, 4, large);
  recorder->Unanswered(0x08, 1);
  EXPECT_FALSE(macros::SendKeyFunctions(context, profile));
  // The first packet went unanswered: no second or third packet, the table still goes.
  EXPECT_EQ(recorder->Commands(), (std::vector<std::uint8_t>{0x08, 0x09}));
  EXPECT_TRUE(state.pending_macro());
  EXPECT_EQ(state.pending_macro_key(), 4);

  recorder->ClearLog();
  EXPECT_TRUE(macros::SendKeyFunctions(context, profile));
  EXPECT_EQ(recorder->Commands(), (std::vector<std::uint8_t>{0x08, 0x08, 0x08, 0x09}));
  EXPECT_FALSE(state.pending_macro());
}

TEST_F(ButtonJobsTest, MacrosLongerThanTheMouseTakesAreNotSent) {
  Connect(kLance);
  const std::int32_t huge = MakeMacro("huge", 51);  // 102 events
  EXPECT_FALSE(macros::SendMacro(context, 4, huge));
  EXPECT_TRUE(WritesOf(0x08).empty());
  const std::int32_t most = MakeMacro("most", 50);  // 100 events fit 15 packets
  EXPECT_TRUE(macros::SendMacro(context, 4, most));
  EXPECT_EQ(WritesOf(0x08).size(), 15u);
}

}  // namespace
}  // namespace qv::test
