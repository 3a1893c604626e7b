#pragma once
// Zip files for the tests, written with minizip: any entry name, a symbolic-link entry, a
// highly compressible "bomb", and a way to spoil a stored entry's bytes so its CRC fails.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct ZipEntry {
  std::string name;
  std::string data;
  bool symlink = false;         // made on Unix with the link file type; data is the target
  bool stored = false;          // no compression (so the bytes can be spoiled in place)
  std::uint32_t unix_mode = 0;  // 0: 0100644 for a file, 0040755 for a folder
};

bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries);
// Flips one byte of the first occurrence of `marker` in the file.
bool SpoilBytes(const std::string& path, const std::string& marker);

}  // namespace qv::test
