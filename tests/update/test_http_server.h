#pragma once
// A small HTTP/1.1 server for the update tests, on 127.0.0.1 and a free port, one thread per
// connection. Each path has a canned answer; the server counts requests per path and keeps
// the headers of the last request, so tests can show what the client sent and how often.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

struct CannedAnswer {
  enum class Kind {
    kNormal,  // status, headers and body
    kStall,   // headers, then nothing until the server stops or the client goes
    kShort,   // announces the body's length but sends only half of it, then closes
    kDrop,    // closes the connection without a word
  };
  Kind kind = Kind::kNormal;
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class TestHttpServer {
 public:
  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string Base() const;

  void Serve(const std::string& path, CannedAnswer answer);
  void ServeText(const std::string& path, const std::string& body, int status = 200);
  // Answers 304 when the request carries If-None-Match with this tag.
  void ServeWithTag(const std::string& path, const std::string& body, const std::string& etag);

  int Requests(const std::string& path) const;
  int TotalRequests() const;
  // Lower-case header name -> value of the last request to the path.
  std::map<std::string, std::string> LastHeaders(const std::string& path) const;

 private:
  void AcceptLoop();
  void Handle(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<std::thread> workers_;
  std::map<std::string, CannedAnswer> answers_;
  std::map<std::string, std::string> tags_;
  std::map<std::string, int> counts_;
  std::map<std::string, std::map<std::string, std::string>> last_headers_;
};

}  // namespace qv::test
