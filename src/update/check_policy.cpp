/*
 * Decides when an update check may go out and folds each server answer into a CheckState that is
 * saved as text settings. A caller loads the state, asks MayCheck, lets Prepare fill the request
 * headers, sends the request, passes the result to Record and saves the state again. Time and
 * randomness come only from the injected Clock and Dice. The default constructor uses the system
 * clock in whole seconds and a per-thread 64-bit Mersenne Twister seeded from std::random_device.
 */
#include "update/check_policy.h"

#include <algorithm>
#include <random>

#include "platform/settings_store.h"

namespace qv::update {

CheckPolicy::CheckPolicy(Clock clock, Dice dice)
    : clock_(std::move(clock)), dice_(std::move(dice)) {}

CheckPolicy::CheckPolicy()
    : CheckPolicy(
          [] {
            return static_cast<std::int64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count());
          },
          [](std::int64_t a, std::int64_t b) {
            // Each thread seeds its own engine once, so concurrent callers never share generator
            // state.
            static thread_local std::mt19937_64 engine{std::random_device{}()};
            return std::uniform_int_distribution<std::int64_t>(a, b)(engine);
          }) {}

std::int64_t CheckPolicy::StartDelay(bool autostarted) const {
  return autostarted ? dice_(60, 600) : 0;
}

bool CheckPolicy::MayCheck(const CheckState& state, bool automatic) const {
  const std::int64_t now = clock_();
  // The back-off applies to manual checks as well, so a user request cannot override a
  // Retry-After.
  if (now < state.not_before) return false;
  // A clock set back must not silence the check for good.
  if (automatic && state.last_check <= now && now - state.last_check < kCheckInterval) return false;
  return true;
}

void CheckPolicy::Prepare(const CheckState& state, HttpOptions& options) const {
  // Sending the last 200's validators lets an unchanged server answer 304.
  options.if_none_match = state.etag;
  options.if_modified_since = state.last_modified;
}

void CheckPolicy::Record(CheckState& state, const HttpResult& result,
                         const std::string& version) const {
  const std::int64_t now = clock_();
  // Any answer clears the failure count and the back-off; a 304 keeps the stored validators and
  // version because it carries no new ones.
  if (result.outcome == HttpOutcome::kOk || result.outcome == HttpOutcome::kNotModified) {
    state.last_check = now;
    state.failures = 0;
    state.not_before = 0;
    if (result.outcome == HttpOutcome::kOk) {
      state.etag = result.etag;
      state.last_modified = result.last_modified;
      state.last_version = version;
    }
    return;
  }
  // Cancelled and refused requests leave the state untouched: no failure is counted and no
  // back-off starts.
  if (result.outcome == HttpOutcome::kCancelled || result.outcome == HttpOutcome::kRefused) return;
  state.failures = std::min(state.failures + 1, 30);
  // Exponential back-off from 15 minutes up to a day, with up to half again as jitter so the
  // copies that failed together do not come back together.
  std::int64_t wait = kMinBackoff;
  // Example: failures 1 waits 900 s, failures 3 waits 3600 s; from 8 on, the doubling passes
  // kMaxBackoff and is capped at 86400 s. The dice then adds up to half of that, so the wait is at
  // most 129600 s.
  for (int i = 1; i < state.failures && wait < kMaxBackoff; ++i) wait *= 2;
  wait = std::min(wait, kMaxBackoff);
  wait += dice_(0, wait / 2);
  // Retry-After can only lengthen the wait, never shorten it.
  if (result.retry_after) wait = std::max<std::int64_t>(wait, result.retry_after->count());
  state.not_before = now + wait;
}

CheckState CheckPolicy::Load(const SettingsStore& settings, const std::string& prefix) {
  CheckState s;
  auto number = [&](const char* name) {
    const std::string text = settings.ReadText(prefix + name);
    try {
      // A missing key, text that is not a number, or a number out of range (std::stoll throws)
      // reads as 0.
      return text.empty() ? std::int64_t{0} : static_cast<std::int64_t>(std::stoll(text));
    } catch (...) {
      return std::int64_t{0};
    }
  };
  s.last_check = number("LastCheck");
  s.not_before = number("NotBefore");
  // Keeps a hand-edited count in the 0..30 range that Record uses.
  s.failures = static_cast<std::int32_t>(std::clamp<std::int64_t>(number("Failures"), 0, 30));
  s.etag = settings.ReadText(prefix + "ETag");
  s.last_modified = settings.ReadText(prefix + "LastModified");
  s.last_version = settings.ReadText(prefix + "LastVersion");
  return s;
}

bool CheckPolicy::Save(SettingsStore& settings, const std::string& prefix, const CheckState& s) {
  bool ok = settings.WriteText(prefix + "LastCheck", std::to_string(s.last_check));
  // Each write comes before `&& ok`, so every key is still written after an earlier failure; the
  // result is true only if all six writes succeed.
  ok = settings.WriteText(prefix + "NotBefore", std::to_string(s.not_before)) && ok;
  ok = settings.WriteText(prefix + "Failures", std::to_string(s.failures)) && ok;
  ok = settings.WriteText(prefix + "ETag", s.etag) && ok;
  ok = settings.WriteText(prefix + "LastModified", s.last_modified) && ok;
  ok = settings.WriteText(prefix + "LastVersion", s.last_version) && ok;
  return ok;
}

}  // namespace qv::update
