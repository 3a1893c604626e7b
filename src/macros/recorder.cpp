/*
 * Records key presses into macro rows as they happen: Start resets the state, each OnKey may add a
 * delay row before its key row, and Stop adds a closing delay and releases for keys still held.
 * Rows take increasing timestamps from a counter seeded with the start time, and only non-delay
 * rows count toward kEventLimit, starting from the events the macro already has.
 */
#include "macros/recorder.h"

#include <algorithm>

namespace qv::macros {

void MacroRecorder::Start(DelayMode mode, int fixed_delay, std::int64_t now_ms,
                          int existing_events) {
  recording_ = true;
  mode_ = mode;
  fixed_delay_ = mode == DelayMode::kFixed ? fixed_delay : 0;
  // -1 means no key seen yet, so the first key in recorded mode gets no delay before it.
  last_ms_ = -1;
  counter_ = now_ms;
  events_ = existing_events;
  held_.clear();
}

RecordedRow MacroRecorder::Row(std::int32_t type, std::int32_t value, std::string text) {
  RecordedRow r;
  r.type = type;
  r.value = value;
  // Each row takes the next counter value, cut to 32 bits through the unsigned conversion.
  r.timestamp = static_cast<std::int32_t>(static_cast<std::uint32_t>(++counter_));
  r.text = std::move(text);
  if (type != kDelay) ++events_;
  return r;
}

bool MacroRecorder::DelayRow(std::int64_t now_ms, std::vector<RecordedRow>& rows) {
  std::int64_t d = 0;
  if (mode_ == DelayMode::kRecorded) {
    // Gaps are clamped to 0..kMaxRecordedDelay; keys at 1000 and 1250 ms give a 250 row, and a
    // zero gap adds no row.
    if (last_ms_ >= 0) d = std::clamp<std::int64_t>(now_ms - last_ms_, 0, kMaxRecordedDelay);
    last_ms_ = now_ms;
  } else if (mode_ == DelayMode::kFixed && events_ > 0) {
    d = fixed_delay_;
  }
  if (d == 0) return false;
  const auto value = static_cast<std::int32_t>(d);
  rows.push_back(Row(kDelay, value, EventText(kDelay, value)));
  return true;
}

MacroRecorder::KeyResult MacroRecorder::OnKey(int key_code, bool up, const std::string& name,
                                              std::int64_t now_ms) {
  KeyResult result;
  if (!recording_) return result;
  const auto held = std::find_if(held_.begin(), held_.end(),
                                 [key_code](const Held& h) { return h.key_code == key_code; });
  // A release of a key not held, or a repeated press of a held key, is ignored.
  if (up ? held == held_.end() : held != held_.end()) return result;
  if (events_ >= kEventLimit) {
    result.limit_reached = true;
    return result;
  }
  const bool delayed = DelayRow(now_ms, result.rows);
  if (delayed && events_ >= kEventLimit) {
    result.limit_reached = true;
    return result;
  }
  const std::int32_t type = up ? kKeyUp : kKeyDown;
  result.rows.push_back(Row(type, key_code, EventText(type, key_code, [&name](int) { return name; })));
  if (up)
    held_.erase(held);
  else
    held_.push_back({key_code, name});
  result.limit_reached = events_ >= kEventLimit;
  return result;
}

std::vector<RecordedRow> MacroRecorder::Stop(std::int64_t now_ms) {
  std::vector<RecordedRow> rows;
  if (!recording_) return rows;
  recording_ = false;
  if (mode_ == DelayMode::kRecorded) {
    if (last_ms_ >= 0) DelayRow(now_ms, rows);
  } else {
    DelayRow(now_ms, rows);
  }
  // The keys still down get their releases, the last pressed first.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it)
    rows.push_back(
        Row(kKeyUp, it->key_code, EventText(kKeyUp, it->key_code, [&](int) { return it->name; })));
  held_.clear();
  return rows;
}

}  // namespace qv::macros
