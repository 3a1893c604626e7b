#pragma once
// The small HTTP client of the update checks and downloads, on libcurl. TLS certificates and
// host names are verified; plain http is refused except to a loopback address. Every request
// has a connect time-out, a stall time-out and a total time-out, and can be cancelled from
// another thread. Blocks the calling thread: run it on the network runner, never on the
// device worker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::update {

enum class HttpOutcome {
  kOk,           // status 200, body complete
  kNotModified,  // 304 to a conditional request
  kRefused,      // the address is not one we may ask (scheme, plain http off loopback)
  kNetwork,      // no connection, time-out, stall, dropped connection, TLS failure
  kHttpError,    // any other status (404, 429, 503, ...)
  kTooLarge,     // the body is longer than allowed
  kShort,        // fewer bytes than the server announced
  kCancelled,
  kFileError,  // the download could not be written
};

const char* OutcomeText(HttpOutcome outcome);

struct HttpOptions {
  std::chrono::milliseconds connect_timeout{10000};
  // A transfer that moves no byte for this long is dropped.
  std::chrono::milliseconds stall_timeout{20000};
  // Whole request; 0 = no limit beyond the stall time-out.
  std::chrono::milliseconds total_timeout{0};
  std::uint64_t max_bytes = 4096;
  const std::atomic<bool>* cancel = nullptr;
  // Validators of the last answer; sent as If-None-Match / If-Modified-Since when set.
  std::string if_none_match;
  std::string if_modified_since;
  // Download progress 0..100, called on the requesting thread only when the value changes.
  std::function<void(int)> progress;
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::kNetwork;
  long status = 0;
  std::string body;  // FetchUrlText only
  std::string etag;
  std::string last_modified;
  // From a Retry-After header (seconds or HTTP date), when the server sent one.
  std::optional<std::chrono::seconds> retry_after;
  std::string error;  // one line for the user when not kOk / kNotModified
  bool ok() const { return outcome == HttpOutcome::kOk; }
};

// https anywhere; http only to 127.0.0.0/8, [::1] or localhost.
bool IsAllowedUrl(std::string_view url);

HttpResult FetchUrlText(const std::string& url, const HttpOptions& options);

// Downloads into `path` + ".part" (created afresh, 0600), checks the length against the
// announced Content-Length and `options.max_bytes`, and renames to `path` only when all is
// well; otherwise nothing stays at `path` or beside it.
HttpResult DownloadUrlToFile(const std::string& url, const std::string& path,
                             const HttpOptions& options);

}  // namespace qv::update
