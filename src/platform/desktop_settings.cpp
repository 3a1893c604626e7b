/*
 * Finds and starts the desktop's own mouse settings program. Each entry of the XDG_CURRENT_DESKTOP
 * list is lowercased and picks a short list of known programs. The first of these found as an
 * executable file in an absolute PATH folder gives the command: its full path first, then its
 * arguments. StartDetachedProgram runs that command without a shell and leaves a detached thread
 * to wait for the child.
 */
#include "platform/desktop_settings.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <thread>

extern char** environ;

namespace qv {
namespace {

// A program's bare name, which is looked up on the search path, and the arguments that open its
// mouse page.
struct Candidate {
  const char* program;
  std::vector<std::string> args;
};

// Lowercases ASCII only, so "KDE" and "kde" pick the same candidates; every other byte passes
// through unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The programs each desktop ships for its mouse settings, the preferred first.
std::vector<Candidate> CandidatesOf(const std::string& desktop) {
  // Names are compared after Lower, so only lowercase spellings are listed. An unknown desktop
  // gives an empty list, and the caller moves on to the next entry.
  if (desktop == "gnome" || desktop == "ubuntu" || desktop == "budgie" || desktop == "unity" ||
      desktop == "pop" || desktop == "gnome-classic" || desktop == "gnome-flashback")
    return {{"gnome-control-center", {"mouse"}}};
  if (desktop == "kde" || desktop == "plasma")
    return {{"systemsettings", {"kcm_mouse"}},
            {"kcmshell6", {"kcm_mouse"}},
            {"systemsettings5", {"mouse"}},
            {"kcmshell5", {"mouse"}}};
  if (desktop == "xfce") return {{"xfce4-mouse-settings", {}}};
  if (desktop == "mate") return {{"mate-mouse-properties", {}}};
  if (desktop == "x-cinnamon" || desktop == "cinnamon") return {{"cinnamon-settings", {"mouse"}}};
  if (desktop == "lxqt") return {{"lxqt-config-input", {}}};
  if (desktop == "lxde") return {{"lxinput", {}}};
  return {};
}

// Only a regular file that this process may execute counts; a folder with the same name is passed
// over.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The program's path in the first folder of the search path that holds it. Empty and relative
// entries are skipped: the current folder is never searched.
std::string FindOnPath(std::string_view program, std::string_view search_path) {
  // With "/usr/bin::bin", the empty and relative entries are skipped and only "/usr/bin/<program>"
  // is tried. The <= bound lets the entry after the last colon be read too.
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string_view::npos) end = search_path.size();
    const std::string_view dir = search_path.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') {
      std::string path(dir);
      if (path.back() != '/') path += '/';
      path += program;
      if (IsExecutableFile(path)) return path;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

std::vector<std::string> FindMouseSettingsCommand(std::string_view current_desktop,
                                                  std::string_view search_path) {
  // For "ubuntu:GNOME", the second entry is tried only when the first finds nothing installed.
  // Within one desktop the candidates go in listed order, so on KDE systemsettings wins over
  // kcmshell5.
  std::size_t start = 0;
  while (start <= current_desktop.size()) {
    std::size_t end = current_desktop.find(':', start);
    if (end == std::string_view::npos) end = current_desktop.size();
    const std::string desktop = Lower(current_desktop.substr(start, end - start));
    for (const Candidate& c : CandidatesOf(desktop)) {
      std::string path = FindOnPath(c.program, search_path);
      if (path.empty()) continue;
      std::vector<std::string> command{std::move(path)};
      command.insert(command.end(), c.args.begin(), c.args.end());
      return command;
    }
    start = end + 1;
  }
  return {};
}

std::vector<std::string> FindMouseSettingsCommand() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const char* path = std::getenv("PATH");
  return FindMouseSettingsCommand(desktop != nullptr ? desktop : "", path != nullptr ? path : "");
}

bool StartDetachedProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return false;
  // posix_spawn takes non-const char* arguments, so the strings are copied and their buffers
  // pointed into, with a closing null. argv[0] is used as a path because posix_spawn does not
  // search PATH.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, copy.front().c_str(), nullptr, nullptr, args.data(), environ) != 0)
    return false;
  // The settings program runs as long as the user keeps it open; reap it whenever it ends.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace qv
