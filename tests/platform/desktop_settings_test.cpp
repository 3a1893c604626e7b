// Which program opens the desktop's mouse settings, found in a fake search path.
#include "platform/desktop_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ctx_test_util.h"

namespace qv {
namespace {

using test::TempDir;
using Command = std::vector<std::string>;

// Writes a trivial shell script and sets its mode to 0755 or 0644, so each case controls whether
// the file is executable.
void MakeProgram(const std::string& path, bool executable = true) {
  std::ofstream(path) << "#!/bin/sh\nexit 0\n";
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// Expected paths depend on temporary folders made at run time. "@" and "#" mark entries to resolve
// against the first or the second folder, and other entries are plain arguments.
struct Case {
  const char* name;
  const char* desktop;
  std::vector<const char*> installed;  // in the first folder of the path
  std::vector<const char*> later;      // in the second folder
  Command expected;                    // "@" + name: the program in the first folder, "#": second
};

TEST(DesktopSettings, EachDesktopGetsItsOwnProgramFromThePath) {
  // The desktop text may list names separated by colons, and names match in any case. The first
  // name whose program is found wins. KDE prefers systemsettings with "kcm_mouse", then kcmshell6
  // with "kcm_mouse", then kcmshell5 with "mouse". Unknown or empty desktops, or another desktop's
  // program, give an empty command.
  const std::vector<Case> cases = {
      {"GNOME", "GNOME", {"gnome-control-center"}, {}, {"@gnome-control-center", "mouse"}},
      {"Ubuntu lists two names",
       "ubuntu:GNOME",
       {"gnome-control-center"},
       {},
       {"@gnome-control-center", "mouse"}},
      {"Budgie", "Budgie:GNOME", {"gnome-control-center"}, {}, {"@gnome-control-center", "mouse"}},
      {"KDE prefers systemsettings",
       "KDE",
       {"kcmshell5", "systemsettings"},
       {},
       {"@systemsettings", "kcm_mouse"}},
      {"KDE 6 without systemsettings", "KDE", {"kcmshell6"}, {}, {"@kcmshell6", "kcm_mouse"}},
      {"KDE 5 with kcmshell5 only", "KDE", {"kcmshell5"}, {}, {"@kcmshell5", "mouse"}},
      {"XFCE", "XFCE", {"xfce4-mouse-settings"}, {}, {"@xfce4-mouse-settings"}},
      {"MATE, later folder", "MATE", {}, {"mate-mouse-properties"}, {"#mate-mouse-properties"}},
      {"Cinnamon", "X-Cinnamon", {"cinnamon-settings"}, {}, {"@cinnamon-settings", "mouse"}},
      {"LXQt", "LXQt", {"lxqt-config-input"}, {}, {"@lxqt-config-input"}},
      {"LXDE", "LXDE", {"lxinput"}, {}, {"@lxinput"}},
      {"case does not matter", "xfce", {"xfce4-mouse-settings"}, {}, {"@xfce4-mouse-settings"}},
      {"first desktop without its program, second with",
       "MATE:XFCE",
       {"xfce4-mouse-settings"},
       {},
       {"@xfce4-mouse-settings"}},
      {"program of another desktop", "GNOME", {"xfce4-mouse-settings"}, {}, {}},
      {"unknown desktop", "sway", {"gnome-control-center"}, {}, {}},
      {"no desktop", "", {"gnome-control-center"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir first;
    TempDir second;
    for (const char* p : c.installed) MakeProgram(first / p);
    for (const char* p : c.later) MakeProgram(second / p);
    Command expected;
    // Replaces each marker with the full path in its folder, so the comparison uses the same
    // absolute paths the search returns.
    for (const std::string& e : c.expected) {
      if (e[0] == '@')
        expected.push_back(first / e.substr(1));
      else if (e[0] == '#')
        expected.push_back(second / e.substr(1));
      else
        expected.push_back(e);
    }
    // An empty and a relative entry are never searched.
    const std::string path = ":relative:" + first.path() + ":" + second.path();
    // The search path has an empty entry and a relative "relative" entry ahead of the two folders.
    EXPECT_EQ(FindMouseSettingsCommand(c.desktop, path), expected);
  }
}

// A non-executable file and a directory named like the program are both skipped. The search then
// finds the executable in the second folder, or nothing when there is no second folder.
TEST(DesktopSettings, OnlyExecutableFilesCount) {
  TempDir first;
  TempDir second;
  MakeProgram(first / "gnome-control-center", false);
  std::filesystem::create_directory(first / "xfce4-mouse-settings");
  MakeProgram(second / "gnome-control-center");
  EXPECT_EQ(FindMouseSettingsCommand("GNOME", first.path() + ":" + second.path()),
            (Command{second / "gnome-control-center", "mouse"}));
  EXPECT_TRUE(FindMouseSettingsCommand("XFCE", first.path()).empty());
}

TEST(DesktopSettings, StartsTheProgramWithItsArgumentsAndNoShell) {
  TempDir dir;
  const std::string program = dir / "settings";
  const std::string out = dir / "out";
  // The script writes each argument followed by '|' to "<script>.args", which shows exactly what
  // it received.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args\"\n";
  ::chmod(program.c_str(), 0755);
  // A shell would expand these; the program must receive them as they are.
  ASSERT_TRUE(StartDetachedProgram({program, "mouse", "$HOME; touch " + out}));
  const std::string args_file = program + ".args";
  // The program runs detached, so the test polls for its output for up to 500 × 10 ms = 5 s. It
  // then waits 50 ms more so the write can finish.
  for (int i = 0; i < 500 && !std::filesystem::exists(args_file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string args;
  std::getline(std::ifstream(args_file), args);
  // "$HOME; touch …" arrives as one literal argument and the file "out" is never created, so no
  // shell took part.
  EXPECT_EQ(args, "mouse|$HOME; touch " + out + "|");
  EXPECT_FALSE(std::filesystem::exists(out));
  // A missing program and an empty command both report failure.
  EXPECT_FALSE(StartDetachedProgram({dir / "missing"}));
  EXPECT_FALSE(StartDetachedProgram({}));
}

}  // namespace
}  // namespace qv
