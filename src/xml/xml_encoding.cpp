/*
 * Converts between a file's raw bytes and the document's UTF-8 text. DecodeFileBytes chooses the
 * source encoding in a fixed order: first a byte-order mark, then unmarked 16- or 32-bit text
 * recognised by its first ASCII character, then the name from an XML declaration or an HTML meta
 * charset. It then hands the bytes to DecodeWide, to DecodeUtf8 or to iconv through ConvertToUtf8.
 * EncodeText goes the other way, choosing a plain copy, EncodeWide or iconv from the folded name.
 * Each decision and each count of replaced or dropped units goes to the caller's ResultLog, and
 * every decoding path ends in valid UTF-8.
 */
#include "xml/xml_encoding.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "xml/xml_text.h"

namespace qv::xml {

namespace {

// Owns one iconv conversion descriptor.
class Iconv {
 public:
  // iconv_open takes the target encoding first, so Iconv("UTF-8", name) decodes from name and
  // Iconv(name, "UTF-8") encodes into it.
  Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  // Only a descriptor that opened is closed; after a failed open cd_ holds iconv's error value,
  // which ok() reports.
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }  // NOLINT: iconv's error value
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Which fixed-width Unicode form the bytes are in; kNone sends them to the UTF-8 or iconv paths
// instead.
enum class Wide { kNone, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

// kNone maps to "UTF-8", so a name can be logged and reported as the encoding in every case.
const char* WideName(Wide w) {
  switch (w) {
    case Wide::kUtf16Le: return "UTF-16LE";
    case Wide::kUtf16Be: return "UTF-16BE";
    case Wide::kUtf32Le: return "UTF-32LE";
    case Wide::kUtf32Be: return "UTF-32BE";
    case Wide::kNone: break;
  }
  return "UTF-8";
}

// The 16- and 32-bit encodings a declaration may name. Written without a byte-order mark,
// little-endian unless the name says otherwise.
Wide WideFromName(const std::string& folded) {
  if (StartsWith(folded, "utf-32") || StartsWith(folded, "utf32") || StartsWith(folded, "ucs-4")) {
    // A "be" anywhere in the folded name selects big-endian. For example, "utf-32be" gives
    // kUtf32Be, while "utf-32" or "utf-32le" gives kUtf32Le.
    return (folded.find("be") != std::string::npos) ? Wide::kUtf32Be : Wide::kUtf32Le;
  }
  if (StartsWith(folded, "utf-16") || StartsWith(folded, "utf16") || StartsWith(folded, "ucs-2") ||
      StartsWith(folded, "unicode")) {
    if (folded == "unicodefffe" || folded.find("be") != std::string::npos) return Wide::kUtf16Be;
    // This name begins with "unicode" but denotes UTF-8, so it must not fall through to kUtf16Le.
    if (StartsWith(folded, "unicode-1-1-utf-8")) return Wide::kNone;
    return Wide::kUtf16Le;
  }
  return Wide::kNone;
}

// An empty name counts as UTF-8, which is the default when nothing is declared.
bool IsUtf8Name(const std::string& folded) { return folded.empty() || folded == "utf-8" || folded == "utf8"; }

// Names that iconv would otherwise carry into its module search; only plain charset names
// are handed to it.
bool IsPlainCharsetName(const std::string& folded) {
  // Only lower-case letters pass, so callers must hand in names already folded by
  // FoldEncodingName.
  if (folded.empty() || folded.size() > 40) return false;
  for (char c : folded) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                    c == ':' || c == '+' || c == '(' || c == ')';
    if (!ok) return false;
  }
  return true;
}

// Assembles one code unit of width bytes. For little-endian input the bytes are read from last to
// first, so the LE bytes 3D D8 give 0xD83D.
std::uint32_t ReadUnit(std::string_view b, std::size_t pos, std::size_t width, bool big_endian) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < width; ++k) {
    const std::size_t idx = big_endian ? pos + k : pos + width - 1 - k;
    v = (v << 8) | static_cast<unsigned char>(b[idx]);
  }
  return v;
}

// Decodes fixed-width units to UTF-8. Zero units are dropped, and anything that is not a Unicode
// scalar value becomes U+FFFD; both counts are logged.
std::string DecodeWide(std::string_view bytes, Wide w, ResultLog& log) {
  const bool big = (w == Wide::kUtf16Be || w == Wide::kUtf32Be);
  const std::size_t width = (w == Wide::kUtf32Le || w == Wide::kUtf32Be) ? 4 : 2;
  if (big) log.Add("endian_swap");
  std::string out;
  // The reservation is only an estimate: one byte per unit plus room for multibyte characters.
  out.reserve(bytes.size() / width + bytes.size() / 4);
  std::size_t nulls = 0;
  std::size_t bad = 0;
  const std::size_t units = bytes.size() / width;
  for (std::size_t u = 0; u < units; ++u) {
    std::uint32_t cp = ReadUnit(bytes, u * width, width, big);
    // Zero units are removed rather than kept, so the decoded text never holds U+0000.
    if (cp == 0) {
      ++nulls;
      continue;
    }
    // A high surrogate followed by a low one is joined and the low unit is skipped. For example,
    // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (width == 2 && cp >= 0xD800 && cp <= 0xDBFF && u + 1 < units) {
      const std::uint32_t lo = ReadUnit(bytes, (u + 1) * width, width, big);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        ++u;
      }
    }
    // Lone surrogates, and 32-bit values past U+10FFFF, become U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      cp = 0xFFFD;
      ++bad;
    }
    AppendUtf8(out, cp);
  }
  // Trailing bytes that do not fill a whole unit are not decoded, but they count as one invalid
  // unit.
  if (bytes.size() % width != 0) ++bad;
  if (nulls > 0) log.Add("nulls_removed", {{"count", std::to_string(nulls)}});
  if (bad > 0) log.Add("invalid_units", {{"count", std::to_string(bad)}});
  return out;
}

// Converts bytes in an iconv-known encoding to UTF-8; false when iconv does not know it.
bool ConvertToUtf8(std::string_view bytes, const std::string& encoding, std::string& out, ResultLog& log) {
  Iconv cd("UTF-8", encoding);
  if (!cd.ok()) return false;
  out.clear();
  // Output is collected in chunks of this buffer; E2BIG only means the buffer filled, and the loop
  // handles it by calling iconv again.
  std::string buf(bytes.size() * 2 + 64, '\0');
  char* in = const_cast<char*>(bytes.data());  // iconv's interface is not const-correct
  std::size_t in_left = bytes.size();
  std::size_t replaced = 0;
  while (in_left > 0) {
    char* dst = buf.data();
    std::size_t dst_left = buf.size();
    const std::size_t rc = iconv(cd.get(), &in, &in_left, &dst, &dst_left);
    // errno is saved right after iconv, before the append below could change it.
    const int err = errno;
    // Whatever iconv wrote before stopping is kept, on errors as well as on success.
    out.append(buf.data(), buf.size() - dst_left);
    // A result other than (size_t)-1 means all remaining input was converted.
    if (rc != static_cast<std::size_t>(-1)) break;
    if (err == E2BIG) continue;
    // An invalid or incomplete sequence: mark it and go on with the next byte.
    AppendUtf8(out, 0xFFFD);
    ++replaced;
    // The loop skips exactly one byte and resets the conversion state, so iconv resumes at the
    // next byte. A bad sequence several bytes long can therefore yield several U+FFFD.
    ++in;
    --in_left;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  if (replaced > 0) log.Add("invalid_sequences", {{"count", std::to_string(replaced)}});
  // Whatever iconv produced, the document text must be valid UTF-8.
  if (!IsValidUtf8(out)) {
    std::string fixed;
    RepairUtf8(out, fixed);
    out.swap(fixed);
  }
  return true;
}

// Used for UTF-8 and for every fallback: ill-formed bytes become U+FFFD and their count is logged.
std::string DecodeUtf8(std::string_view bytes, ResultLog& log) {
  std::string out;
  const std::size_t replaced = RepairUtf8(bytes, out);
  if (replaced > 0) log.Add("invalid_sequences", {{"count", std::to_string(replaced)}});
  return out;
}

// Writes UTF-8 text as UTF-16 or UTF-32 units with no byte-order mark. The text is expected to be
// valid UTF-8, as the document text is.
void EncodeWide(std::string_view text, Wide w, std::string& out) {
  const bool big = (w == Wide::kUtf16Be || w == Wide::kUtf32Be);
  const bool wide32 = (w == Wide::kUtf32Le || w == Wide::kUtf32Be);
  out.clear();
  out.reserve(text.size() * (wide32 ? 4 : 2));
  auto put = [&](std::uint32_t unit, std::size_t width) {
    for (std::size_t k = 0; k < width; ++k) {
      // Little-endian writes the low byte first, so the unit 0x00E9 in UTF-16LE becomes E9 00.
      const std::size_t shift = big ? (width - 1 - k) * 8 : k * 8;
      out.push_back(static_cast<char>((unit >> shift) & 0xFF));
    }
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = NextCodePoint(text, pos);
    if (wide32) {
      put(cp, 4);
    } else if (cp >= 0x10000) {
      const std::uint32_t v = cp - 0x10000;
      put(0xD800 + (v >> 10), 2);
      put(0xDC00 + (v & 0x3FF), 2);
    } else {
      put(cp, 2);
    }
  }
}

// Detects 16- and 32-bit text without a byte-order mark by its first character, which in
// any XML file is ASCII.
Wide DetectUnmarkedWide(std::string_view b) {
  if (b.size() < 4) return Wide::kNone;
  const auto u = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  const auto ascii = [](unsigned char c) { return c != 0 && c < 0x80; };
  // The 32-bit tests must come first, because '<' 00 00 00 also fits the UTF-16LE pattern below.
  if (ascii(u(0)) && u(1) == 0 && u(2) == 0 && u(3) == 0) return Wide::kUtf32Le;
  if (u(0) == 0 && u(1) == 0 && u(2) == 0 && ascii(u(3))) return Wide::kUtf32Be;
  if (ascii(u(0)) && u(1) == 0 && u(3) == 0) return Wide::kUtf16Le;
  if (u(0) == 0 && ascii(u(1)) && u(2) == 0) return Wide::kUtf16Be;
  return Wide::kNone;
}

// Finds a charset in HTML that has no XML declaration, looking only at meta elements after
// "<html". The prefix is lower-cased first, so names and values compare without case and the
// returned name is lower case.
std::string MetaCharset(std::string_view prefix) {
  const std::string low = Lower(prefix);
  const std::size_t html = low.find("<html");
  if (html == std::string::npos) return {};
  std::size_t pos = html;
  while ((pos = low.find("<meta", pos)) != std::string::npos) {
    const std::size_t close = low.find('>', pos);
    // Without a closing '>' the body runs to the end of the prefix, and the next search from there
    // ends the loop.
    const std::size_t stop = close == std::string::npos ? low.size() : close;
    const std::string_view body = std::string_view(low).substr(pos + 5, stop - pos - 5);
    pos = stop;
    AttributeToken t;
    if (FindAttribute(body, "charset", t) && t.value_len > 0) {
      return std::string(body.substr(t.value_pos, t.value_len));
    }
    // Handles the http-equiv form. For example, content="text/html; charset=iso-8859-1" yields
    // "iso-8859-1"; the name stops at ';' or whitespace.
    if (!FindAttribute(body, "http-equiv", t) || body.substr(t.value_pos, t.value_len) != "content-type") continue;
    if (!FindAttribute(body, "content", t)) continue;
    const std::string_view content = body.substr(t.value_pos, t.value_len);
    const std::size_t cs = content.find("charset=");
    if (cs == std::string_view::npos) continue;
    std::size_t b = cs + 8;
    std::size_t e = b;
    while (e < content.size() && content[e] != ';' && !IsXmlSpace(content[e])) ++e;
    if (e > b) return std::string(content.substr(b, e - b));
  }
  return {};
}

}  // namespace

// A declaration counts only at byte 0 and followed by whitespace. When one exists, its encoding
// attribute is the whole answer and meta elements are not consulted. The value is returned as
// written, neither folded nor decoded.
std::string DeclaredEncoding(std::string_view text) {
  const std::string_view prefix = text.substr(0, kDeclarationScanLimit);
  if (StartsWith(prefix, "<?xml") && prefix.size() > 5 && IsXmlSpace(prefix[5])) {
    const std::size_t end = prefix.find("?>");
    // The body excludes "<?xml" and "?>"; an unterminated declaration is scanned to the end of the
    // prefix.
    const std::string_view body = prefix.substr(5, end == std::string_view::npos ? std::string_view::npos : end - 5);
    AttributeToken t;
    if (FindAttribute(body, "encoding", t)) return std::string(body.substr(t.value_pos, t.value_len));
    return {};
  }
  return MetaCharset(prefix);
}

// Whitespace is removed everywhere, not just trimmed, so " UTF - 8 " folds to "utf-8". Aliases
// match only the whole folded name.
std::string FoldEncodingName(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (!IsXmlSpace(c)) folded.push_back(AsciiLower(c));
  }
  struct Alias {
    std::string_view from, to;
  };
  static constexpr std::array<Alias, 7> kAliases{{
      {"ks_c_5601-1987", "cp949"},
      {"x-mac-roman", "macintosh"},
      {"x-sjis", "shift_jis"},
      {"x-euc-jp", "euc-jp"},
      {"unicode-1-1-utf-8", "utf-8"},
      {"x-unicode20utf8", "utf-8"},
      {"x-cp1252", "windows-1252"},
  }};
  for (const Alias& a : kAliases) {
    if (folded == a.from) return std::string(a.to);
  }
  return folded;
}

std::string DecodeFileBytes(std::string_view bytes, ResultLog& log) {
  // Reads past the end give 0x100, which no mark byte equals, so a short file never matches a
  // mark.
  const auto u = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
  std::string text;
  std::string encoding;
  Wide wide = Wide::kNone;
  bool marked = true;
  // A UTF-8 mark settles the encoding, and any declaration in the text is not read.
  if (u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
    log.Add("bom", {{"encoding", "UTF-8"}});
    bytes.remove_prefix(3);
    encoding = "UTF-8";
    text = DecodeUtf8(bytes, log);
  } else if (u(0) == 0xFF && u(1) == 0xFE && u(2) == 0 && u(3) == 0) {
    wide = Wide::kUtf32Le;
    bytes.remove_prefix(4);
  } else if (u(0) == 0 && u(1) == 0 && u(2) == 0xFE && u(3) == 0xFF) {
    wide = Wide::kUtf32Be;
    bytes.remove_prefix(4);
  } else if (u(0) == 0xFF && u(1) == 0xFE) {
    wide = Wide::kUtf16Le;
    bytes.remove_prefix(2);
  } else if (u(0) == 0xFE && u(1) == 0xFF) {
    wide = Wide::kUtf16Be;
    bytes.remove_prefix(2);
  } else if ((wide = DetectUnmarkedWide(bytes)) != Wide::kNone) {
    marked = false;
    log.Add("unmarked_wide_text", {{"encoding", WideName(wide)}});
  } else {
    wide = Wide::kNone;
    const std::string declared = FoldEncodingName(DeclaredEncoding(bytes));
    // An empty name, a UTF-8 name and any 16- or 32-bit name all lead to reading the bytes as
    // UTF-8.
    if (declared.empty() || IsUtf8Name(declared) || WideFromName(declared) != Wide::kNone) {
      // A 16- or 32-bit name on text that reads as 8-bit is a wrong declaration; the bytes
      // tell the truth.
      if (!declared.empty() && !IsUtf8Name(declared)) log.Add("declaration_ignored", {{"encoding", declared}});
      // utf8_detection is logged only when nothing was declared and the bytes are already valid
      // UTF-8.
      if (declared.empty() && IsValidUtf8(bytes)) log.Add("utf8_detection");
      encoding = "UTF-8";
      text = DecodeUtf8(bytes, log);
    } else if (IsPlainCharsetName(declared) && ConvertToUtf8(bytes, declared, text, log)) {
      encoding = declared;
    } else {
      log.Add("unknown_encoding", {{"encoding", declared}});
      encoding = "UTF-8";
      text = DecodeUtf8(bytes, log);
    }
  }
  // Every marked and unmarked wide case is decoded here, after any mark bytes were removed; the
  // bom entry is logged only for marked text.
  if (wide != Wide::kNone) {
    if (marked) log.Add("bom", {{"encoding", WideName(wide)}});
    encoding = WideName(wide);
    text = DecodeWide(bytes, wide, log);
  }
  log.Add("converted_to", {{"encoding", encoding}});
  // The count is of code points in the decoded text, not of bytes.
  log.Add("read", {{"chars", std::to_string(CountCodePoints(text))}, {"encoding", encoding}});
  return text;
}

// Returns the number of characters written as references. This is zero for UTF-8, UTF-16/32 and
// unopenable names, since those paths cannot lose characters.
std::size_t EncodeText(std::string_view text, std::string_view encoding, std::string& out, ResultLog& log) {
  const std::string folded = FoldEncodingName(encoding);
  if (IsUtf8Name(folded)) {
    out.assign(text);
    log.Add("converted_from", {{"encoding", "UTF-8"}});
    return 0;
  }
  if (const Wide w = WideFromName(folded); w != Wide::kNone) {
    EncodeWide(text, w, out);
    log.Add("converted_from", {{"encoding", WideName(w)}});
    return 0;
  }
  // A non-plain name is passed on as "?" instead of itself. If the descriptor does not open, the
  // UTF-8 text is written unchanged and the fallback is logged.
  Iconv cd(IsPlainCharsetName(folded) ? folded : std::string("?"), "UTF-8");
  if (!cd.ok()) {
    log.Add("unknown_encoding", {{"encoding", folded}});
    out.assign(text);
    log.Add("converted_from", {{"encoding", "UTF-8"}});
    return 0;
  }
  out.clear();
  std::string buf(text.size() * 2 + 64, '\0');
  std::size_t lost = 0;
  // Converts one piece; returns false at a character the encoding cannot hold, leaving the
  // input pointer on it.
  auto convert = [&](char*& in, std::size_t& in_left) {
    while (in_left > 0) {
      char* dst = buf.data();
      std::size_t dst_left = buf.size();
      const std::size_t rc = iconv(cd.get(), &in, &in_left, &dst, &dst_left);
      const int err = errno;
      out.append(buf.data(), buf.size() - dst_left);
      if (rc != static_cast<std::size_t>(-1)) break;
      // Any error other than a full buffer stops here, with in pointing at the offending character
      // for the loop below.
      if (err != E2BIG) return false;
    }
    char* dst = buf.data();
    std::size_t dst_left = buf.size();
    iconv(cd.get(), nullptr, nullptr, &dst, &dst_left);  // flush any shift state
    out.append(buf.data(), buf.size() - dst_left);
    return true;
  };
  char* in = const_cast<char*>(text.data());  // iconv's interface is not const-correct
  std::size_t in_left = text.size();
  // Each failure consumes exactly one character. NextCodePoint moves pos past it, its reference is
  // converted in its place, and conversion resumes after it; U+20AC, for example, becomes
  // "&#8364;".
  while (!convert(in, in_left)) {
    std::size_t pos = static_cast<std::size_t>(in - text.data());
    const char32_t cp = NextCodePoint(text, pos);
    ++lost;
    std::string ref = "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
    char* ref_in = ref.data();
    std::size_t ref_left = ref.size();
    // If even the reference cannot be encoded, a single '?' is written for the character.
    if (!convert(ref_in, ref_left)) out.push_back('?');
    in = const_cast<char*>(text.data()) + pos;
    in_left = text.size() - pos;
  }
  log.Add("converted_from", {{"encoding", folded}});
  if (lost > 0) log.Add("conversion_loss", {{"count", std::to_string(lost)}});
  return lost;
}

}  // namespace qv::xml
