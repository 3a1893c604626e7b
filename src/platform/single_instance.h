#pragma once
// Only one instance of the program runs per user. The first start holds an exclusive flock on
// "<name>.lock" in the runtime folder (the kernel drops it when the process dies, so a crashed
// run never blocks the next start) and listens on the Unix socket "<name>.sock" beside it. A
// later start finds the lock taken, sends one line to the socket ("activate" to bring the
// window to the front, "quit" to end the running instance) and exits.
//
// The listener runs on its own thread and calls the handler there; the window side posts the
// request to its UI thread. Requests that arrive before a handler is set are kept and handed
// over when it is set.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

enum class InstanceRequest { kActivate, kQuit };

class SingleInstance {
 public:
  enum class Result {
    kFirst,           // this process is the running instance and listens for requests
    kAlreadyRunning,  // another instance holds the lock
    kFailed,          // no lock could be made (no runtime folder); run without the guard
  };
  using Handler = std::function<void(InstanceRequest)>;

  // `folder` is the runtime folder (RuntimeFolder()); `name` the application name.
  SingleInstance(std::string folder, std::string_view name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock and, when it is ours, starts listening. Call once.
  Result Acquire();

  // Sends a request to the running instance. Retries for up to `wait_ms` while the running
  // instance is still starting (lock taken, socket not yet bound). True when it was delivered.
  bool Send(InstanceRequest request, int wait_ms = 2000) const;

  void SetHandler(Handler handler);

  const std::string& lock_path() const { return lock_path_; }
  const std::string& socket_path() const { return socket_path_; }

 private:
  struct Listener;

  std::string lock_path_;
  std::string socket_path_;
  int lock_fd_ = -1;
  std::unique_ptr<Listener> listener_;
};

const char* InstanceRequestName(InstanceRequest request);

}  // namespace qv
