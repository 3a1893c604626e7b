/*
 * Runs one HTTP request at a time through a libcurl easy handle, restricted to https (or http to
 * loopback), with verified TLS, redirect and time-out limits and a byte cap. Run ties the three
 * libcurl callbacks to one Transfer record: OnHeader fills the caller's HttpResult with
 * validators, Content-Length and Retry-After, OnBody appends to a string or writes to a file
 * descriptor, and OnProgress polls the cancel flag and reports download progress. After the
 * request, Run ranks the failure causes into a single outcome. FetchUrlText collects text, while
 * DownloadUrlToFile writes to a fresh ".part" file and renames it into place only on success.
 */
#include "update/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace qv::update {
namespace {

// These deleters let unique_ptr free the easy handle, the URL handle and the header list on every
// return path of Run and IsAllowedUrl.
struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
// Owns a string that curl_url_get allocated, so it is released with curl_free when the scope ends,
// whichever check fails first.
struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// curl_global_init must run once before any handle is made; call_once gives that however many
// threads get here first.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lowers ASCII letters only, independent of the locale, which is enough for header names, schemes
// and host names.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsLoopbackHost(std::string_view host) {
  const std::string h = Lower(host);
  if (h == "localhost" || h == "[::1]" || h == "::1") return true;
  // 127.a.b.c with numeric parts only
  if (h.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (const char c : h) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

// Only trailing characters include CR and LF, because a header line arrives from libcurl still
// ending in CRLF.
std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

// Per-request state shared through the user pointer of all three callbacks; Run sets either body
// (text) or fd (file), and result points at the HttpResult that Run returns.
struct Transfer {
  const HttpOptions* options = nullptr;
  std::string* body = nullptr;  // text mode
  int fd = -1;                  // file mode
  std::uint64_t received = 0;
  std::int64_t announced = -1;  // Content-Length of the final answer
  long header_status = 0;
  bool too_large = false;
  bool write_failed = false;
  int last_percent = -1;
  HttpResult* result = nullptr;

  // Reports only changes: with last_percent at 55, a second 55 is dropped. It does nothing when no
  // callback is set.
  void Progress(int percent) {
    if (!options->progress || percent == last_percent) return;
    last_percent = percent;
    options->progress(percent);
  }
};

// libcurl calls this once per header line, including the status line of each answer. Returning
// anything other than n would abort the transfer, so every path returns n.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  // Validators and the announced length of an intermediate answer must not be taken as those of
  // the final one.
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer (after a redirect or 100-continue): forget the previous one's headers.
    t->announced = -1;
    t->result->etag.clear();
    t->result->last_modified.clear();
    t->result->retry_after.reset();
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string name = Lower(line.substr(0, colon));
  const std::string value = Trim(line.substr(colon + 1));
  if (name == "etag") {
    t->result->etag = value;
  } else if (name == "last-modified") {
    t->result->last_modified = value;
  } else if (name == "content-length") {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(value.c_str(), &end, 10);
    // Only a value made entirely of decimal digits counts; anything else leaves announced at -1,
    // and Run then skips the length check.
    if (errno == 0 && end != value.c_str() && *end == '\0' && v >= 0) t->announced = v;
  } else if (name == "retry-after") {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(value.c_str(), &end, 10);
    // Delta seconds are capped at one week: "120" gives 120 s and "9999999" gives 604800 s.
    if (errno == 0 && end != value.c_str() && *end == '\0' && v >= 0) {
      t->result->retry_after = std::chrono::seconds(std::min<long long>(v, 7LL * 24 * 3600));
    } else {
      // Otherwise the value is read as an HTTP date. A date in the past clamps to 0 s, and a date
      // curl_getdate cannot parse (-1) leaves retry_after unset.
      const time_t when = curl_getdate(value.c_str(), nullptr);
      if (when > 0) {
        const long long delta =
            static_cast<long long>(when) - static_cast<long long>(time(nullptr));
        t->result->retry_after =
            std::chrono::seconds(std::clamp<long long>(delta, 0, 7LL * 24 * 3600));
      }
    }
  }
  return n;
}

// The cap is checked before counting, so received never exceeds max_bytes. With max_bytes 4096,
// 4000 received and a 200-byte chunk, 4200 > 4096 stops the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  long status = 0;
  (void)status;
  if (t->received + n > t->options->max_bytes) {
    t->too_large = true;
    return 0;  // makes curl stop with a write error
  }
  t->received += n;
  if (t->body != nullptr) {
    t->body->append(data, n);
  } else if (t->fd >= 0) {
    std::size_t done = 0;
    // Loops over short writes and retries on EINTR. A zero-byte write counts as a failure so the
    // loop cannot spin forever.
    while (done < n) {
      const ssize_t w = ::write(t->fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        t->write_failed = true;
        return 0;
      }
      done += static_cast<std::size_t>(w);
    }
  }
  return n;
}

// A non-zero return aborts the transfer, which is how the cancel flag reaches a request blocked in
// curl_easy_perform.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->options->cancel != nullptr && t->options->cancel->load()) return 1;
  // Progress is reported only for a file download with a known total, and is mapped to 10..99: at
  // half of 1000 bytes, 10 + 500*90/1000 = 55. Clamping now to total keeps it at 99 or below.
  if (t->fd >= 0 && total > 0 && now >= 0) {
    const curl_off_t part = std::min(now, total);
    // 100 comes only once the file is in place.
    t->Progress(std::min(99, 10 + static_cast<int>(part * 90 / total)));
  }
  return 0;
}

// The address is checked before any handle exists, so a refused URL never opens a connection.
HttpResult Run(const std::string& url, const HttpOptions& options, std::string* body, int fd) {
  HttpResult result;
  if (!IsAllowedUrl(url)) {
    result.outcome = HttpOutcome::kRefused;
    result.error = "refused address (only https, or http to this computer): " + url;
    return result;
  }
  GlobalInit();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    result.error = "the HTTP library could not be started";
    return result;
  }
  Transfer t;
  t.options = &options;
  t.body = body;
  t.fd = fd;
  t.result = &result;

  // curl_slist_append returns the head of the list, which goes back into the unique_ptr. The list
  // therefore lives until Run returns, after curl_easy_perform has finished with it.
  curl_slist* raw = curl_slist_append(nullptr, "Accept: */*");
  std::unique_ptr<curl_slist, ListDeleter> headers(raw);
  if (!options.if_none_match.empty()) {
    const std::string h = "If-None-Match: " + options.if_none_match;
    raw = curl_slist_append(headers.release(), h.c_str());
    headers.reset(raw);
  }
  if (!options.if_modified_since.empty()) {
    const std::string h = "If-Modified-Since: " + options.if_modified_since;
    raw = curl_slist_append(headers.release(), h.c_str());
    headers.reset(raw);
  }
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only http and https may be requested, and at most five redirects are followed, each of which
  // must stay on https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // A redirect may not leave TLS.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its time-outs, since requests run on a worker thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "quorvex-update/1");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(options.connect_timeout.count()));
  // Rounds the stall time-out up to whole seconds, with a minimum of 1: 20000 ms gives 20 and 1500
  // ms gives 2. A transfer below 1 byte/s for that long is dropped.
  const long stall_s =
      std::max<long>(1, static_cast<long>((options.stall_timeout.count() + 999) / 1000));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall_s);
  if (options.total_timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  // Lets libcurl refuse early when the announced Content-Length exceeds the cap; OnBody enforces
  // the cap on the bytes that actually arrive.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // The transfer-info callback is only called once progress reporting is switched on.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

  const CURLcode code = curl_easy_perform(c);
  // The status is read even after a failure; it stays 0 when no answer arrived.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);

  // Order matters here: a cancel or an oversized body ends with a write or abort error code, so
  // those flags are checked before the generic network case.
  if (options.cancel != nullptr && options.cancel->load()) {
    result.outcome = HttpOutcome::kCancelled;
    result.error = "cancelled";
  } else if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    result.outcome = HttpOutcome::kTooLarge;
    result.error = "the server sent more than " + std::to_string(options.max_bytes) + " bytes";
  } else if (t.write_failed) {
    result.outcome = HttpOutcome::kFileError;
    result.error = std::string("cannot write the download: ") + std::strerror(errno);
  } else if (code == CURLE_PARTIAL_FILE) {
    result.outcome = HttpOutcome::kShort;
    result.error = "the connection ended before the whole answer arrived";
  } else if (code != CURLE_OK) {
    result.outcome = HttpOutcome::kNetwork;
    result.error = curl_easy_strerror(code);
  } else if (result.status == 304) {
    result.outcome = HttpOutcome::kNotModified;
  } else if (result.status != 200) {
    result.outcome = HttpOutcome::kHttpError;
    result.error = "the server answered " + std::to_string(result.status);
  } else if (t.announced >= 0 && t.received != static_cast<std::uint64_t>(t.announced)) {
    result.outcome = HttpOutcome::kShort;
    result.error = "the answer has " + std::to_string(t.received) + " of " +
                   std::to_string(t.announced) + " bytes";
  } else {
    result.outcome = HttpOutcome::kOk;
  }
  // A failed request never hands back a partial body.
  if (result.outcome != HttpOutcome::kOk && body != nullptr) body->clear();
  return result;
}

}  // namespace

// Falls back to "?" for a value outside the enumeration.
const char* OutcomeText(HttpOutcome outcome) {
  switch (outcome) {
    case HttpOutcome::kOk:
      return "ok";
    case HttpOutcome::kNotModified:
      return "not modified";
    case HttpOutcome::kRefused:
      return "refused address";
    case HttpOutcome::kNetwork:
      return "network failure";
    case HttpOutcome::kHttpError:
      return "server error";
    case HttpOutcome::kTooLarge:
      return "answer too large";
    case HttpOutcome::kShort:
      return "answer incomplete";
    case HttpOutcome::kCancelled:
      return "cancelled";
    case HttpOutcome::kFileError:
      return "file error";
  }
  return "?";
}

// Uses libcurl's own URL parser, so the scheme and host judged here are the ones the request will
// use. Any parse failure or missing host refuses the URL.
bool IsAllowedUrl(std::string_view url) {
  GlobalInit();
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return false;
  const std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  CurlText scheme;
  CurlText host;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK) return false;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK) return false;
  const std::string s = Lower(scheme.text);
  if (s == "https") return true;
  return s == "http" && IsLoopbackHost(host.text);
}

HttpResult FetchUrlText(const std::string& url, const HttpOptions& options) {
  std::string body;
  HttpResult result = Run(url, options, &body, -1);
  if (result.ok()) result.body = std::move(body);
  return result;
}

HttpResult DownloadUrlToFile(const std::string& url, const std::string& path,
                             const HttpOptions& options) {
  // The existing file is removed first, so that the exclusive create with O_NOFOLLOW starts a new
  // mode-0600 file and fails rather than reuse whatever appeared in between.
  const std::string part = path + ".part";
  HttpResult result;
  // A leftover of an earlier attempt is ours; unlink never follows a link.
  ::unlink(part.c_str());
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    result.outcome = HttpOutcome::kFileError;
    result.error = "cannot create " + part + ": " + std::strerror(errno);
    return result;
  }
  // A throwaway Transfer reports 0 before the connection starts. It keeps its own last_percent, so
  // Run's reports are not deduplicated against it.
  Transfer progress_only;
  progress_only.options = &options;
  progress_only.Progress(0);
  result = Run(url, options, nullptr, fd);
  bool ok = result.ok();
  // fsync runs before the rename so the file that appears at path holds its data, and close is
  // checked because it can report a late write error. After any failure the ".part" file is
  // removed, and a download failure keeps Run's outcome.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(part.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(part.c_str());
    if (result.ok()) {
      result.outcome = HttpOutcome::kFileError;
      result.error = "cannot save " + path + ": " + std::strerror(errno);
    }
    return result;
  }
  // 100 is reported only after the rename, so it means the file is in place.
  if (options.progress) options.progress(100);
  return result;
}

}  // namespace qv::update
