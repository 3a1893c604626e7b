/*
 * Starts a private X display with a window manager for a test suite, and drives real pointer and
 * key input through external tools. Spawn launches a helper with stdin and stderr on /dev/null and
 * stdout optionally into a pipe; RunProgram waits for it and can collect that output; EndChild
 * stops a child, first politely, then by force. StartX11Suite checks the tools, starts an
 * X11Session (Xvfb, then openbox) and only then creates the QApplication, because the session sets
 * DISPLAY that Qt connects to. The input helpers each run xdotool, and WindowPosition parses
 * xwininfo.
 */
#include "x11_session.h"

#include <QApplication>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace qv::gui::test {
namespace {

// The pointers point into the strings of `args`, so `args` must outlive the returned vector; the
// trailing null ends argv as exec requires.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Returns the child's pid, or -1 if it could not be spawned; without `out_fd`, stdout goes to
// /dev/null as well.
pid_t Spawn(std::vector<std::string> args, int keep_fd = -1, int out_fd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, null_fd, 0);
    if (out_fd < 0) posix_spawn_file_actions_adddup2(&actions, null_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, null_fd, 2);
  }
  // Added after the /dev/null actions, so with `out_fd` the child's stdout is that descriptor.
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  (void)keep_fd;  // inherited: it has no close-on-exec flag
  std::vector<char*> argv = Argv(args);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (null_fd >= 0) ::close(null_fd);
  return pid;
}

// Up to 100 checks 20 ms apart (about 2 s) for the child to exit after SIGTERM, then SIGKILL;
// `pid` is reset so a second call does nothing.
void EndChild(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

// Empty PATH entries are skipped, and an unset PATH falls back to /usr/bin:/bin.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Returns the child's exit code, or -1 if the pipe, spawn or wait fails or the child died from a
// signal.
int RunProgram(const std::vector<std::string>& args, std::string* out) {
  int pipe_fds[2] = {-1, -1};
  if (out != nullptr && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(args, -1, out != nullptr ? pipe_fds[1] : -1);
  if (out != nullptr) {
    ::close(pipe_fds[1]);
    out->clear();
    char buffer[512];
    ssize_t n = 0;
    while (pid > 0 && (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) out->append(buffer, n);
    ::close(pipe_fds[0]);
  }
  if (pid <= 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

X11Session::~X11Session() {
  Stop();
}

namespace {
X11Session* g_suite_session = nullptr;
QApplication* g_suite_app = nullptr;
}  // namespace

// On a missing tool or a failed session it returns null and fills `skip_reason`; the session
// object is still freed by EndX11Suite.
QApplication* StartX11Suite(std::string& skip_reason, const std::vector<std::string>& extra_tools) {
  std::vector<std::string> missing = X11Session::MissingTools();
  for (const std::string& tool : extra_tools)
    if (!OnPath(tool)) missing.push_back(tool);
  if (!missing.empty()) {
    skip_reason = "missing";
    for (const std::string& tool : missing) skip_reason += " " + tool;
    return nullptr;
  }
  g_suite_session = new X11Session();
  std::string error;
  if (!g_suite_session->Start(error)) {
    skip_reason = error;
    return nullptr;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Static, because QApplication keeps referring to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "quorvex-x11-test";
  static char* argv[] = {name, nullptr};
  g_suite_app = new QApplication(argc, argv);
  return g_suite_app;
}

void EndX11Suite() {
  // The application goes before the session, so Qt is disconnected before Xvfb is stopped.
  delete g_suite_app;
  g_suite_app = nullptr;
  delete g_suite_session;
  g_suite_session = nullptr;
}

std::vector<std::string> X11Session::MissingTools() {
  std::vector<std::string> missing;
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo"})
    if (!OnPath(tool)) missing.emplace_back(tool);
  return missing;
}

bool X11Session::Start(std::string& error) {
  // Xvfb picks a free display number itself and writes it to the descriptor.
  int fds[2];
  if (::pipe(fds) != 0) {
    error = "pipe failed";
    return false;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                 "-nolisten", "tcp", "-noreset"},
                fds[1]);
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Reads until a newline arrives, the read hits end-of-file because Xvfb exited, or 15 s pass.
  while (xvfb_ > 0 && number.find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    if (::poll(&p, 1, 100) <= 0) continue;
    char c[16];
    const ssize_t n = ::read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, n);
  }
  ::close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (xvfb_ <= 0 || number.empty()) {
    error = "Xvfb did not start";
    Stop();
    return false;
  }
  // For example, Xvfb writing "1\n" gives the display ":1" once the newline is trimmed.
  display_ = ":" + number;
  ::setenv("DISPLAY", display_.c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");

  wm_ = Spawn({"openbox", "--sm-disable"});
  if (wm_ <= 0) {
    error = "openbox did not start";
    Stop();
    return false;
  }
  // The window manager is up once it has claimed the root window's manager property.
  std::string out;
  // At most 100 polls 50 ms apart (about 5 s); Start returns true even if the property never shows
  // up.
  for (int i = 0; i < 100; ++i) {
    // Without xprop there is nothing to poll, so a fixed 1.5 s wait stands in for the check.
    if (!OnPath("xprop")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      break;
    }
    if (RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out) == 0 &&
        out.find("window id") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void X11Session::Stop() {
  EndChild(wm_);
  EndChild(xvfb_);
}

void Click(int x, int y) {
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  RunProgram({"xdotool", "click", "1"});
}

void DragPointer(std::pair<int, int> from, std::pair<int, int> to) {
  RunProgram(
      {"xdotool", "mousemove", "--sync", std::to_string(from.first), std::to_string(from.second)});
  RunProgram({"xdotool", "mousedown", "1"});
  // Eight steps with integer division, ending exactly on `to`: from (100, 200) to (300, 200) the x
  // values are 125, 150, … 300.
  for (int i = 1; i <= 8; ++i) {
    const int x = from.first + (to.first - from.first) * i / 8;
    const int y = from.second + (to.second - from.second) * i / 8;
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  RunProgram({"xdotool", "mouseup", "1"});
}

void DoubleClick(int x, int y) {
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  RunProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
}

void PressKey(const std::string& key) {
  RunProgram({"xdotool", "key", key});
}

void MoveWindow(unsigned long window, int x, int y) {
  RunProgram({"xdotool", "windowmove", "--sync", std::to_string(window), std::to_string(x),
              std::to_string(y)});
}

std::optional<std::pair<int, int>> WindowPosition(unsigned long window) {
  // xwininfo, not xdotool: xdotool counts the window manager's frame offset twice.
  std::string out;
  if (RunProgram({"xwininfo", "-id", std::to_string(window)}, &out) != 0) return std::nullopt;
  // A window that is not viewable gives no position.
  if (out.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
  auto value = [&out](const char* label) -> std::optional<int> {
    const std::size_t at = out.find(label);
    if (at == std::string::npos) return std::nullopt;
    // atoi skips the spaces after the label and reads the number that follows it.
    return std::atoi(out.c_str() + at + std::string(label).size());
  };
  const auto x = value("Absolute upper-left X:");
  const auto y = value("Absolute upper-left Y:");
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

}  // namespace qv::gui::test
