/*
 * Unpacks a zip package into an existing folder with the minizip unz* reader, checking each
 * entry's name, type and sizes before anything is written, and makes and deletes the per-run
 * folders that hold the result. ExtractZip walks the archive's directory once, in order. It
 * creates every folder and file relative to a descriptor opened on the destination, so each path
 * is resolved under that folder. The first refused or failing entry ends the run with a one-line
 * error, and the files written before it stay on disk. MakeRunFolder supplies the fresh empty
 * destination that ExtractZip expects.
 */
#include "update/zip_extract.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/folders.h"

namespace qv::update {
namespace {

// Deleter for the unique_ptr that holds the archive handle, so every early return from ExtractZip
// closes the archive.
struct UnzCloser {
  void operator()(void* z) const { unzClose(static_cast<unzFile>(z)); }
};

// Owns one descriptor and closes it when it goes out of scope; -1 means there is nothing to close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Unix file type bits, in octal as in stat.h, compared against the high 16 bits of an entry's
// external attributes.
constexpr std::uint32_t kUnixFileTypeMask = 0170000;
constexpr std::uint32_t kUnixRegular = 0100000;
constexpr std::uint32_t kUnixDirectory = 0040000;

}  // namespace

// Judges the name as text only, part by part. "a/b.txt" passes, while "a//b", "./x" and "a/../b"
// fail on an empty, "." or ".." part.
bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (name.front() == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  std::string_view rest = name;
  // Only one trailing slash is dropped, so "dir//" still ends in an empty part and is refused.
  if (rest.back() == '/') rest.remove_suffix(1);  // a folder entry
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

ExtractResult ExtractZip(const std::string& archive, const std::string& destination,
                         const ExtractLimits& limits) {
  ExtractResult result;
  auto fail = [&](std::string why) {
    result.ok = false;
    result.error = std::move(why);
    return result;
  };
  std::unique_ptr<void, UnzCloser> zip(unzOpen64(archive.c_str()));
  if (!zip) return fail("not a zip archive: " + archive);
  unzFile z = static_cast<unzFile>(zip.get());
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(z, &global) != UNZ_OK)
    return fail("the archive's directory cannot be read");
  if (global.number_entry == 0) return fail("the archive is empty");
  if (global.number_entry > limits.max_entries)
    return fail("the archive has " + std::to_string(global.number_entry) + " entries (at most " +
                std::to_string(limits.max_entries) + ")");

  // O_NOFOLLOW refuses a destination that is itself a symbolic link; every later mkdirat, fstatat
  // and openat resolves relative to this descriptor.
  const int dir_fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return fail("cannot open " + destination + ": " + std::strerror(errno));
  Fd dir{dir_fd};

  std::uint64_t total = 0;
  std::array<char, 16384> buffer{};
  int rc = unzGoToFirstFile(z);
  for (std::uint64_t i = 0; i < global.number_entry; ++i) {
    // rc comes from unzGoToFirstFile or from the previous entry's unzGoToNextFile.
    if (rc != UNZ_OK) return fail("the archive's directory is damaged");
    unz_file_info64 info{};
    std::array<char, 512> name_buf{};
    if (unzGetCurrentFileInfo64(z, &info, name_buf.data(), name_buf.size() - 1, nullptr, 0, nullptr,
                                0) != UNZ_OK)
      return fail("an entry of the archive cannot be read");
    // A name that fills the 511 usable bytes may have been cut off, so that length is refused as
    // well as longer ones.
    if (info.size_filename >= name_buf.size() - 1) return fail("an entry name is too long");
    const std::string name(name_buf.data(), info.size_filename);
    // An embedded NUL would make the C string passed to openat shorter than the name that was
    // checked.
    if (name.find('\0') != std::string::npos || !IsSafeEntryName(name))
      return fail("refused entry name: " + name);
    // Made on a Unix system (version made by, high byte 3): the file type sits in the
    // high word of the external attributes; only plain files and folders may come in.
    const bool unix_made = ((info.version >> 8) & 0xFF) == 3;
    const std::uint32_t unix_mode = static_cast<std::uint32_t>(info.external_fa >> 16);
    const bool is_dir = name.back() == '/';
    if (unix_made) {
      // Some tools leave the type bits out (permissions only); those are plain entries.
      const std::uint32_t type = unix_mode & kUnixFileTypeMask;
      // For example, mode 0120777 (a link) is refused, 0100644 on "a.txt" passes, and 0040755 on
      // "a.txt" is refused because the entry is not a folder.
      if (type != 0 && type != (is_dir ? kUnixDirectory : kUnixRegular))
        return fail("refused special entry: " + name);
    }
    // This only checks the size the directory claims; the bytes actually unpacked are counted in
    // the read loop below.
    if (info.uncompressed_size > limits.max_entry_bytes) return fail("entry too large: " + name);

    // Parent folders, one level at a time, never through a link.
    const std::string path = destination + "/" + (is_dir ? name.substr(0, name.size() - 1) : name);
    {
      std::size_t pos = 0;
      const std::string rel = is_dir ? name.substr(0, name.size() - 1) : name;
      // For "a/b/c.txt" this makes and checks "a" and then "a/b". EEXIST is accepted because an
      // earlier entry may already have made the folder, and fstatat without following links then
      // confirms it is a real folder.
      while ((pos = rel.find('/', pos)) != std::string::npos) {
        const std::string sub = rel.substr(0, pos);
        if (::mkdirat(dir.fd, sub.c_str(), 0700) != 0 && errno != EEXIST)
          return fail("cannot create folder " + sub);
        struct stat st {};
        if (::fstatat(dir.fd, sub.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
          return fail("refused entry path: " + name);
        ++pos;
      }
      // A folder entry has no data, so after creating it the loop moves straight on to the next
      // entry.
      if (is_dir) {
        if (::mkdirat(dir.fd, rel.c_str(), 0700) != 0 && errno != EEXIST)
          return fail("cannot create folder " + rel);
        struct stat st {};
        if (::fstatat(dir.fd, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
          return fail("refused entry path: " + name);
        rc = unzGoToNextFile(z);
        continue;
      }
    }
    (void)path;

    if (unzOpenCurrentFile(z) != UNZ_OK) return fail("cannot read entry " + name);
    // O_EXCL makes a duplicate entry name, or anything already at the path, fail instead of being
    // overwritten.
    Fd out{
        ::openat(dir.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) {
      unzCloseCurrentFile(z);
      return fail("cannot create " + name + ": " + std::strerror(errno));
    }
    std::uint64_t written = 0;
    while (true) {
      const int n = unzReadCurrentFile(z, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (n < 0) {
        unzCloseCurrentFile(z);
        return fail("entry " + name + " is damaged");
      }
      if (n == 0) break;
      written += static_cast<std::uint64_t>(n);
      total += static_cast<std::uint64_t>(n);
      // The sizes in the directory may lie; count what really comes out.
      if (written > limits.max_entry_bytes || written > info.uncompressed_size) {
        unzCloseCurrentFile(z);
        return fail("entry " + name + " unpacks to more than it says");
      }
      if (total > limits.max_total_bytes) {
        unzCloseCurrentFile(z);
        return fail("the archive unpacks to more than " + std::to_string(limits.max_total_bytes) +
                    " bytes");
      }
      std::size_t done = 0;
      // write may take only part of the chunk, so the loop keeps writing until all n bytes are
      // out, retrying on EINTR.
      while (done < static_cast<std::size_t>(n)) {
        const ssize_t w = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(n) - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          unzCloseCurrentFile(z);
          return fail("cannot write " + name);
        }
        done += static_cast<std::size_t>(w);
      }
    }
    // Reports a CRC mismatch only now, after the last byte.
    if (unzCloseCurrentFile(z) != UNZ_OK) return fail("entry " + name + " fails its checksum");
    // The opposite of the overrun check: this catches data that ends before the size in the
    // directory.
    if (written != info.uncompressed_size)
      return fail("entry " + name + " is shorter than it says");
    // fd is cleared before close so the Fd destructor does not close it a second time, and an
    // error from close is still reported.
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) return fail("cannot write " + name);
    result.files.push_back(name);
    rc = unzGoToNextFile(z);
  }
  result.ok = true;
  return result;
}

// mkdtemp replaces the six X characters and creates the folder with mode 0700; it writes the name
// into templ in place.
std::string MakeRunFolder(const std::string& parent, const std::string& prefix) {
  if (!CreateFolderTree(parent)) return {};
  std::string templ = parent + "/" + prefix + "XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return {};
  return templ;
}

bool RemoveRunFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  // symlink_status does not follow a link, so a link at folder is not a directory and the function
  // returns false before deleting anything.
  const auto status = std::filesystem::symlink_status(folder, ec);
  if (ec || !std::filesystem::is_directory(status)) return false;
  // remove_all does not follow links inside the tree.
  std::filesystem::remove_all(folder, ec);
  return !ec;
}

}  // namespace qv::update
