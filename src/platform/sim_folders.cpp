/*
 * Gives a run on the virtual mouse its own user folders. Make either creates a fresh mkdtemp
 * folder, which the destructor removes, or uses the kept "FILE.d/" folder beside the state file.
 * The kept folder is made with mode 0700 and a mark file inside it. Later runs accept it only when
 * IsOurs confirms it. ApplyTo then points XDG_DATA_HOME and XDG_CONFIG_HOME of an Environment into
 * the root.
 */
#include "platform/sim_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qv {
namespace {

// Made inside a kept folder when we create it; a folder without it was made by someone else.
constexpr const char* kMarkName = ".quorvex-simulation";

// Keeps a lone "/". Without trailing slashes, lstat examines a symbolic link itself rather than
// the folder it points to.
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool PutMark(const std::string& folder) {
  const std::string mark = folder + "/" + kMarkName;
  // O_EXCL and O_NOFOLLOW make this fail when anything, even a symbolic link, already has the
  // name.
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A folder we made in an earlier run: a real folder (no link), ours, closed to others, marked.
bool IsOurs(const std::string& folder) {
  struct stat st {};
  // lstat refuses a link. Any group or other permission bit also refuses the folder.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0)
    return false;
  struct stat mark {};
  return ::lstat((folder + "/" + kMarkName).c_str(), &mark) == 0 && S_ISREG(mark.st_mode) &&
         mark.st_uid == ::getuid();
}

}  // namespace

// With working folder /home/u, "sim/mouse.bin" gives "/home/u/sim/mouse.bin.d/". When absolute()
// fails, the path is normalised as given.
std::string SimulationFolders::KeptFolderFor(const std::string& state_file) {
  std::error_code ec;
  std::filesystem::path file = WithoutSlash(state_file);
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (!ec) file = absolute;
  return file.lexically_normal().string() + ".d/";
}

std::unique_ptr<SimulationFolders> SimulationFolders::Make(const std::string& state_file,
                                                           std::string& error) {
  if (state_file.empty()) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "quorvex-sim-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a temporary folder for the virtual mouse's settings in " +
              base.string() + ": " + std::strerror(errno);
      return nullptr;
    }
    return std::unique_ptr<SimulationFolders>(new SimulationFolders(pattern + "/", true));
  }

  const std::string root = KeptFolderFor(state_file);
  const std::string folder = WithoutSlash(root);
  // Success means this run made the folder now. EEXIST means an earlier run made it, or someone
  // else did.
  if (::mkdir(folder.c_str(), 0700) == 0) {
    if (!PutMark(folder)) {
      error = "cannot prepare " + root + " for the virtual mouse's settings: " +
              std::strerror(errno);
      ::rmdir(folder.c_str());
      return nullptr;
    }
  } else if (errno != EEXIST) {
    error = "cannot make " + root + " for the virtual mouse's settings: " + std::strerror(errno);
    return nullptr;
  } else if (!IsOurs(folder)) {
    error = folder +
            " already exists and was not made by a run on the virtual mouse; move it away or "
            "choose another --sim-state file";
    return nullptr;
  }
  return std::unique_ptr<SimulationFolders>(new SimulationFolders(root, false));
}

// Only the temporary folder is removed. The error_code overload keeps the destructor from
// throwing.
SimulationFolders::~SimulationFolders() {
  if (!temporary_) return;
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void SimulationFolders::ApplyTo(Environment& env) const {
  env.Set("XDG_DATA_HOME", root_ + "data");
  env.Set("XDG_CONFIG_HOME", root_ + "config");
}

}  // namespace qv
