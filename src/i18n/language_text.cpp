#include "i18n/language_text.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>

#include "i18n/profile_file.h"
#include "platform/app_context.h"

namespace qv {
namespace {

struct FileStamp {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileStamp& o) const {
    return path == o.path && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// The last language file read. A language pass looks up a few hundred ids from the same file;
// reading it once instead of per id keeps that instant.
struct Cache {
  std::mutex mutex;
  FileStamp stamp;
  std::shared_ptr<const ProfileFile> file;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

std::shared_ptr<const ProfileFile> LoadCached(const std::string& path) {
  FileStamp stamp;
  stamp.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  Cache& cache = TheCache();
  {
    std::lock_guard lock(cache.mutex);
    if (cache.file && cache.stamp == stamp) return cache.file;
  }
  auto file = std::make_shared<ProfileFile>();
  if (!file->Load(path)) return nullptr;
  // The stamp was taken before reading, so a write during the read makes the next lookup
  // read again rather than keep a stale copy.
  std::lock_guard lock(cache.mutex);
  cache.stamp = stamp;
  cache.file = file;
  return file;
}

}  // namespace

std::string LanguageFilePath(const std::string& program_folder, std::int32_t language_id) {
  std::string path = program_folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "language/" + std::to_string(language_id) + ".lan";
}

std::string LookupTextInFile(const std::string& path, int id) {
  auto file = LoadCached(path);
  if (!file) return {};
  return CutToCodePoints(file->Get("LAN", std::to_string(id)), kMaxTextLength);
}

std::string LookupText(int id, const std::string& program_folder, std::int32_t language_id) {
  return LookupTextInFile(LanguageFilePath(program_folder, language_id), id);
}

std::string LookupText(int id) {
  const AppContext& context = AppContext::Get();
  return LookupText(id, context.program_folder(), context.current_language());
}

}  // namespace qv
