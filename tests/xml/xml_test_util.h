/*
 * Gives each test its own folder under the system temporary directory, made unique by mkdtemp,
 * with helpers that build paths inside it and write or read whole files as raw bytes. Destruction
 * deletes the folder and everything in it, and copying is disabled so only one object does that.
 */
#pragma once
// Per-test temporary folder for file round trips.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace qv::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_xml_XXXXXX").string();
    // On failure path_ stays empty, so File returns the bare name and the destructor deletes
    // nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(std::string_view name) const { return (path_ / name).string(); }

  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string p = File(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  static std::string Read(const std::string& p) {
    std::string bytes;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
      char buf[4096];
      std::size_t got = 0;
      while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
      std::fclose(f);
    }
    return bytes;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace qv::test
