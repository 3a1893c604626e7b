/*
 * Tests the update HTTP client against a local TestHttpServer: which addresses IsAllowedUrl
 * accepts, how FetchUrlText maps each kind of server answer to an outcome, status, body and error,
 * and how conditional headers, Retry-After and cancellation behave. DownloadUrlToFile is checked
 * to land a file only when it is whole and within max_bytes, leaving no .part file, with
 * owner-only permissions and a progress sequence that ends in a single 100. The fixture gives each
 * test its own temporary directory.
 */
#include "update/http_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "update/test_http_server.h"

namespace qv::update {
namespace {

using namespace std::chrono_literals;
using test::CannedAnswer;
using test::TestHttpServer;

// Short limits make a stalled or dropped answer end well within the 4-second bound that each case
// checks.
HttpOptions Quick() {
  HttpOptions o;
  o.connect_timeout = 2000ms;
  o.stall_timeout = 1000ms;
  o.total_timeout = 5000ms;
  return o;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name in the directory name keep concurrent runs and tests from sharing
    // files; the directory is removed before and after each test.
    dir_ = std::filesystem::temp_directory_path() /
           ("qv-http-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  TestHttpServer server_;
  std::filesystem::path dir_;
};

// https is accepted for any host and plain http only for loopback (127.x addresses, [::1] and
// localhost), but not for host names that merely begin with those; other schemes, unparsable text
// and the empty string are refused.
TEST(HttpAddress, TlsEverywherePlainHttpOnlyToThisComputer) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://update.quorvex.example/software/version", true},
      {"http://update.quorvex.example/software/version", false},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.1.2.3/x", true},
      {"http://[::1]:8080/x", true},
      {"http://localhost/x", true},
      {"http://127.0.0.1.evil.example/x", false},
      {"http://localhost.evil.example/x", false},
      {"http://10.0.0.1/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAllowedUrl(c.url), c.allowed) << c.url;
}

TEST_F(HttpClient, EveryAnswerOfTheServerHasItsOutcome) {
  server_.ServeText("/ok", "1.0.4");
  // The 404 comes with an HTML body so the test can check it is not returned as a version.
  server_.ServeText("/missing", "<html>Not Found</html>", 404);
  CannedAnswer stall;
  stall.kind = CannedAnswer::Kind::kStall;
  stall.body = "1.0.4";
  server_.Serve("/stall", stall);
  // 5000 bytes exceed FetchUrlText's default size cap, giving kTooLarge with status 200.
  server_.ServeText("/big", std::string(5000, '1'));
  CannedAnswer shortened;
  shortened.kind = CannedAnswer::Kind::kShort;
  shortened.body = "1.0.4.5.6.7";
  server_.Serve("/short", shortened);
  CannedAnswer drop;
  drop.kind = CannedAnswer::Kind::kDrop;
  server_.Serve("/drop", drop);

  struct Case {
    const char* path;
    HttpOutcome outcome;
    long status;
  };
  const Case cases[] = {
      {"/ok", HttpOutcome::kOk, 200},         {"/missing", HttpOutcome::kHttpError, 404},
      {"/stall", HttpOutcome::kNetwork, 200}, {"/big", HttpOutcome::kTooLarge, 200},
      {"/short", HttpOutcome::kShort, 200},   {"/drop", HttpOutcome::kNetwork, 0},
  };
  // Failures must leave the body empty and set an error text; the dropped connection gives status
  // 0.
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const HttpResult r = FetchUrlText(server_.Base() + c.path, Quick());
    EXPECT_EQ(r.outcome, c.outcome) << c.path << ": " << r.error;
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << c.path;
    if (c.outcome == HttpOutcome::kOk) {
      EXPECT_EQ(r.body, "1.0.4");
    } else {
      EXPECT_TRUE(r.body.empty()) << c.path;  // a 404 page never passes as a version
      EXPECT_FALSE(r.error.empty()) << c.path;
    }
  }
}

TEST_F(HttpClient, RefusedAddressSendsNothing) {
  // Plain http to a non-loopback address is refused before connecting, so no server is needed.
  const HttpResult r = FetchUrlText("http://192.0.2.1/version", Quick());
  EXPECT_EQ(r.outcome, HttpOutcome::kRefused);
}

// The first answer's ETag and Last-Modified are sent back as If-None-Match and If-Modified-Since;
// the server sees both, and the answer is kNotModified, not kOk.
TEST_F(HttpClient, ValidatorsAreSentAndA304IsNothingNew) {
  server_.ServeWithTag("/v", "1.0.4", "\"abc\"");
  const HttpResult first = FetchUrlText(server_.Base() + "/v", Quick());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.etag, "\"abc\"");
  EXPECT_FALSE(first.last_modified.empty());

  HttpOptions o = Quick();
  o.if_none_match = first.etag;
  o.if_modified_since = first.last_modified;
  const HttpResult again = FetchUrlText(server_.Base() + "/v", o);
  EXPECT_EQ(again.outcome, HttpOutcome::kNotModified);
  const auto headers = server_.LastHeaders("/v");
  EXPECT_EQ(headers.at("if-none-match"), "\"abc\"");
  EXPECT_EQ(headers.at("if-modified-since"), first.last_modified);
}

TEST_F(HttpClient, RetryAfterIsRead) {
  // Retry-After in seconds is read for both busy statuses, while the outcome stays kHttpError.
  for (const int status : {429, 503}) {
    CannedAnswer busy;
    busy.status = status;
    busy.headers.push_back({"Retry-After", "120"});
    server_.Serve("/busy", busy);
    const HttpResult r = FetchUrlText(server_.Base() + "/busy", Quick());
    EXPECT_EQ(r.outcome, HttpOutcome::kHttpError);
    ASSERT_TRUE(r.retry_after.has_value()) << status;
    EXPECT_EQ(r.retry_after->count(), 120);
  }
}

TEST_F(HttpClient, CancelEndsAStalledRequestAtOnce) {
  CannedAnswer stall;
  stall.kind = CannedAnswer::Kind::kStall;
  stall.body = "x";
  server_.Serve("/stall", stall);
  std::atomic<bool> cancel{false};
  // The test expects kCancelled within 3 seconds, so neither the 30-second stall limit nor the
  // total_timeout of 0 may end the request first; only the flag set after 200 ms does.
  HttpOptions o = Quick();
  o.stall_timeout = 30000ms;
  o.total_timeout = 0ms;
  o.cancel = &cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const HttpResult r = FetchUrlText(server_.Base() + "/stall", o);
  canceller.join();
  EXPECT_EQ(r.outcome, HttpOutcome::kCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(HttpClient, DownloadLandsOnlyWhenWholeAndWithinTheCap) {
  const std::string body(102400, 'z');
  server_.ServeText("/pkg", body);
  CannedAnswer shortened;
  shortened.kind = CannedAnswer::Kind::kShort;
  shortened.body = body;
  server_.Serve("/short", shortened);
  CannedAnswer drop;
  drop.kind = CannedAnswer::Kind::kDrop;
  server_.Serve("/drop", drop);
  server_.ServeText("/gone", "nope", 404);

  std::vector<int> progress;
  HttpOptions o = Quick();
  // The 1 MiB cap is well above the 102400-byte body.
  o.max_bytes = 1 << 20;
  o.progress = [&](int p) { progress.push_back(p); };
  const HttpResult ok = DownloadUrlToFile(server_.Base() + "/pkg", Path("pkg.zip"), o);
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(ReadFile(Path("pkg.zip")), body);
  // No .part file remains after a successful download.
  EXPECT_FALSE(std::filesystem::exists(Path("pkg.zip.part")));
  struct stat st {};
  ASSERT_EQ(::stat(Path("pkg.zip").c_str(), &st), 0);
  // The landed file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  // Progress starts at 0, never goes down, and reports 100 exactly once.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 1);

  struct Case {
    const char* path;
    std::uint64_t cap;
    HttpOutcome outcome;
  };
  // Each failure must leave neither the target nor the .part file and never report 100; the /pkg
  // case fails only because its 102400 bytes exceed the 50000-byte cap.
  const Case failures[] = {
      {"/short", 1 << 20, HttpOutcome::kShort},
      {"/drop", 1 << 20, HttpOutcome::kNetwork},
      {"/gone", 1 << 20, HttpOutcome::kHttpError},
      {"/pkg", 50000, HttpOutcome::kTooLarge},
  };
  for (const Case& c : failures) {
    progress.clear();
    o.max_bytes = c.cap;
    const HttpResult r = DownloadUrlToFile(server_.Base() + c.path, Path("fail.zip"), o);
    EXPECT_EQ(r.outcome, c.outcome) << c.path;
    EXPECT_FALSE(std::filesystem::exists(Path("fail.zip"))) << c.path;
    EXPECT_FALSE(std::filesystem::exists(Path("fail.zip.part"))) << c.path;
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 0) << c.path;
  }
}

TEST_F(HttpClient, DownloadNeverWritesThroughALinkLeftAtThePartName) {
  server_.ServeText("/pkg", "payload");
  const std::string victim = Path("victim");
  { std::ofstream(victim) << "keep me"; }
  // A symlink at the .part name points at victim; the download must succeed without changing the
  // linked file, and the target gets the payload.
  std::filesystem::create_symlink(victim, Path("pkg.zip.part"));
  const HttpResult r = DownloadUrlToFile(server_.Base() + "/pkg", Path("pkg.zip"), Quick());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_EQ(ReadFile(Path("pkg.zip")), "payload");
}

}  // namespace
}  // namespace qv::update
