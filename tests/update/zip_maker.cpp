/*
 * Builds zip archives with minizip for the extraction tests and can damage one in place. MakeZip
 * puts each entry's Unix mode in the high 16 bits of external_fa and marks the entry as made on
 * Unix, so extractors honour the file type. SpoilBytes changes one byte at the first match of a
 * marker.
 */
#include "update/zip_maker.h"

#include <zip.h>

#include <fstream>
#include <iterator>

namespace qv::test {

bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (z == nullptr) return false;
  bool ok = true;
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    // An explicit mode wins. Otherwise a link gets 0120777, a name ending in '/' gets 0040755, and
    // anything else gets 0100644.
    if (e.unix_mode != 0) {
      info.external_fa = static_cast<uLong>(e.unix_mode) << 16;
    } else if (e.symlink) {
      info.external_fa = 0120777ul << 16;
    } else if (!e.name.empty() && e.name.back() == '/') {
      info.external_fa = 0040755ul << 16;
    } else {
      info.external_fa = 0100644ul << 16;
    }
    // Version made by: Unix (3), so the file type in the attributes counts.
    const int rc =
        zipOpenNewFileInZip4_64(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : 6, 0, -MAX_WBITS,
                                DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0);
    // A failed entry open stops the loop, but the archive is still closed below, so a partial file
    // remains while false is returned.
    if (rc != ZIP_OK) {
      ok = false;
      break;
    }
    // Entries with empty data, such as folders, skip the write.
    if (!e.data.empty() &&
        zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK)
      ok = false;
    zipCloseFileInZip(z);
  }
  zipClose(z, nullptr);
  return ok;
}

bool SpoilBytes(const std::string& path, const std::string& marker) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto at = bytes.find(marker);
  if (at == std::string::npos) return false;
  // XOR 0x20 flips one bit, e.g. 'P' becomes 'p', so the stored data no longer matches its CRC.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace qv::test
