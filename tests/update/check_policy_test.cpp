#include "update/check_policy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/settings_store.h"
#include "update/test_http_server.h"
#include "update/update_service.h"

namespace qv::update {
namespace {

using namespace std::chrono_literals;
using test::CannedAnswer;
using test::TestHttpServer;

// A clock the test moves and dice that give the low end, the high end or the middle.
struct World {
  std::int64_t now = 1'800'000'000;
  int dice_mode = 0;  // 0 low, 1 high
  CheckPolicy policy{[this] { return now; },
                     [this](std::int64_t a, std::int64_t b) { return dice_mode == 0 ? a : b; }};
};

HttpOptions Quick() {
  HttpOptions o;
  o.connect_timeout = 2000ms;
  o.stall_timeout = 1000ms;
  return o;
}

// What the window does for one automatic software check.
void AutomaticCheck(World& w, CheckState& state, const std::string& address) {
  if (!w.policy.MayCheck(state, true)) return;
  HttpOptions o = Quick();
  w.policy.Prepare(state, o);
  const HttpResult r = FetchUrlText(SoftwareVersionUrl(address), o);
  w.policy.Record(state, r, r.ok() ? r.body : std::string());
}

TEST(CheckPolicy, AutostartWaitsOneToTenMinutes) {
  World w;
  w.dice_mode = 0;
  EXPECT_EQ(w.policy.StartDelay(true), 60);
  w.dice_mode = 1;
  EXPECT_EQ(w.policy.StartDelay(true), 600);
  EXPECT_EQ(w.policy.StartDelay(false), 0);
  // The real dice stay inside the window.
  CheckPolicy real;
  for (int i = 0; i < 200; ++i) {
    const std::int64_t d = real.StartDelay(true);
    EXPECT_GE(d, 60);
    EXPECT_LE(d, 600);
  }
}

TEST(CheckPolicy, OneAutomaticRequestADayAndA304KeepsTheVersion) {
  TestHttpServer server;
  server.ServeWithTag("/software/version", "1.0.4", "\"v104\"");
  World w;
  CheckState state;
  const std::string address = server.Base() + "/software/";
  // A session started every hour for three days.
  for (int hour = 0; hour < 72; ++hour) {
    AutomaticCheck(w, state, address);
    w.now += 3600;
  }
  EXPECT_EQ(server.Requests("/software/version"), 3);
  EXPECT_EQ(state.last_version, "1.0.4");
  EXPECT_EQ(server.LastHeaders("/software/version").at("if-none-match"), "\"v104\"");
  // The user's own check goes out at once.
  EXPECT_TRUE(w.policy.MayCheck(state, false));
}

TEST(CheckPolicy, BusyServerIsLeftAloneWithBackoffJitterAndRetryAfter) {
  TestHttpServer server;
  CannedAnswer busy;
  busy.status = 503;
  server.Serve("/software/version", busy);
  World w;
  CheckState state;
  const std::string address = server.Base() + "/software/";
  // Failures back off 15, 30, 60 ... minutes, capped at a day; the low dice add no jitter.
  std::vector<std::int64_t> waits;
  for (int i = 0; i < 9; ++i) {
    AutomaticCheck(w, state, address);
    waits.push_back(state.not_before - w.now);
    EXPECT_FALSE(w.policy.MayCheck(state, false));  // not even the user's
    w.now = state.not_before;
  }
  EXPECT_EQ(waits,
            (std::vector<std::int64_t>{900, 1800, 3600, 7200, 14400, 28800, 57600, 86400, 86400}));
  EXPECT_EQ(server.Requests("/software/version"), 9);

  // High dice: up to half again.
  w.dice_mode = 1;
  state.failures = 0;
  AutomaticCheck(w, state, address);
  EXPECT_EQ(state.not_before - w.now, 900 + 450);

  // Retry-After longer than the back-off wins.
  busy.status = 429;
  busy.headers.push_back({"Retry-After", "7200"});
  server.Serve("/software/version", busy);
  w.now = state.not_before;
  w.dice_mode = 0;
  state.failures = 0;
  AutomaticCheck(w, state, address);
  EXPECT_EQ(state.not_before - w.now, 7200);

  // Back to normal: the next answer clears the back-off.
  server.ServeText("/software/version", "1.0.5");
  w.now = state.not_before;
  AutomaticCheck(w, state, address);
  EXPECT_EQ(state.failures, 0);
  EXPECT_EQ(state.last_version, "1.0.5");
}

TEST(CheckPolicy, StateSurvivesTheSettingsFile) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qv-policy-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  SettingsStore settings(dir.string());
  ASSERT_NE(settings.OpenOrCreate(), SettingsStore::OpenResult::kFailed);
  CheckState s;
  s.last_check = 1'800'000'123;
  s.not_before = 1'800'003'000;
  s.failures = 3;
  s.etag = "\"x y\"";
  s.last_modified = "Sat, 12 Dec 2026 08:00:00 GMT";
  s.last_version = "1.0.5";
  ASSERT_TRUE(CheckPolicy::Save(settings, "SoftwareCheck", s));
  const CheckState back = CheckPolicy::Load(settings, "SoftwareCheck");
  EXPECT_EQ(back.last_check, s.last_check);
  EXPECT_EQ(back.not_before, s.not_before);
  EXPECT_EQ(back.failures, 3);
  EXPECT_EQ(back.etag, s.etag);
  EXPECT_EQ(back.last_modified, s.last_modified);
  EXPECT_EQ(back.last_version, "1.0.5");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::update
