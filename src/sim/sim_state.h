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

// Writes a temporary file beside `path` and renames it over `path`, so a reader sees the
// old file or the new one, never a part.
bool WriteFileAtomically(const std::string& path, std::string_view text);
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace qv::sim
