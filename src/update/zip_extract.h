#pragma once
// Unpacks an update package (zip) into a fresh folder, trusting nothing in it: every entry
// name must be a plain relative path (no "..", no absolute path, no backslash, no drive
// letter, no NUL or control character), symbolic links and other special entries are
// refused, the number of entries and the unpacked size are capped, and every entry is read to
// its end so its CRC is checked. Files are created 0600, folders 0700, never over anything
// that exists. One bad entry fails the whole package.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::update {

struct ExtractLimits {
  std::size_t max_entries = 64;
  std::uint64_t max_total_bytes = 64ull << 20;
  std::uint64_t max_entry_bytes = 32ull << 20;
};

struct ExtractResult {
  bool ok = false;
  std::vector<std::string> files;  // relative names of the files written, in archive order
  std::string error;               // one line, when not ok
};

// Whether a stored entry name is safe to create under the destination.
bool IsSafeEntryName(std::string_view name);

// `destination` must be an empty folder that exists (see MakeRunFolder).
ExtractResult ExtractZip(const std::string& archive, const std::string& destination,
                         const ExtractLimits& limits = {});

// A new folder (0700) for one run under `parent` (created when missing), named with the
// prefix and a random tail; empty on failure.
std::string MakeRunFolder(const std::string& parent, const std::string& prefix);
// Deletes a folder that MakeRunFolder made, with what is inside; never follows a link.
bool RemoveRunFolder(const std::string& folder);

}  // namespace qv::update
