// The recorder: rows for the keys typed, delays as the mode says, the event limit, and no key
// left held when the recording ends.

#include <gtest/gtest.h>

#include "macros/recorder.h"

namespace qv::macros {
namespace {

// "v A", "^ A", "25" (a delay): what the rows say, compactly.
std::vector<std::string> Brief(const std::vector<RecordedRow>& rows) {
  std::vector<std::string> out;
  for (const RecordedRow& r : rows) {
    if (r.type == kDelay)
      out.push_back(std::to_string(r.value));
    else
      out.push_back(std::string(r.type == kKeyDown ? "v " : "^ ") + static_cast<char>(r.value));
  }
  return out;
}

struct Key {
  std::int64_t at;
  char key;
  bool up;
};

std::vector<RecordedRow> Record(MacroRecorder& rec, const std::vector<Key>& keys,
                                std::int64_t stop_at, bool* limit = nullptr) {
  std::vector<RecordedRow> rows;
  for (const Key& k : keys) {
    MacroRecorder::KeyResult r = rec.OnKey(k.key, k.up, std::string(1, k.key), k.at);
    rows.insert(rows.end(), r.rows.begin(), r.rows.end());
    if (r.limit_reached) {
      if (limit) *limit = true;
      break;
    }
  }
  const std::vector<RecordedRow> last = rec.Stop(stop_at);
  rows.insert(rows.end(), last.begin(), last.end());
  return rows;
}

TEST(Recorder, DelaysFollowTheMode) {
  const std::vector<Key> typed = {{1000, 'A', false}, {1040, 'A', true}, {61040, 'B', false},
                                  {61100, 'B', true}};
  struct Case {
    const char* what;
    DelayMode mode;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no delays", DelayMode::kNone, {"v A", "^ A", "v B", "^ B"}},
      {"fixed 25, and one more after the stop",
       DelayMode::kFixed,
       {"v A", "25", "^ A", "25", "v B", "25", "^ B", "25"}},
      {"recorded, a minute's pause capped at 31 s, the time up to the stop",
       DelayMode::kRecorded,
       {"v A", "40", "^ A", "31000", "v B", "60", "^ B", "900"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroRecorder rec;
    rec.Start(c.mode, 25, 500, 0);
    EXPECT_EQ(Brief(Record(rec, typed, 62000)), c.expected);
    EXPECT_FALSE(rec.recording());
  }
}

TEST(Recorder, TimestampsCountUpFromTheStart) {
  MacroRecorder rec;
  rec.Start(DelayMode::kFixed, 10, 7000, 0);
  const auto rows = Record(rec, {{7001, 'A', false}, {7002, 'A', true}}, 7003);
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].timestamp, 7001 + static_cast<int>(i));
  EXPECT_EQ(rows[0].text, "\xE2\x86\x93  A");
  EXPECT_EQ(rows[1].text, "10 ms");
}

TEST(Recorder, AStopNeverLeavesAKeyHeld) {
  MacroRecorder rec;
  rec.Start(DelayMode::kNone, 0, 0, 0);
  // Ctrl and Shift down, A pressed and released, then the window loses the focus.
  const auto rows = Record(rec, {{1, 'C', false}, {2, 'S', false}, {3, 'A', false}, {4, 'A', true}}, 5);
  EXPECT_EQ(Brief(rows), (std::vector<std::string>{"v C", "v S", "v A", "^ A", "^ S", "^ C"}));
}

TEST(Recorder, RepeatsAndReleasesOfEarlierKeysAreNotRecorded) {
  MacroRecorder rec;
  rec.Start(DelayMode::kNone, 0, 0, 0);
  const auto rows = Record(rec,
                           {{1, 'E', true},  // the key that started the recording
                            {2, 'A', false},
                            {3, 'A', false},  // auto-repeat
                            {4, 'A', false},
                            {5, 'A', true}},
                           6);
  EXPECT_EQ(Brief(rows), (std::vector<std::string>{"v A", "^ A"}));
}

TEST(Recorder, TheEventLimitStopsTheRecording) {
  {
    // Thirty events already: the first key stops at once and is not recorded.
    MacroRecorder rec;
    rec.Start(DelayMode::kNone, 0, 0, MacroRecorder::kEventLimit);
    bool limit = false;
    EXPECT_TRUE(Record(rec, {{1, 'A', false}}, 2, &limit).empty());
    EXPECT_TRUE(limit);
  }
  {
    // Twenty-eight: a press and its release fill the list; the next key is dropped.
    MacroRecorder rec;
    rec.Start(DelayMode::kNone, 0, 0, 28);
    bool limit = false;
    const auto rows = Record(rec, {{1, 'A', false}, {2, 'A', true}, {3, 'B', false}}, 4, &limit);
    EXPECT_TRUE(limit);
    EXPECT_EQ(Brief(rows), (std::vector<std::string>{"v A", "^ A"}));
  }
  {
    // The limit hits on a press: its release still comes, so the key is not held.
    MacroRecorder rec;
    rec.Start(DelayMode::kNone, 0, 0, 29);
    bool limit = false;
    const auto rows = Record(rec, {{1, 'A', false}, {2, 'A', true}}, 3, &limit);
    EXPECT_TRUE(limit);
    EXPECT_EQ(Brief(rows), (std::vector<std::string>{"v A", "^ A"}));
  }
}

}  // namespace
}  // namespace qv::macros
