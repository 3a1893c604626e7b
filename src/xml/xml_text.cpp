/*
 * Text helpers shared by the XML code: UTF-8 validation, repair, decoding and encoding, reference
 * decoding, attribute lookup and escaping. IsValidUtf8 and RepairUtf8 both judge bytes through
 * SequenceLength, so they accept the same sequences. Named references resolve through kEntities,
 * which FoldedTable copies once into a list sorted by lower-case name. LookupEntity
 * binary-searches that list, and DecodeReferences calls it for each '&name;'. NextCodePoint and
 * CountCodePoints do no validation and give meaningful results only on valid UTF-8.
 */
#include "xml/xml_text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qv::xml {

namespace {

// One named reference: its case-sensitive name and the code point it stands for.
struct Entity {
  std::string_view name;
  char32_t code;
};

// The character entities of HTML 4.01 and "apos".
constexpr std::array<Entity, 253> kEntities{{
    // Latin-1
    {"nbsp", 160}, {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164},
    {"yen", 165}, {"brvbar", 166}, {"sect", 167}, {"uml", 168}, {"copy", 169},
    {"ordf", 170}, {"laquo", 171}, {"not", 172}, {"shy", 173}, {"reg", 174},
    {"macr", 175}, {"deg", 176}, {"plusmn", 177}, {"sup2", 178}, {"sup3", 179},
    {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183}, {"cedil", 184},
    {"sup1", 185}, {"ordm", 186}, {"raquo", 187}, {"frac14", 188}, {"frac12", 189},
    {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},
    {"Atilde", 195}, {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199},
    {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202}, {"Euml", 203}, {"Igrave", 204},
    {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207}, {"ETH", 208}, {"Ntilde", 209},
    {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212}, {"Otilde", 213}, {"Ouml", 214},
    {"times", 215}, {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},
    {"Uuml", 220}, {"Yacute", 221}, {"THORN", 222}, {"szlig", 223}, {"agrave", 224},
    {"aacute", 225}, {"acirc", 226}, {"atilde", 227}, {"auml", 228}, {"aring", 229},
    {"aelig", 230}, {"ccedil", 231}, {"egrave", 232}, {"eacute", 233}, {"ecirc", 234},
    {"euml", 235}, {"igrave", 236}, {"iacute", 237}, {"icirc", 238}, {"iuml", 239},
    {"eth", 240}, {"ntilde", 241}, {"ograve", 242}, {"oacute", 243}, {"ocirc", 244},
    {"otilde", 245}, {"ouml", 246}, {"divide", 247}, {"oslash", 248}, {"ugrave", 249},
    {"uacute", 250}, {"ucirc", 251}, {"uuml", 252}, {"yacute", 253}, {"thorn", 254},
    {"yuml", 255},
    // Symbols, Greek letters and mathematical signs
    {"fnof", 402}, {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915}, {"Delta", 916},
    {"Epsilon", 917}, {"Zeta", 918}, {"Eta", 919}, {"Theta", 920}, {"Iota", 921},
    {"Kappa", 922}, {"Lambda", 923}, {"Mu", 924}, {"Nu", 925}, {"Xi", 926},
    {"Omicron", 927}, {"Pi", 928}, {"Rho", 929}, {"Sigma", 931}, {"Tau", 932},
    {"Upsilon", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936}, {"Omega", 937},
    {"alpha", 945}, {"beta", 946}, {"gamma", 947}, {"delta", 948}, {"epsilon", 949},
    {"zeta", 950}, {"eta", 951}, {"theta", 952}, {"iota", 953}, {"kappa", 954},
    {"lambda", 955}, {"mu", 956}, {"nu", 957}, {"xi", 958}, {"omicron", 959},
    {"pi", 960}, {"rho", 961}, {"sigmaf", 962}, {"sigma", 963}, {"tau", 964},
    {"upsilon", 965}, {"phi", 966}, {"chi", 967}, {"psi", 968}, {"omega", 969},
    {"thetasym", 977}, {"upsih", 978}, {"piv", 982}, {"bull", 8226}, {"hellip", 8230},
    {"prime", 8242}, {"Prime", 8243}, {"oline", 8254}, {"frasl", 8260}, {"weierp", 8472},
    {"image", 8465}, {"real", 8476}, {"trade", 8482}, {"alefsym", 8501}, {"larr", 8592},
    {"uarr", 8593}, {"rarr", 8594}, {"darr", 8595}, {"harr", 8596}, {"crarr", 8629},
    {"lArr", 8656}, {"uArr", 8657}, {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660},
    {"forall", 8704}, {"part", 8706}, {"exist", 8707}, {"empty", 8709}, {"nabla", 8711},
    {"isin", 8712}, {"notin", 8713}, {"ni", 8715}, {"prod", 8719}, {"sum", 8721},
    {"minus", 8722}, {"lowast", 8727}, {"radic", 8730}, {"prop", 8733}, {"infin", 8734},
    {"ang", 8736}, {"and", 8743}, {"or", 8744}, {"cap", 8745}, {"cup", 8746},
    {"int", 8747}, {"there4", 8756}, {"sim", 8764}, {"cong", 8773}, {"asymp", 8776},
    {"ne", 8800}, {"equiv", 8801}, {"le", 8804}, {"ge", 8805}, {"sub", 8834},
    {"sup", 8835}, {"nsub", 8836}, {"sube", 8838}, {"supe", 8839}, {"oplus", 8853},
    {"otimes", 8855}, {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968}, {"rceil", 8969},
    {"lfloor", 8970}, {"rfloor", 8971}, {"lang", 9001}, {"rang", 9002}, {"loz", 9674},
    {"spades", 9824}, {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830},
    // Markup-significant and internationalisation characters
    {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"apos", 39},
    {"OElig", 338}, {"oelig", 339}, {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376},
    {"circ", 710}, {"tilde", 732}, {"ensp", 8194}, {"emsp", 8195}, {"thinsp", 8201},
    {"zwnj", 8204}, {"zwj", 8205}, {"lrm", 8206}, {"rlm", 8207}, {"ndash", 8211},
    {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218}, {"ldquo", 8220},
    {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224}, {"Dagger", 8225}, {"permil", 8240},
    {"lsaquo", 8249}, {"rsaquo", 8250}, {"euro", 8364},
}};

// The longest name the lookup accepts. FoldedEntity stores folded names in an array of this size,
// so every table name must fit within it.
constexpr std::size_t kMaxEntityName = 8;

// Entities sorted by their lower-case name, so a case-insensitive lookup is a binary search
// and the names that differ only in case sit side by side.
struct FoldedEntity {
  std::array<char, kMaxEntityName> folded{};
  std::size_t size = 0;
  // Points into kEntities, which has static storage, so the pointer stays valid for the table's
  // lifetime.
  const Entity* entity = nullptr;
  std::string_view Folded() const { return {folded.data(), size}; }
};

// Built once, on the first call, as a function-local static. stable_sort keeps table order among
// names that fold alike, so "Alpha" stays ahead of "alpha".
const std::vector<FoldedEntity>& FoldedTable() {
  static const std::vector<FoldedEntity> table = [] {
    std::vector<FoldedEntity> t;
    t.reserve(kEntities.size());
    for (const Entity& e : kEntities) {
      FoldedEntity f;
      f.size = e.name.size();
      for (std::size_t i = 0; i < f.size; ++i) f.folded[i] = AsciiLower(e.name[i]);
      f.entity = &e;
      t.push_back(f);
    }
    std::stable_sort(t.begin(), t.end(), [](const FoldedEntity& a, const FoldedEntity& b) {
      return a.Folded() < b.Folded();
    });
    return t;
  }();
  return table;
}

// Zero is excluded along with surrogates and values past U+10FFFF, so "&#0;" is never decoded.
bool IsScalar(std::uint32_t cp) { return cp != 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// Returns -1 for a non-hex character, which ends digit scanning in DecodeReferences.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at pos, or 0 when it is ill-formed.
std::size_t SequenceLength(std::string_view s, std::size_t pos) {
  // Expects pos < s.size(). Lead bytes C0, C1 and F5 to FF are rejected outright, while lo and hi
  // narrow only the range of the second byte.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    // For example, E0 80 80 would encode U+0000 in three bytes; raising lo to A0 rejects it.
    if (b0 == 0xE0) lo = 0xA0;       // overlong
    if (b0 == 0xED) hi = 0x9F;       // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;       // overlong
    if (b0 == 0xF4) hi = 0x8F;       // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is ill-formed, so no byte past the end is read.
  if (pos + len > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[pos + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

}  // namespace

// Writes one code point as UTF-8, e.g. U+00E9 becomes C3 A9. The four-byte branch assumes callers
// pass values no greater than U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ASCII is skipped byte by byte; anything else must be a whole sequence that SequenceLength
// accepts.
bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = SequenceLength(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Copies well-formed sequences and writes one U+FFFD for each byte that does not start one,
// returning how many were written. For example, "A" C3 "(" becomes "A", U+FFFD, "(", because '('
// is not a continuation byte.
std::size_t RepairUtf8(std::string_view bytes, std::string& out) {
  out.clear();
  out.reserve(bytes.size());
  std::size_t replaced = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Copy ASCII runs in one go; they are the bulk of every document.
    std::size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.data() + i, run - i);
    i = run;
    if (i >= bytes.size()) break;
    const std::size_t len = SequenceLength(bytes, i);
    if (len == 0) {
      AppendUtf8(out, 0xFFFD);
      ++replaced;
      ++i;
    } else {
      out.append(bytes.data() + i, len);
      i += len;
    }
  }
  return replaced;
}

// Counts every byte that is not a continuation byte (10xxxxxx), which equals the number of code
// points only for valid UTF-8.
std::size_t CountCodePoints(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Decodes the code point at pos and moves pos past it. The length comes from the lead byte alone
// and continuation bytes are not checked. A sequence cut off at the end returns U+FFFD and moves
// pos to the end.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  std::size_t len = 1;
  char32_t cp = b0;
  if (b0 >= 0xF0) {
    len = 4;
    cp = b0 & 0x07u;
  } else if (b0 >= 0xE0) {
    len = 3;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xC0) {
    len = 2;
    cp = b0 & 0x1Fu;
  }
  if (pos + len > text.size()) {
    pos = text.size();
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3Fu);
  pos += len;
  return cp;
}

// Matches a name without regard to case but prefers the exact spelling. Names that are empty,
// longer than kMaxEntityName or not ASCII give 0. No entity code is 0, so 0 means "not found".
char32_t LookupEntity(std::string_view name) {
  if (name.empty() || name.size() > kMaxEntityName) return 0;
  std::array<char, kMaxEntityName> buf{};
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (static_cast<unsigned char>(c) >= 0x80) return 0;
    buf[i] = AsciiLower(c);
  }
  const std::string_view folded(buf.data(), name.size());
  const auto& table = FoldedTable();
  auto it = std::lower_bound(table.begin(), table.end(), folded,
                             [](const FoldedEntity& e, std::string_view key) { return e.Folded() < key; });
  char32_t first = 0;
  // Scans every entry with the same folded name. "alpha" returns its own code, while "ALPHA"
  // matches neither spelling and returns the first entry in table order, the one for "Alpha".
  for (; it != table.end() && it->Folded() == folded; ++it) {
    if (it->entity->name == name) return it->entity->code;
    if (first == 0) first = it->entity->code;
  }
  return first;
}

// Replaces numeric and named references with their UTF-8 characters. An '&' that does not begin a
// recognised reference is kept as a literal '&', and scanning resumes right after it.
std::string DecodeReferences(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    i = amp;
    // Each branch either consumes a whole reference or copies just the ampersand, so every
    // character is looked at a bounded number of times.
    std::size_t p = amp + 1;
    char32_t cp = 0;
    std::size_t end = 0;  // one past ';' when a reference was recognised
    if (p < raw.size() && raw[p] == '#') {
      ++p;
      const bool hex = p < raw.size() && (raw[p] == 'x' || raw[p] == 'X');
      if (hex) ++p;
      const std::size_t digits_start = p;
      std::uint32_t value = 0;
      bool overflow = false;
      while (p < raw.size()) {
        const int d = hex ? HexValue(raw[p]) : ((raw[p] >= '0' && raw[p] <= '9') ? raw[p] - '0' : -1);
        if (d < 0) break;
        // The check runs before multiplying, so value never exceeds 0x10FFFF * 16 + 15 and cannot
        // wrap. Further digits are still consumed.
        if (value > 0x10FFFF) overflow = true;
        if (!overflow) value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
        ++p;
      }
      // A reference needs at least one digit and a closing ';'. "&#x41;" becomes "A", while
      // "&#x41" and "&#;" stay as text.
      if (p > digits_start && p < raw.size() && raw[p] == ';' && !overflow && IsScalar(value)) {
        cp = value;
        end = p + 1;
      }
    } else {
      // The ';' may be at most kMaxEntityName characters past p, which bounds the scan. Stopping
      // at '&' keeps a following reference reachable, so "&amp;" is found with q = p + 3.
      const std::size_t limit = std::min(raw.size(), p + kMaxEntityName + 1);
      std::size_t q = p;
      while (q < limit && raw[q] != ';' && raw[q] != '&') ++q;
      if (q < limit && raw[q] == ';' && q > p) {
        cp = LookupEntity(raw.substr(p, q - p));
        if (cp != 0) end = q + 1;
      }
    }
    if (end != 0) {
      AppendUtf8(out, cp);
      i = end;
    } else {
      out.push_back('&');
      i = amp + 1;
    }
  }
  return out;
}

// Scans with ScanAttributes and keeps the attribute whose name equals name exactly, case included.
// token is written only when a name matches.
bool FindAttribute(std::string_view body, std::string_view name, AttributeToken& token) {
  bool found = false;
  ScanAttributes(body, 0, [&](const AttributeToken& t) {
    if (body.substr(t.name_pos, t.name_len) != name) return false;
    token = t;
    found = true;
    return true;
  });
  return found;
}

// Escapes the five markup characters; every other byte, including multibyte UTF-8 and line breaks,
// is copied unchanged.
std::string EscapeAttribute(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (char c : value) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '&': out += "&amp;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c); break;
    }
  }
  return out;
}

}  // namespace qv::xml
