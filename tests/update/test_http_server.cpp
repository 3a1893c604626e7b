#include "update/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

namespace qv::test {
namespace {

// Only ASCII letters change, so header names match regardless of case, e.g. "If-None-Match"
// becomes "if-none-match".
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Strips spaces, tabs, CR and LF from both ends, and an all-whitespace string gives empty. For "
// abc\r", b=1 and e=3, so substr(1, 3) is "abc".
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL keeps a closed peer from
// raising SIGPIPE. An error or a zero return ends the loop quietly.
void SendAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Any status not listed gets the generic phrase "Status".
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 304:
      return "Not Modified";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

TestHttpServer::TestHttpServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back below.
  addr.sin_port = 0;
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listen_fd_, 64);
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  // port_ is set before the acceptor thread starts, so Base() is valid as soon as construction
  // returns.
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  {
    std::lock_guard lock(mutex_);
    // stop_ is set under the mutex so that a stalling worker, which checks stop_ while holding it,
    // cannot miss the notify between its check and its wait.
    stop_ = true;
  }
  stopped_.notify_all();
  // With the acceptor joined, no new worker can be added to workers_ after the swap below.
  acceptor_.join();
  ::close(listen_fd_);
  // The workers are moved out under the lock and joined outside it, because each worker takes
  // mutex_ in Handle.
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (std::thread& t : workers) t.join();
}

std::string TestHttpServer::Base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

// Replacing an answer also drops any tag for the path, so a plain answer served afterwards never
// yields 304.
void TestHttpServer::Serve(const std::string& path, CannedAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
  tags_.erase(path);
}

void TestHttpServer::ServeText(const std::string& path, const std::string& body, int status) {
  CannedAnswer a;
  a.status = status;
  a.body = body;
  Serve(path, std::move(a));
}

void TestHttpServer::ServeWithTag(const std::string& path, const std::string& body,
                                  const std::string& etag) {
  CannedAnswer a;
  a.body = body;
  a.headers.push_back({"ETag", etag});
  a.headers.push_back({"Last-Modified", "Sat, 12 Dec 2026 08:00:00 GMT"});
  // The answer and the tag are updated under one lock, so a concurrent request sees both or
  // neither.
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(a);
  tags_[path] = etag;
}

// Keys are the path exactly as it appears in the request line. A path that was never requested
// counts 0.
int TestHttpServer::Requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}

int TestHttpServer::TotalRequests() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& [path, count] : counts_) n += count;
  return n;
}

std::map<std::string, std::string> TestHttpServer::LastHeaders(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = last_headers_.find(path);
  // Returns a copy, so the caller can read it after the lock is released. An unknown path gives an
  // empty map.
  return it == last_headers_.end() ? std::map<std::string, std::string>{} : it->second;
}

void TestHttpServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms poll timeout lets the loop notice stop_ even when no connection arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // The thread is added under the lock because the destructor swaps workers_ out.
    workers_.emplace_back([this, fd] { Handle(fd); });
  }
}

void TestHttpServer::Handle(int fd) {
  std::string request;
  char buf[4096];
  // Reads in chunks of up to 4096 bytes until the blank line after the headers, 64 KiB, stop or
  // peer close. Any request body is left unread.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !stop_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  std::istringstream in(request);
  std::string method, path, version, line;
  in >> method >> path >> version;
  std::getline(in, line);
  std::map<std::string, std::string> headers;
  // getline splits on "\n", so the blank separator line arrives as "\r". Trim also removes each
  // value's trailing "\r". A repeated header keeps its last value.
  while (std::getline(in, line) && line != "\r" && !line.empty()) {
    const auto colon = line.find(':');
    if (colon != std::string::npos)
      headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
  }
  CannedAnswer answer;
  answer.status = 404;
  answer.body = "<html><body>Not Found</body></html>";
  bool not_modified = false;
  {
    std::lock_guard lock(mutex_);
    // Counting happens before the kind is checked, so dropped connections are counted too.
    ++counts_[path];
    last_headers_[path] = headers;
    const auto it = answers_.find(path);
    if (it != answers_.end()) answer = it->second;
    const auto tag = tags_.find(path);
    const auto sent = headers.find("if-none-match");
    // 304 is used only when the path has a tag and If-None-Match equals it exactly after trimming.
    not_modified = tag != tags_.end() && sent != headers.end() && sent->second == tag->second;
  }
  // kDrop closes without writing anything, so the client gets no status line.
  if (answer.kind == CannedAnswer::Kind::kDrop) {
    ::close(fd);
    return;
  }
  const int status = not_modified ? 304 : answer.status;
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  // A 304 sends an empty body, so Content-Length is 0 there.
  const std::string body = not_modified ? std::string() : answer.body;
  // Content-Length gives the full body even for HEAD and kShort. Each connection serves one
  // request.
  head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  SendAll(fd, head);
  switch (answer.kind) {
    // The headers are already out. The wait on stopped_ releases mutex_ every 20 ms, so other
    // requests proceed. Readability of the socket, meaning the peer closed or sent data, ends the
    // stall.
    case CannedAnswer::Kind::kStall: {
      std::unique_lock lock(mutex_);
      while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) break;  // the client went away
        stopped_.wait_for(lock, std::chrono::milliseconds(20));
      }
      break;
    }
    case CannedAnswer::Kind::kShort:
      // A 4800-byte body is announced in full but only 2400 bytes are sent before the close.
      SendAll(fd, body.substr(0, body.size() / 2));
      break;
    default:
      if (method != "HEAD") SendAll(fd, body);
  }
  ::close(fd);
}

}  // namespace qv::test
