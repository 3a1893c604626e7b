#pragma once
// The macro recorder: turns the keys typed while the macro page records into event rows, with
// delay rows between them as the delay mode says. It holds no window and reads no clock: the
// page hands it each key with the time it came, and appends the rows it returns to its list.
//
// It never leaves a key held: a stop (by the button, the event limit, the window losing the
// focus or the mouse going away) adds the releases of the keys still down, after the final
// delay, so the mouse never plays a press without its release. A press of a key that is
// already down (the keyboard's auto-repeat) and a release of a key pressed before the start
// (the key that started the recording) are not recorded.

#include <cstdint>
#include <string>
#include <vector>

#include "macros/macro_model.h"

namespace qv::macros {

enum class DelayMode : std::int32_t { kNone = 0, kRecorded = 1, kFixed = 2 };

struct RecordedRow {
  std::int32_t type = 0;  // kDelay, kKeyDown, kKeyUp
  std::int32_t value = 0;
  std::int32_t timestamp = 0;
  std::string text;
};

class MacroRecorder {
 public:
  static constexpr int kEventLimit = 30;
  static constexpr std::int64_t kMaxRecordedDelay = 31000;
  static constexpr int kDefaultFixedDelay = 10;

  // `existing_events`: the events already in the list (a recording continues a macro and
  // they count toward the limit). `now_ms`: a millisecond clock, also the first timestamp.
  void Start(DelayMode mode, int fixed_delay, std::int64_t now_ms, int existing_events);
  bool recording() const { return recording_; }

  struct KeyResult {
    std::vector<RecordedRow> rows;  // to append, in order
    bool limit_reached = false;     // the recording stopped; Stop() gives its last rows
  };
  // A key pressed or released; `name` is its name in the event text.
  KeyResult OnKey(int key_code, bool up, const std::string& name, std::int64_t now_ms);
  // Ends the recording: the final delay, then the releases of the keys still down. Empty when
  // not recording.
  std::vector<RecordedRow> Stop(std::int64_t now_ms);

  int event_count() const { return events_; }

 private:
  RecordedRow Row(std::int32_t type, std::int32_t value, std::string text);
  bool DelayRow(std::int64_t now_ms, std::vector<RecordedRow>& rows);

  bool recording_ = false;
  DelayMode mode_ = DelayMode::kNone;
  int fixed_delay_ = 0;
  std::int64_t last_ms_ = -1;
  std::int64_t counter_ = 0;
  int events_ = 0;
  struct Held {
    int key_code;
    std::string name;
  };
  std::vector<Held> held_;
};

}  // namespace qv::macros
