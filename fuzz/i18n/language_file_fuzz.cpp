// Language files and number texts from arbitrary bytes: decoding must give valid UTF-8, the
// parse must finish, and every looked-up text must respect the 259-character cut.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "i18n/profile_file.h"
#include "platform/number_text.h"

namespace {

// Counts bytes that are not continuation bytes (10xxxxxx). For example, "é" is encoded as C3 A9
// and counts as 1.
std::size_t CodePoints(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Checked here independently of the decoder under test.
bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the sequence length. Stray continuation bytes, C0, C1 and F5 or above
    // map to 0 and are rejected.
    std::size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                    : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // The mask keeps the lead byte's payload bits. For a length of 2 it is 0xFF >> 3 = 0x1F.
    std::uint32_t cp = len == 1 ? b : b & (0xFFu >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    const std::uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : len == 4 ? 0x10000 : 0;
    // Rejects overlong encodings, code points above 0x10FFFF and UTF-16 surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = qv::DecodeTextFile(bytes);
  if (!ValidUtf8(text)) std::abort();
  const qv::ProfileFile file = qv::ProfileFile::Parse(text);
  // The keys include "0" and an empty key. Every cut result must stay within 259 code points and
  // remain valid UTF-8.
  for (const char* key : {"1", "17", "580", "0", ""}) {
    const std::string value = qv::CutToCodePoints(file.Get("LAN", key), 259);
    if (CodePoints(value) > 259 || !ValidUtf8(value)) std::abort();
  }
  (void)qv::ParseDecimalInt32(bytes);
  (void)qv::ParseHexInt32(bytes);
  return 0;
}
