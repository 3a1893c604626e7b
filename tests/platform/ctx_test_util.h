#pragma once
// Helpers for the context, language and catalogue tests: a temporary folder removed at the end
// of the test, whole-file reads and writes, and the fixture folder.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>

namespace qv::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvctx.XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    path_ += '/';
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Ends in '/'.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

inline void CreateFolder(const std::string& path) { std::filesystem::create_directories(path); }

inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// tests/data/ctx/ (QV_TEST_DATA), ending in '/'.
inline std::string FixtureFolder() {
  const char* data = std::getenv("QV_TEST_DATA");
  std::string folder = data ? data : QV_SOURCE_TESTS_DATA;
  return folder + "/ctx/";
}

}  // namespace qv::test
