/*
 * Tests the guard that lets one instance run per runtime folder and application name, and lets
 * later starts pass requests to it. The first Acquire holds a lock file and listens on a Unix
 * socket. Any later Acquire reports kAlreadyRunning, and that caller can then use Send to write a
 * request. The first instance's listener thread delivers each request to the handler installed
 * with SetHandler. The tests cover requests that arrive before a handler exists, clients that send
 * nothing or junk, stale files left by a dead process, cleanup on destruction, and an empty
 * runtime folder.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/ctx_test_util.h"

namespace qv {
namespace {

using test::TempDir;
using Result = SingleInstance::Result;

// Collects the requests the handler receives, on the listener thread.
class Received {
 public:
  // The returned handler runs on the listener thread, so it appends under mutex_ and wakes
  // waiters. It captures this, so the Received object must outlive any use of the handler.
  SingleInstance::Handler Handler() {
    return [this](InstanceRequest r) {
      std::lock_guard lock(mutex_);
      requests_.push_back(r);
      cv_.notify_all();
    };
  }
  // Waits until `count` requests have arrived (or 5 s).
  std::vector<InstanceRequest> WaitFor(std::size_t count) {
    // A copy of what has arrived is returned even on timeout. A short vector then fails the
    // caller's comparison instead of hanging the test.
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return requests_.size() >= count; });
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  // Guarded by mutex_, in arrival order.
  std::vector<InstanceRequest> requests_;
};

// Raw client: connects and writes `bytes` (possibly nothing), keeping the connection open for
// as long as the returned descriptor lives.
int RawClient(const std::string& path, const std::string& bytes) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most size-1 bytes leaves the zeroed last byte as the terminator; longer paths are
  // cut short.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // Returns -1 on a failed connect, so callers can assert on the descriptor.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // Empty bytes means connect and write nothing, which is the silent client; the write result is
  // ignored.
  if (!bytes.empty()) [[maybe_unused]] auto n = ::write(fd, bytes.data(), bytes.size());
  return fd;
}

TEST(SingleInstance, SecondStartSignalsTheFirst) {
  TempDir dir;
  SingleInstance first(dir.path(), "Quorvex");
  ASSERT_EQ(first.Acquire(), Result::kFirst);
  Received received;
  // The handler is set after Acquire; requests must reach it in send order.
  first.SetHandler(received.Handler());

  SingleInstance second(dir.path(), "Quorvex");
  EXPECT_EQ(second.Acquire(), Result::kAlreadyRunning);
  EXPECT_TRUE(second.Send(InstanceRequest::kActivate));
  EXPECT_TRUE(second.Send(InstanceRequest::kQuit));
  EXPECT_EQ(received.WaitFor(2),
            (std::vector<InstanceRequest>{InstanceRequest::kActivate, InstanceRequest::kQuit}));

  // Another application name is another instance.
  SingleInstance other(dir.path(), "Other");
  EXPECT_EQ(other.Acquire(), Result::kFirst);
}

TEST(SingleInstance, RequestsBeforeTheHandlerAreHandedOverLater) {
  TempDir dir;
  SingleInstance first(dir.path(), "Quorvex");
  ASSERT_EQ(first.Acquire(), Result::kFirst);
  SingleInstance second(dir.path(), "Quorvex");
  ASSERT_EQ(second.Acquire(), Result::kAlreadyRunning);
  ASSERT_TRUE(second.Send(InstanceRequest::kActivate));
  // Give the listener time to take the request with no handler set.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Received received;
  // Setting the handler must hand over the request the listener took while no handler was set.
  first.SetHandler(received.Handler());
  EXPECT_EQ(received.WaitFor(1), std::vector<InstanceRequest>{InstanceRequest::kActivate});
}

TEST(SingleInstance, SilentOrGarbledClientsDoNotStopTheListener) {
  TempDir dir;
  SingleInstance first(dir.path(), "Quorvex");
  ASSERT_EQ(first.Acquire(), Result::kFirst);
  Received received;
  first.SetHandler(received.Handler());

  const int silent = RawClient(first.socket_path(), "");  // connects and says nothing
  ASSERT_GE(silent, 0);
  // 4096 'x' bytes with no newline, followed by a line that spells a request. The check below
  // expects the first delivered request to be the kActivate from the proper client.
  const int garbled = RawClient(first.socket_path(), std::string(4096, 'x') + "\nquit\n");
  ASSERT_GE(garbled, 0);
  // An unknown word; its descriptor is not checked.
  const int unknown = RawClient(first.socket_path(), "shutdown-now\n");
  SingleInstance second(dir.path(), "Quorvex");
  ASSERT_EQ(second.Acquire(), Result::kAlreadyRunning);
  // With three bad connections still open, a proper client must still get through, so the listener
  // cannot be stuck on any one of them.
  ASSERT_TRUE(second.Send(InstanceRequest::kActivate));
  EXPECT_EQ(received.WaitFor(1), std::vector<InstanceRequest>{InstanceRequest::kActivate});
  ::close(silent);
  ::close(garbled);
  ::close(unknown);
}

TEST(SingleInstance, FilesOfADeadInstanceDoNotBlockTheNextStart) {
  TempDir dir;
  // probe only supplies the lock and socket paths; it never calls Acquire.
  SingleInstance probe(dir.path(), "Quorvex");
  // A child process takes the lock and binds the socket as a running instance would, then
  // dies without cleaning up.
  int to_child[2], from_child[2];
  // The child stays alive until the parent closes the write end of to_child. from_child carries
  // the one-byte ready signal.
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    int lock = ::open(probe.lock_path().c_str(), O_RDWR | O_CREAT, 0600);
    // Exit codes 1 and 2 mark setup failures, and the parent catches them through WEXITSTATUS.
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, probe.socket_path().c_str(), sizeof address.sun_path - 1);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 1) != 0)
      ::_exit(2);
    char c = 'r';
    [[maybe_unused]] auto w = ::write(from_child[1], &c, 1);
    [[maybe_unused]] auto r = ::read(to_child[0], &c, 1);  // until the parent says so
    ::_exit(0);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  char ready = 0;
  // Blocks until the child holds the lock and is listening.
  ASSERT_EQ(::read(from_child[0], &ready, 1), 1);

  {
    SingleInstance while_alive(dir.path(), "Quorvex");
    // While the child lives, its flock makes Acquire report kAlreadyRunning.
    EXPECT_EQ(while_alive.Acquire(), Result::kAlreadyRunning);
  }
  ::close(to_child[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Exiting frees the child's flock but leaves the socket file with no listener behind it.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(from_child[0]);
  ASSERT_TRUE(test::Exists(probe.socket_path()));  // the stale socket file is still there

  SingleInstance next(dir.path(), "Quorvex");
  // Acquire must win despite the leftover socket file. The Send that follows proves a working
  // listener is now bound at that path.
  ASSERT_EQ(next.Acquire(), Result::kFirst);
  Received received;
  next.SetHandler(received.Handler());
  SingleInstance later(dir.path(), "Quorvex");
  ASSERT_EQ(later.Acquire(), Result::kAlreadyRunning);
  ASSERT_TRUE(later.Send(InstanceRequest::kActivate));
  EXPECT_EQ(received.WaitFor(1), std::vector<InstanceRequest>{InstanceRequest::kActivate});
}

TEST(SingleInstance, EndingTheRunRemovesTheSocketAndFreesTheLock) {
  TempDir dir;
  std::string socket;
  {
    SingleInstance first(dir.path(), "Quorvex");
    ASSERT_EQ(first.Acquire(), Result::kFirst);
    socket = first.socket_path();
    EXPECT_TRUE(test::Exists(socket));
  }
  // Destruction unlinks the socket file.
  EXPECT_FALSE(test::Exists(socket));
  SingleInstance again(dir.path(), "Quorvex");
  // The lock was released as well, so a new guard is first again.
  EXPECT_EQ(again.Acquire(), Result::kFirst);
  // Nobody listening after the run ended: a send gives up after its wait.
  SingleInstance none(dir.path() + "nowhere", "Quorvex");
  // No folder by this name exists, so nothing listens. 50 is the wait passed to Send, after which
  // it returns false.
  EXPECT_FALSE(none.Send(InstanceRequest::kActivate, 50));
}

TEST(SingleInstance, NoRuntimeFolderMeansNoGuard) {
  SingleInstance instance("", "Quorvex");
  // An empty runtime folder makes Acquire fail, and Send with a zero wait returns false.
  EXPECT_EQ(instance.Acquire(), Result::kFailed);
  EXPECT_FALSE(instance.Send(InstanceRequest::kActivate, 0));
}

}  // namespace
}  // namespace qv
