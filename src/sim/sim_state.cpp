#include "sim/sim_state.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace qv::sim {
namespace {

constexpr std::string_view kHeader = "quorvex-sim-state 1";

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned v = 0;
    const char* first = text.data() + 2 * i;
    const auto [end, ec] = std::from_chars(first, first + 2, v, 16);
    if (ec != std::errc{} || end != first + 2) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(v);
  }
  return out;
}

// Whitespace-separated words of one line.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

template <typename T>
bool Number(std::string_view word, T& out, long long low, long long high) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc{} || end != word.data() + word.size() || v < low || v > high) return false;
  out = static_cast<T>(v);
  return true;
}

// Reads the numbers after the keyword into `out`, each within [low, high].
template <typename T>
bool Numbers(const std::vector<std::string_view>& w, std::span<T> out, long long low,
             long long high) {
  if (w.size() != out.size() + 1) return false;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!Number(w[i + 1], out[i], low, high)) return false;
  return true;
}

// Which fields a model section has given; each must come exactly once.
enum Field : unsigned {
  kVersions = 1, kBattery = 2, kRate = 4, kDpi = 8, kDpiColours = 16, kLight = 32,
  kSensor = 64, kPower = 128, kKeys = 256, kAll = 511,
};

bool ParseField(const std::vector<std::string_view>& w, SavedMouse& m, unsigned& seen) {
  const std::string_view key = w[0];
  MouseMemory& mem = m.memory;
  unsigned field = 0;
  bool ok = false;
  if (key == "versions") {
    std::uint16_t v[2]{};
    field = kVersions;
    ok = Numbers<std::uint16_t>(w, v, 0, 0xFFFF);
    m.firmware_version = v[0];
    m.receiver_version = v[1];
  } else if (key == "battery") {
    std::uint8_t v[2]{};
    field = kBattery;
    ok = Numbers<std::uint8_t>(w, v, 0, 0xFF);
    m.battery_level = v[0];
    m.battery_state = v[1];
  } else if (key == "rate") {
    field = kRate;
    ok = Numbers<std::uint8_t>(w, std::span(&mem.report_rate, 1), 0, 0xFF);
  } else if (key == "dpi") {
    std::uint16_t v[2 + protocol::kDpiStageCount]{};
    field = kDpi;
    ok = Numbers<std::uint16_t>(w, v, 0, 0xFFFF) && v[0] <= 0x0F && v[1] <= 0x0F;
    mem.dpi.count = static_cast<std::uint8_t>(v[0]);
    mem.dpi.index = static_cast<std::uint8_t>(v[1]);
    std::copy(v + 2, v + 2 + protocol::kDpiStageCount, mem.dpi.codes.begin());
  } else if (key == "dpi_colours") {
    field = kDpiColours;
    ok = Numbers<std::uint32_t>(w, mem.dpi_colours.colours, 0, 0xFFFFFF);
  } else if (key == "light") {
    std::uint32_t v[3 + protocol::kLightColourCount]{};
    field = kLight;
    ok = Numbers<std::uint32_t>(w, v, 0, 0xFFFFFF) && v[0] <= 0xFF && v[1] <= 0x0F && v[2] <= 0x0F;
    mem.light.mode = static_cast<std::uint8_t>(v[0]);
    mem.light.brightness = static_cast<std::uint8_t>(v[1]);
    mem.light.speed = static_cast<std::uint8_t>(v[2]);
    std::copy(v + 3, v + 3 + protocol::kLightColourCount, mem.light.colours.begin());
  } else if (key == "sensor") {
    std::uint8_t v[2]{};
    field = kSensor;
    ok = Numbers<std::uint8_t>(w, v, 0, 0xFF);
    mem.sensor.liftoff_height = v[0];
    mem.sensor.sensor_flag = v[1];
  } else if (key == "power") {
    std::uint8_t v[4]{};
    field = kPower;
    ok = Numbers<std::uint8_t>(w, v, 0, 0xFF);
    mem.power = {v[0], v[1], v[2], v[3]};
  } else if (key == "keys") {
    field = kKeys;
    if (w.size() == 2) {
      const auto bytes = FromHex(w[1]);
      ok = bytes && bytes->size() == 3 * protocol::kKeyTableEntries;
      for (std::size_t k = 0; ok && k < protocol::kKeyTableEntries; ++k)
        std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(3 * k), 3, mem.keys[k].begin());
    }
  } else if (key == "macro") {
    std::uint8_t code = 0;
    if (w.size() != 3 || !Number(w[1], code, 0, 0xFF) || mem.macros.count(code) != 0) return false;
    auto block = FromHex(w[2]);
    if (!block || block->empty() || (*block)[0] != code) return false;
    mem.macros[code] = std::move(*block);
    return true;
  }
  if (!ok || (seen & field) != 0) return false;
  seen |= field;
  return true;
}

}  // namespace

std::string FormatState(std::span<const SavedMouse> mice) {
  std::ostringstream out;
  out << kHeader << '\n';
  for (const SavedMouse& m : mice) {
    const MouseMemory& mem = m.memory;
    out << "model " << m.device_type << '\n';
    out << "versions " << m.firmware_version << ' ' << m.receiver_version << '\n';
    out << "battery " << unsigned{m.battery_level} << ' ' << unsigned{m.battery_state} << '\n';
    out << "rate " << unsigned{mem.report_rate} << '\n';
    out << "dpi " << unsigned{mem.dpi.count} << ' ' << unsigned{mem.dpi.index};
    for (std::uint16_t c : mem.dpi.codes) out << ' ' << c;
    out << "\ndpi_colours";
    for (std::uint32_t c : mem.dpi_colours.colours) out << ' ' << c;
    out << "\nlight " << unsigned{mem.light.mode} << ' ' << unsigned{mem.light.brightness} << ' '
        << unsigned{mem.light.speed};
    for (std::uint32_t c : mem.light.colours) out << ' ' << c;
    out << "\nsensor " << unsigned{mem.sensor.liftoff_height} << ' '
        << unsigned{mem.sensor.sensor_flag} << '\n';
    out << "power " << unsigned{mem.power.sleep_light} << ' ' << unsigned{mem.power.move_wakeup}
        << ' ' << unsigned{mem.power.move_closelight} << ' '
        << unsigned{mem.power.button_respondtime} << '\n';
    std::vector<std::uint8_t> keys;
    for (const protocol::KeyEntry& e : mem.keys) keys.insert(keys.end(), e.begin(), e.end());
    out << "keys " << Hex(keys) << '\n';
    for (const auto& [code, block] : mem.macros)
      out << "macro " << unsigned{code} << ' ' << Hex(block) << '\n';
  }
  out << "end\n";
  return out.str();
}

std::optional<std::vector<SavedMouse>> ParseState(std::string_view text) {
  std::vector<SavedMouse> mice;
  unsigned seen = kAll;  // no section open yet
  bool header = false;
  bool ended = false;
  const auto section_done = [&] { return mice.empty() || seen == kAll; };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    const auto w = Words(line);
    if (w.empty()) continue;
    if (ended) return std::nullopt;  // nothing may follow the end
    if (!header) {
      if (w.size() != 2 || w[0] != "quorvex-sim-state" || w[1] != "1") return std::nullopt;
      header = true;
    } else if (w[0] == "end" && w.size() == 1) {
      if (!section_done()) return std::nullopt;
      ended = true;
    } else if (w[0] == "model") {
      if (!section_done()) return std::nullopt;
      SavedMouse m;
      if (w.size() != 2 || !Number(w[1], m.device_type, INT32_MIN, INT32_MAX)) return std::nullopt;
      for (const SavedMouse& other : mice)
        if (other.device_type == m.device_type) return std::nullopt;
      mice.push_back(std::move(m));
      seen = 0;
    } else {
      if (mice.empty() || !ParseField(w, mice.back(), seen)) return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;
  for (const SavedMouse& m : mice)
    if (!IsPlausible(m.memory)) return std::nullopt;
  return mice;
}

bool WriteFileAtomically(const std::string& path, std::string_view text) {
  namespace fs = std::filesystem;
  std::random_device random;
  const fs::path target(path);
  fs::path temp = target;
  temp += ".tmp" + std::to_string(random());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return false;
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // A state file is a few kilobytes; anything far larger is not one.
  constexpr std::uintmax_t kLimit = 1 << 20;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kLimit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.gcount() != static_cast<std::streamsize>(text.size())) return std::nullopt;
  return text;
}

}  // namespace qv::sim
