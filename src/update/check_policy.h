#pragma once
// When the automatic update check may ask the server. Every installed copy starts with the
// session and asks the same server, so: at most one automatic check a day, a random 1 to 10
// minutes after an autostart, the validators of the last answer sent along (a 304 is "nothing
// new"), and after 429/503 the server's Retry-After or an exponential back-off with jitter.
// A check the user asks for goes out at once unless the server asked us to wait.
//
// The state is kept in the settings file as decimal text (seconds since the epoch) and plain
// text values; the clock and the dice are passed in so tests can drive them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "update/http_client.h"

namespace qv {
class SettingsStore;
}

namespace qv::update {

struct CheckState {
  std::int64_t last_check = 0;  // last answered check (200 or 304), seconds
  std::int64_t not_before = 0;  // no request before this moment (back-off), seconds
  std::int32_t failures = 0;    // failed checks in a row
  std::string etag;
  std::string last_modified;
  std::string last_version;  // the version that answer carried
};

inline constexpr std::int64_t kCheckInterval = 24 * 3600;
inline constexpr std::int64_t kMinBackoff = 15 * 60;
inline constexpr std::int64_t kMaxBackoff = 24 * 3600;

class CheckPolicy {
 public:
  using Clock = std::function<std::int64_t()>;  // now, seconds since the epoch
  using Dice = std::function<std::int64_t(std::int64_t, std::int64_t)>;  // uniform in [a, b]

  CheckPolicy(Clock clock, Dice dice);
  // The wall clock and a real random source.
  CheckPolicy();

  // Seconds to wait after start before the first automatic check: 60..600 after an
  // autostart (spreads the morning log-in), else 0.
  std::int64_t StartDelay(bool autostarted) const;

  // Whether a check may go out now; `automatic` checks also keep the daily rhythm.
  bool MayCheck(const CheckState& state, bool automatic) const;

  // The request headers of the next check.
  void Prepare(const CheckState& state, HttpOptions& options) const;

  // Folds an answer into the state. `version` is the version the 200 carried.
  void Record(CheckState& state, const HttpResult& result, const std::string& version) const;

  static CheckState Load(const SettingsStore& settings, const std::string& prefix);
  static bool Save(SettingsStore& settings, const std::string& prefix, const CheckState& state);

 private:
  Clock clock_;
  Dice dice_;
};

}  // namespace qv::update
