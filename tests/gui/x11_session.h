// A real X display for tests: Xvfb on a free display number with the openbox window manager,
// xdotool for real pointer and keyboard input and xwininfo for where windows are. Tests skip
// when the tools are missing.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class QApplication;

namespace qv::gui::test {

// Runs a program found on PATH with `args`, waits for it and returns its exit code (-1 when
// it could not start). Its standard output lands in `out` when given.
int RunProgram(const std::vector<std::string>& args, std::string* out = nullptr);
bool OnPath(const std::string& program);

class X11Session {
 public:
  X11Session() = default;
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  // The tools this needs that are missing, empty when it can start.
  static std::vector<std::string> MissingTools();
  // Starts Xvfb (1920x1080) and openbox and sets DISPLAY. False with `error` set on failure.
  bool Start(std::string& error);
  void Stop();
  const std::string& Display() const { return display_; }

 private:
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
  std::string display_;
};

// A real-X test suite's start (SetUpTestSuite): the display, the window manager and the Qt
// application on the xcb platform. Null, with `skip_reason` set, when a tool (the session's or
// one of `extra_tools`) is missing or the display does not start; the suite's tests then skip.
QApplication* StartX11Suite(std::string& skip_reason, const std::vector<std::string>& extra_tools = {});
// Its end (TearDownTestSuite): the application, then the display.
void EndX11Suite();

// Real input through xdotool, in screen coordinates.
void Click(int x, int y);
void PressKey(const std::string& key);
// A press at one point, a move to another in steps, a release: the user's drag.
void DragPointer(std::pair<int, int> from, std::pair<int, int> to);
// Two clicks at one point, quick enough to be a double click.
void DoubleClick(int x, int y);
// Moves a top-level window, as the window manager would on the user's Alt+drag.
void MoveWindow(unsigned long window, int x, int y);
// Where the X server shows a window, in screen coordinates; nothing while it is not shown.
std::optional<std::pair<int, int>> WindowPosition(unsigned long window);

}  // namespace qv::gui::test
