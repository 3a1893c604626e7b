// Feeds arbitrary bytes to the package unpacker as a zip file: whatever it makes of them,
// everything it leaves lies inside the destination folder, is a plain file or folder, stays
// under the size cap, and a failed package is reported with a reason.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "update/zip_extract.h"

namespace fs = std::filesystem;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const fs::path& Root() {
  static const fs::path root =
      fs::temp_directory_path() / ("qv-zip-fuzz-" + std::to_string(::getpid()));
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::update;
  std::error_code ec;
  fs::remove_all(Root(), ec);
  fs::create_directories(Root() / "out");
  const fs::path archive = Root() / "in.zip";
  {
    std::ofstream out(archive, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ExtractLimits limits;
  limits.max_total_bytes = 1 << 20;
  limits.max_entry_bytes = 1 << 20;
  limits.max_entries = 16;
  const ExtractResult r = ExtractZip(archive.string(), (Root() / "out").string(), limits);
  Check(r.ok || !r.error.empty());
  std::uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(Root() / "out")) {
    const auto st = fs::symlink_status(e.path());
    Check(fs::is_regular_file(st) || fs::is_directory(st));
    if (fs::is_regular_file(st)) total += fs::file_size(e.path());
  }
  Check(total <= limits.max_total_bytes);
  // Nothing beside the destination but the archive itself.
  std::size_t beside = 0;
  for (const auto& e : fs::directory_iterator(Root())) {
    (void)e;
    ++beside;
  }
  Check(beside == 2);
  for (const std::string& name : r.files) Check(IsSafeEntryName(name));
  fs::remove_all(Root(), ec);
  return 0;
}
