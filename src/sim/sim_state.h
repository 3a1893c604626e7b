#pragma once
// The virtual mouse's memory between runs: one text file with a section per model.
//
//   quorvex-sim-state 1
//   model 120
//   versions 261 258          firmware and receiver release numbers
//   battery 80 0              level and state
//   rate 1
//   dpi 4 1 8 16 32 64 128 240    count, current stage, six device codes
//   dpi_colours 255 16711680 65280 65535 16711935 16776960
//   light 4 4 2 255 65280 16711680 16776960 65535 16711935 16777215
//   sensor 1 4                lift-off, option bits
//   power 6 1 1 8
//   keys 100100100200...      63 bytes, hexadecimal
//   macro 3 0330010004...     one line per stored macro: key code, block in hexadecimal
//   end
//
// A file is taken whole or not at all: any line that does not read, a missing field or a
// missing "end" (a cut-off file) rejects it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/mouse_memory.h"

namespace qv::sim {

struct SavedMouse {
  std::int32_t device_type = 0;
  std::uint16_t firmware_version = 0;
  std::uint16_t receiver_version = 0;
  std::uint8_t battery_level = 0;
  std::uint8_t battery_state = 0;
  MouseMemory memory;
  bool operator==(const SavedMouse&) const = default;
};

std::string FormatState(std::span<const SavedMouse> mice);
std::optional<std::vector<SavedMouse>> ParseState(std::string_view text);

// What the path given for the memory holds. Only a missing file or a state file of ours
// (its first line is the header above) is ever read or replaced: anything else belongs to
// someone else, and a symbolic link is refused rather than followed.
struct StatePath {
  enum Kind { kMissing, kStateFile, kRefused };
  Kind kind = kRefused;
  // For kRefused, what is wrong, to follow the path in a sentence: "is a directory".
  std::string problem;
};
StatePath InspectStatePath(const std::string& path);
// The one line that refuses a path: "cannot keep the virtual mouse's memory in FILE: it is a
// directory".
std::string StatePathRefusal(const std::string& path, const std::string& problem);

// Replaces the file at `path` with `text`: a temporary file in the same folder, flushed to
// disk, then renamed over it, so a reader sees the old file or the new one, never a part. The
// path must still be missing or a state file that its owner may write (a read-only state file
// is left alone; one that already holds `text` needs no write). False, with the reason in
// `error`, when anything fails; nothing is left behind then.
bool WriteStateFile(const std::string& path, std::string_view text, std::string& error);

// The whole file, when it is readable and no larger than a state file can be.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace qv::sim
