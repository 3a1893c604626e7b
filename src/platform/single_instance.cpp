/*
 * Lets only one instance run per user. Acquire takes a non-blocking flock on the lock file. The
 * holder binds the socket and starts a Listener thread that polls the socket and an eventfd. Each
 * client is checked by its peer credentials, read for one line within kClientTimeoutMs, and
 * parsed. The request then goes to the handler, or is queued until SetHandler. Send, used by a
 * later start, connects and writes that line, retrying while the socket is not yet there.
 * Destruction stops the thread, then unlinks the socket, then releases the lock.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/folders.h"

namespace qv {
namespace {

// A client that connects and says nothing must not hold up the listener.
constexpr int kClientTimeoutMs = 500;
// Requests beyond this count that arrive before a handler is set are dropped.
constexpr std::size_t kMaxPending = 16;

// reset() lets Listener fill its descriptors after construction. They close when it is destroyed.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// sun_path needs room for the NUL, so a path as long as the array itself, 108 bytes on Linux, is
// refused.
bool MakeAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Connects to the socket; the descriptor or -1 with errno set.
int Connect(const std::string& path) {
  sockaddr_un address;
  if (!MakeAddress(path, address)) {
    // ENAMETOOLONG is not among the errors Send retries, so an unusable path fails at once.
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close may change errno, and Send inspects it.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// "activate\r\n" gives kActivate. Leading spaces or any other word are rejected.
bool ParseRequest(std::string_view line, InstanceRequest& out) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  if (line == "activate") out = InstanceRequest::kActivate;
  else if (line == "quit") out = InstanceRequest::kQuit;
  else return false;
  return true;
}

}  // namespace

// Every value other than kQuit gives "activate".
const char* InstanceRequestName(InstanceRequest request) {
  return request == InstanceRequest::kQuit ? "quit" : "activate";
}

struct SingleInstance::Listener {
  Fd socket;
  Fd wake;
  std::thread thread;
  std::mutex mutex;
  Handler handler;
  std::vector<InstanceRequest> pending;

  // The eventfd write wakes the poll in Run. The join happens before the members close, so the
  // thread never polls closed descriptors.
  ~Listener() {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(wake.get(), &one, sizeof one);
      thread.join();
    }
  }

  void Run() {
    for (;;) {
      pollfd fds[2] = {{socket.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The wake descriptor is checked first, so shutdown wins over waiting clients.
      if (fds[1].revents) return;
      if (fds[0].revents & (POLLERR | POLLNVAL)) return;
      if (fds[0].revents & POLLIN) Serve();
    }
  }

  void Serve() {
    // The client is non-blocking, so a read after poll never waits longer than the deadline.
    Fd client(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client.valid()) return;
    // Only the same user may steer the window, even in a shared fallback folder.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid())
      return;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kClientTimeoutMs);
    // Stops at a newline, at 64 bytes, at the deadline, or at end of input or an error. "qu" then
    // "it\n" in two writes still gives "quit".
    while (line.size() < 64 && line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd fd{client.get(), POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left)) <= 0) break;
      char buffer[64];
      const ssize_t n = ::read(client.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    InstanceRequest request;
    // Without a newline, substr keeps the whole text, so "quit" followed by a closed connection
    // still counts.
    if (!ParseRequest(line.substr(0, line.find('\n')), request)) return;
    Dispatch(request);
  }

  // The handler is copied under the lock and called outside it, so a handler that calls SetHandler
  // does not deadlock.
  void Dispatch(InstanceRequest request) {
    Handler current;
    {
      std::lock_guard lock(mutex);
      if (!handler) {
        if (pending.size() < kMaxPending) pending.push_back(request);
        return;
      }
      current = handler;
    }
    current(request);
  }
};

// An empty folder leaves both paths empty, so Acquire returns kFailed and Send returns false.
SingleInstance::SingleInstance(std::string folder, std::string_view name) {
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  std::string base = SafePathComponent(name);
  if (base.empty()) base = "quorvex";
  lock_path_ = folder + base + ".lock";
  socket_path_ = folder + base + ".sock";
}

// The socket is unlinked while the lock is still held, so a start that takes the lock next never
// has its fresh socket removed by this one.
SingleInstance::~SingleInstance() {
  const bool listening = listener_ != nullptr;
  listener_.reset();
  // The socket file is ours while we hold the lock; remove it before the lock goes.
  if (listening) ::unlink(socket_path_.c_str());
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

SingleInstance::Result SingleInstance::Acquire() {
  // A second call fails because lock_fd_ is already set.
  if (lock_path_.empty() || lock_fd_ >= 0) return Result::kFailed;
  // O_NOFOLLOW makes a symbolic link at the lock path fail, which gives kFailed.
  Fd lock(::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return Result::kFailed;
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? Result::kAlreadyRunning : Result::kFailed;

  // Someone answering on the socket although we hold the lock means the lock file was replaced
  // under a running instance: that one is still the instance to talk to.
  if (int fd = Connect(socket_path_); fd >= 0) {
    ::close(fd);
    return Result::kAlreadyRunning;
  }
  // `lock` closes on return, so lock_fd_ alone then holds the flock until the destructor.
  lock_fd_ = ::dup(lock.get());  // keeps the same open file, so the flock stays held
  if (lock_fd_ < 0) return Result::kFailed;
  ::fcntl(lock_fd_, F_SETFD, FD_CLOEXEC);

  // Any socket file left now is from a run that died without cleaning up.
  sockaddr_un address;
  // From here on, failures still return kFirst: the lock alone decides which instance runs.
  // Without a listener, SetHandler does nothing and Send from other starts returns false.
  if (!MakeAddress(socket_path_, address)) return Result::kFirst;
  ::unlink(socket_path_.c_str());
  auto listener = std::make_unique<Listener>();
  listener->socket.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  listener->wake.reset(::eventfd(0, EFD_CLOEXEC));
  if (!listener->socket.valid() || !listener->wake.valid()) return Result::kFirst;
  if (::bind(listener->socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return Result::kFirst;
  ::chmod(socket_path_.c_str(), 0600);
  if (::listen(listener->socket.get(), 8) != 0) {
    ::unlink(socket_path_.c_str());
    return Result::kFirst;
  }
  // Moving the unique_ptr does not move the Listener, so the captured pointer stays valid.
  Listener* raw = listener.get();
  listener->thread = std::thread([raw] { raw->Run(); });
  listener_ = std::move(listener);
  return Result::kFirst;
}

// Retries every 20 ms on ENOENT (no socket yet), ECONNREFUSED (socket file not yet listening) or
// EAGAIN, about 100 tries for wait_ms 2000. MSG_NOSIGNAL turns a closed peer into an error instead
// of SIGPIPE. A short send counts as failure.
bool SingleInstance::Send(InstanceRequest request, int wait_ms) const {
  if (socket_path_.empty()) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    Fd fd(Connect(socket_path_));
    if (fd.valid()) {
      std::string line = InstanceRequestName(request);
      line += '\n';
      return ::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) ==
             static_cast<ssize_t>(line.size());
    }
    if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A null handler makes later requests queue again. Queued requests run on the calling thread, in
// arrival order, outside the lock.
void SingleInstance::SetHandler(Handler handler) {
  if (!listener_) return;
  std::vector<InstanceRequest> pending;
  {
    std::lock_guard lock(listener_->mutex);
    listener_->handler = handler;
    if (handler) pending.swap(listener_->pending);
  }
  for (InstanceRequest request : pending) handler(request);
}

}  // namespace qv
