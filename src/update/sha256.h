#pragma once
// SHA-256 of a file, to check a downloaded package against the digest its server publishes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::update {

// Lower-case hexadecimal digest.
std::string Sha256Hex(std::span<const std::uint8_t> data);
std::optional<std::string> Sha256OfFile(const std::string& path);

}  // namespace qv::update
