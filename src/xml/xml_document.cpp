#include "xml/xml_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xml/xml_encoding.h"
#include "xml/xml_log.h"
#include "xml/xml_text.h"

namespace qv {

namespace {

constexpr std::uint8_t kEmptyElement = 1;  // written as <name/>
constexpr std::uint8_t kIllFormed = 2;     // start tag without a matching end tag

// Our files are a few kilobytes; anything far larger is not one of them, and refusing it
// keeps a stray multi-gigabyte file from exhausting memory.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

// One element of the index. Positions are byte offsets into the UTF-8 text; links are
// indexes into the index, 0 meaning none (entry 0 stands for the document itself). Kept
// small and trivial: large documents have millions of these.
struct Entry {
  std::uint32_t start;    // the '<' of the start tag
  std::uint32_t length;   // start tag through end tag; the start tag alone when empty or ill-formed
  std::uint32_t tag_len;  // the start tag, brackets included
  std::uint32_t name_len;
  std::uint32_t parent;
  std::uint32_t first_child;
  std::uint32_t last_child;
  std::uint32_t prev;
  std::uint32_t next;
  std::uint8_t flags;
};

// Offsets are 32-bit; no file of ours comes near this.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 30;

// The element index, in pages of 65536 entries: growing never copies more than one page.
// The first page grows as needed, so a small document allocates little.
class ElementIndex {
 public:
  static constexpr std::uint32_t kPageBits = 16;
  static constexpr std::uint32_t kPageSize = std::uint32_t{1} << kPageBits;

  void Reset() {
    pages_.clear();
    size_ = 0;
    Add(Entry{});
  }
  std::uint32_t size() const { return size_; }
  Entry& operator[](std::uint32_t i) { return pages_[i >> kPageBits][i & (kPageSize - 1)]; }
  const Entry& operator[](std::uint32_t i) const { return pages_[i >> kPageBits][i & (kPageSize - 1)]; }
  std::uint32_t Add(const Entry& e) {
    if (pages_.empty() || pages_.back().size() == kPageSize) {
      pages_.emplace_back();
      if (pages_.size() > 1) pages_.back().reserve(kPageSize);
    }
    pages_.back().push_back(e);
    return size_++;
  }

 private:
  std::vector<std::vector<Entry>> pages_;
  std::uint32_t size_ = 0;
};

bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Names we write must read back as the same single name.
bool IsValidName(std::string_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char c : name) {
    if (!IsNameChar(c)) return false;
  }
  return xml::IsValidUtf8(name);
}

bool StartsWithNoCase(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (xml::AsciiLower(s[i]) != lower_prefix[i]) return false;
  }
  return true;
}

// Where a tag name read from a document ends; lenient, so odd names still index.
bool EndsTagName(char c) {
  return xml::IsXmlSpace(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'';
}

void AddOffset(std::uint32_t& v, std::ptrdiff_t d) {
  v = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(v) + d);
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string ErrorText(int err) { return std::generic_category().message(err); }

// Runs a public operation so that no exception (in practice only an allocation failure on a
// hostile input) leaves the module.
// Fuzzing builds define QV_XML_STRICT so that a logic error surfaces instead of being
// swallowed here.
template <typename T, typename F>
T Guarded(T fallback, F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return fallback;
  } catch (...) {
#ifdef QV_XML_STRICT
    std::abort();
#else
    return fallback;
#endif
  }
}

}  // namespace

struct XmlDocument::Impl {
  std::string text;
  xml::ResultLog log;
  ElementIndex index;
  std::uint32_t parent = 0;
  std::uint32_t current = 0;
  std::uint32_t child = 0;

  Impl() { ResetIndex(); }

  void ResetIndex() {
    index.Reset();
    parent = current = child = 0;
  }

  std::string_view Name(std::uint32_t e) const {
    return std::string_view(text).substr(index[e].start + 1, index[e].name_len);
  }

  // Offset of the attribute part of a start tag: after the name, before '>' or '/>'.
  std::size_t BodyStart(std::uint32_t e) const { return index[e].start + 1 + index[e].name_len; }
  std::string_view Body(std::uint32_t e) const {
    const Entry& x = index[e];
    const std::size_t begin = BodyStart(e);
    std::size_t end = x.start + x.tag_len - 1;
    if ((x.flags & kEmptyElement) != 0 && end > begin) --end;
    return std::string_view(text).substr(begin, end - begin);
  }

  // ---- parsing -------------------------------------------------------------------------

  struct ParseState {
    std::vector<std::uint32_t> open;  // open elements, outermost first
    // Open elements by name, built on the first end tag that does not close the innermost
    // element, so that hostile mismatches stay linear.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> depths;
    bool tracking = false;
    bool ill = false;
  };

  void Push(ParseState& s, std::uint32_t e) {
    if (s.tracking) s.depths[Name(e)].push_back(static_cast<std::uint32_t>(s.open.size()));
    s.open.push_back(e);
  }

  void Pop(ParseState& s) {
    if (s.tracking) {
      auto it = s.depths.find(Name(s.open.back()));
      if (it != s.depths.end() && !it->second.empty()) it->second.pop_back();
    }
    s.open.pop_back();
  }

  // Depth of the innermost open element called name, or -1.
  std::ptrdiff_t FindOpen(ParseState& s, std::string_view name) {
    if (!s.tracking) {
      for (std::size_t d = 0; d < s.open.size(); ++d) s.depths[Name(s.open[d])].push_back(static_cast<std::uint32_t>(d));
      s.tracking = true;
    }
    auto it = s.depths.find(name);
    if (it == s.depths.end() || it->second.empty()) return -1;
    return static_cast<std::ptrdiff_t>(it->second.back());
  }

  // An element left without its end tag has no content: its children become its
  // following siblings. It is always the last child of its parent while open.
  void Flatten(std::uint32_t y) {
    Entry& e = index[y];
    e.flags |= kIllFormed;
    e.length = e.tag_len;
    log.Add("unended_start_tag", {{"name", Name(y)}});
    if (e.first_child == 0) return;
    const std::uint32_t p = e.parent;
    for (std::uint32_t c = e.first_child; c != 0; c = index[c].next) index[c].parent = p;
    index[e.first_child].prev = y;
    e.next = e.first_child;
    index[p].last_child = e.last_child;
    e.first_child = e.last_child = 0;
  }

  void CloseElement(ParseState& s, std::string_view name, std::size_t tag_end) {
    std::ptrdiff_t depth = -1;
    if (!s.open.empty() && Name(s.open.back()) == name) {
      depth = static_cast<std::ptrdiff_t>(s.open.size()) - 1;
    } else {
      depth = FindOpen(s, name);
    }
    if (depth < 0) {
      log.Add("lone_end_tag", {{"name", name}});
      s.ill = true;
      return;
    }
    const auto k = static_cast<std::size_t>(depth);
    if (k + 1 < s.open.size()) s.ill = true;
    // Outermost first: each element is moved up at most once.
    for (std::size_t d = k + 1; d < s.open.size(); ++d) Flatten(s.open[d]);
    while (s.open.size() > k + 1) Pop(s);
    Entry& e = index[s.open.back()];
    e.length = static_cast<std::uint32_t>(tag_end - e.start);
    Pop(s);
  }

  std::uint32_t AddEntry(std::size_t start, std::size_t tag_len, std::size_t name_len, std::uint32_t parent_pos,
                         std::uint32_t after) {
    Entry e{};
    e.start = static_cast<std::uint32_t>(start);
    e.tag_len = static_cast<std::uint32_t>(tag_len);
    e.length = e.tag_len;
    e.name_len = static_cast<std::uint32_t>(name_len);
    e.parent = parent_pos;
    e.prev = after;
    e.next = after != 0 ? index[after].next : index[parent_pos].first_child;
    const std::uint32_t pos = index.Add(e);
    if (e.next != 0) {
      index[e.next].prev = pos;
    } else {
      index[parent_pos].last_child = pos;
    }
    if (after != 0) {
      index[after].next = pos;
    } else {
      index[parent_pos].first_child = pos;
    }
    return pos;
  }

  void Unterminated(ParseState& s, std::string_view kind) {
    log.Add("unterminated_tag_syntax", {{"type", kind}});
    s.ill = true;
  }

  // End of a document type declaration starting at pos (after "<!DOCTYPE"), or npos.
  static std::size_t ScanDoctype(std::string_view t, std::size_t pos) {
    bool subset = false;
    while (pos < t.size()) {
      const char c = t[pos];
      if (c == '"' || c == '\'') {
        pos = t.find(c, pos + 1);
        if (pos == std::string_view::npos) return pos;
        ++pos;
      } else if (subset && t.compare(pos, 4, "<!--") == 0) {
        pos = t.find("-->", pos + 4);
        if (pos == std::string_view::npos) return pos;
        pos += 3;
      } else if (c == '[') {
        subset = true;
        ++pos;
      } else if (c == ']') {
        subset = false;
        ++pos;
      } else if (c == '>' && !subset) {
        return pos + 1;
      } else {
        ++pos;
      }
    }
    return std::string_view::npos;
  }

  bool ParseText() {
    ResetIndex();
    const std::string_view t = text;
    const std::size_t n = t.size();
    ParseState s;
    std::size_t i = 0;
    while (i < n) {
      const void* lt = std::memchr(t.data() + i, '<', n - i);
      if (lt == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const char*>(lt) - t.data());
      if (i + 1 >= n) {
        Unterminated(s, "tag");
        break;
      }
      const char c = t[i + 1];
      if (c == '/') {
        std::size_t p = i + 2;
        while (p < n && !xml::IsXmlSpace(t[p]) && t[p] != '>' && t[p] != '<') ++p;
        const std::string_view name = t.substr(i + 2, p - i - 2);
        while (p < n && t[p] != '>' && t[p] != '<') ++p;
        if (p >= n || t[p] == '<') {
          Unterminated(s, "end_tag");
          i = p;
          continue;
        }
        CloseElement(s, name, p + 1);
        i = p + 1;
        continue;
      }
      if (c == '?') {
        const std::size_t e = t.find("?>", i + 2);
        if (e == std::string_view::npos) {
          Unterminated(s, "processing_instruction");
          break;
        }
        i = e + 2;
        continue;
      }
      if (c == '!') {
        std::size_t e = std::string_view::npos;
        std::string_view kind;
        if (t.compare(i + 2, 2, "--") == 0) {
          e = t.find("-->", i + 4);
          kind = "comment";
          if (e != std::string_view::npos) e += 3;
        } else if (t.compare(i + 2, 7, "[CDATA[") == 0) {
          e = t.find("]]>", i + 9);
          kind = "cdata_section";
          if (e != std::string_view::npos) e += 3;
        } else if (StartsWithNoCase(t.substr(i + 2), "doctype")) {  // HTML writes it in lower case
          e = ScanDoctype(t, i + 9);
          kind = "document_type";
        } else {
          const char k = i + 2 < n ? t[i + 2] : '\0';
          const char* entry = k == '-'                ? "comment_tag_syntax"
                              : k == '['              ? "cdata_section_syntax"
                              : (k == 'D' || k == 'd') ? "doctype_tag_syntax"
                                                       : "exclamation_tag_syntax";
          log.Add(entry);
          s.ill = true;
          const std::size_t close = t.find('>', i + 2);
          if (close == std::string_view::npos) {
            // Nothing ends it: stop here rather than search the rest again for each one.
            Unterminated(s, "tag");
            break;
          }
          i = close + 1;
          continue;
        }
        if (e == std::string_view::npos) {
          Unterminated(s, kind);
          break;
        }
        i = e;
        continue;
      }
      if (!IsNameStart(c)) {
        log.Add("first_tag_syntax");
        s.ill = true;
        ++i;
        continue;
      }
      // Start tag, ended by the first '>' outside quoted values; a bare '<' means it was
      // never closed.
      std::size_t p = i + 1;
      while (p < n && !EndsTagName(t[p])) ++p;
      const std::size_t name_len = p - i - 1;
      p = xml::ScanAttributes(t, p, [](const xml::AttributeToken&) { return false; });
      if (p >= n || t[p] != '>') {
        Unterminated(s, "start_tag");
        if (p >= n) break;
        i = p;
        continue;
      }
      const std::uint32_t parent_pos = s.open.empty() ? 0 : s.open.back();
      const std::uint32_t e = AddEntry(i, p + 1 - i, name_len, parent_pos, index[parent_pos].last_child);
      if (t[p - 1] == '/' && p - 1 > i + name_len) {
        index[e].flags |= kEmptyElement;
      } else {
        Push(s, e);
      }
      i = p + 1;
    }
    if (!s.open.empty()) {
      s.ill = true;
      for (std::uint32_t e : s.open) Flatten(e);
    }
    std::size_t roots = 0;
    for (std::uint32_t e = index[0].first_child; e != 0 && roots < 2; e = index[e].next) ++roots;
    if (roots == 0) log.Add("no_root_element");
    if (roots > 1) log.Add("root_has_sibling");
    return !s.ill && roots == 1;
  }

  // ---- editing -------------------------------------------------------------------------

  void ShiftSubtree(std::uint32_t top, std::ptrdiff_t delta) {
    std::uint32_t e = top;
    for (;;) {
      AddOffset(index[e].start, delta);
      if (index[e].first_child != 0) {
        e = index[e].first_child;
        continue;
      }
      while (e != top && index[e].next == 0) e = index[e].parent;
      if (e == top) return;
      e = index[e].next;
    }
  }

  // After text at pos inside container (its start tag or content) grew by delta: everything
  // that starts at or after pos moves, and container and its ancestors grow. Only the
  // elements that follow are visited, so appending at the end stays cheap.
  void Adjust(std::uint32_t container, std::size_t pos, std::ptrdiff_t delta) {
    for (std::uint32_t c = index[container].last_child; c != 0 && index[c].start >= pos; c = index[c].prev) {
      ShiftSubtree(c, delta);
    }
    for (std::uint32_t nd = container; nd != 0; nd = index[nd].parent) {
      AddOffset(index[nd].length, delta);
      for (std::uint32_t sib = index[nd].next; sib != 0; sib = index[sib].next) ShiftSubtree(sib, delta);
    }
  }

  bool SetAttribute(std::string_view name, std::string_view value) {
    if (current == 0 || !IsValidName(name)) return false;
    std::string clean;
    xml::RepairUtf8(value, clean);
    const std::string quoted = "\"" + xml::EscapeAttribute(clean) + "\"";
    const std::string_view body = Body(current);
    const std::size_t base = BodyStart(current);
    std::size_t pos = 0;
    std::size_t old_len = 0;
    std::string replacement;
    xml::AttributeToken tok;
    if (xml::FindAttribute(body, name, tok)) {
      if (tok.has_value) {
        pos = base + tok.value_pos - (tok.quoted ? 1 : 0);
        replacement = quoted;
      } else {
        pos = base + tok.name_pos;
        replacement = std::string(name) + "=" + quoted;
      }
      old_len = base + tok.end - pos;
    } else {
      // After the last attribute. A last attribute with a bare '=' would take the new one
      // as its value, so it is given an empty value first.
      xml::AttributeToken last;
      bool any = false;
      xml::ScanAttributes(body, 0, [&](const xml::AttributeToken& t) {
        last = t;
        any = true;
        return false;
      });
      std::size_t used = body.size();
      while (used > 0 && xml::IsXmlSpace(body[used - 1])) --used;
      pos = base + used;
      const bool dangling = any && last.has_value && !last.quoted && last.value_len == 0;
      if (dangling) pos = base + last.end;
      replacement = (dangling ? "\"\" " : " ") + std::string(name) + "=" + quoted;
    }
    if (text.size() + replacement.size() > kMaxTextBytes) return false;
    text.replace(pos, old_len, replacement);
    const auto delta = static_cast<std::ptrdiff_t>(replacement.size()) - static_cast<std::ptrdiff_t>(old_len);
    AddOffset(index[current].tag_len, delta);
    Adjust(current, pos, delta);
    return true;
  }

  // Where a new element goes after sibling: past the line break that ends the sibling's
  // line, if any.
  std::size_t AfterElement(std::uint32_t sibling) const {
    std::size_t p = index[sibling].start + index[sibling].length;
    if (text.compare(p, 2, "\r\n") == 0) {
      p += 2;
    } else if (p < text.size() && text[p] == '\n') {
      p += 1;
    }
    return p;
  }

  bool AppendElement(std::string_view name) {
    if (!IsValidName(name) || text.size() + 2 * name.size() + 16 > kMaxTextBytes) return false;
    const std::string element = "<" + std::string(name) + "/>";
    std::uint32_t container = parent;
    std::uint32_t after = current != 0 ? current : index[container].last_child;
    std::size_t pos = 0;
    std::size_t element_at = 0;
    if (container != 0 && after == 0 && (index[container].flags & kEmptyElement) != 0) {
      // <parent/> becomes <parent> CRLF <name/> CRLF </parent>.
      Entry& p = index[container];
      pos = p.start + p.tag_len - 2;
      const std::string replacement = ">\r\n" + element + "\r\n</" + std::string(Name(container)) + ">";
      text.replace(pos, 2, replacement);
      p.flags = static_cast<std::uint8_t>(p.flags & ~kEmptyElement);
      p.tag_len -= 1;
      Adjust(container, pos, static_cast<std::ptrdiff_t>(replacement.size()) - 2);
      element_at = pos + 3;
    } else {
      if (container == 0 && current == 0) {
        pos = text.size();  // a new top-level element goes at the very end
      } else if (after != 0) {
        pos = AfterElement(after);
      } else if ((index[container].flags & kIllFormed) != 0) {
        return false;  // it has no content to add to
      } else {
        // Before the parent's end tag, the last '<' of its extent.
        const Entry& p = index[container];
        pos = text.rfind('<', p.start + p.length - 1);
        if (pos == std::string::npos || pos < p.start + p.tag_len) return false;
      }
      const bool line_start = pos == 0 || text[pos - 1] == '\n';
      const std::string insert = (line_start ? std::string() : std::string("\r\n")) + element + "\r\n";
      text.insert(pos, insert);
      Adjust(container, pos, static_cast<std::ptrdiff_t>(insert.size()));
      element_at = pos + (line_start ? 0 : 2);
    }
    const std::uint32_t e = AddEntry(element_at, element.size(), name.size(), container, after);
    index[e].flags = kEmptyElement;
    current = e;
    child = 0;
    return true;
  }

  // ---- files ---------------------------------------------------------------------------

  void FileError(int err, const std::string& path) {
    log.Add("file_error", {{"msg", ErrorText(err)}, {"err", std::to_string(err)}, {"path", path}});
  }

  bool ReadFile(const std::string& path, std::string& bytes) {
    errno = 0;
    FilePtr f(std::fopen(path.c_str(), "rbe"));
    if (!f) {
      FileError(errno, path);
      return false;
    }
    char buf[65536];
    for (;;) {
      const std::size_t got = std::fread(buf, 1, sizeof buf, f.get());
      bytes.append(buf, got);
      if (bytes.size() > kMaxFileBytes) {
        FileError(EFBIG, path);
        return false;
      }
      if (got < sizeof buf) break;
    }
    if (std::ferror(f.get()) != 0) {
      FileError(errno != 0 ? errno : EIO, path);
      return false;
    }
    return true;
  }

  bool LoadFile(const std::string& path) {
    log.Clear();
    std::string bytes;
    if (!ReadFile(path, bytes)) {
      text.clear();
      ResetIndex();
      return false;
    }
    text = xml::DecodeFileBytes(bytes, log);
    return ParseText();
  }

  bool SaveFile(const std::string& path) {
    log.Clear();
    std::string bytes;
    xml::EncodeText(text, xml::DeclaredEncoding(text), bytes, log);
    const int err = ReplaceFile(path, bytes);
    if (err != 0) {
      FileError(err, path);
      return false;
    }
    log.Add("write", {{"bytes", std::to_string(bytes.size())}});
    return true;
  }

  // Writes the file beside its place under a fresh name, then renames it over the path: a
  // reader sees the old file or the new one, a failed write leaves the old one whole, a file
  // that is not ours is never truncated, and a symbolic link at the path is replaced itself,
  // never the file it points to. Only a regular file (or nothing, or a link) is replaced; a
  // replaced file keeps its permissions. 0 or the errno of the failure.
  static int ReplaceFile(const std::string& path, std::string_view bytes) {
    if (path.empty() || path.back() == '/') return EISDIR;
    struct stat st {};
    bool keep_mode = false;
    if (::lstat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return EISDIR;
      if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return EINVAL;
      keep_mode = S_ISREG(st.st_mode);
    } else if (errno != ENOENT) {
      return errno;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp;
    int fd = -1;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 32 && fd < 0; ++attempt) {
      char suffix[40];
      std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(::getpid()),
                    counter.fetch_add(1));
      temp = folder + "/." + base + suffix;
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    const auto fail = [&](int e) {
      if (fd >= 0) ::close(fd);
      ::unlink(temp.c_str());
      return e != 0 ? e : EIO;
    };
    if (keep_mode && ::fchmod(fd, st.st_mode & 07777) != 0) return fail(errno);
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd) != 0) return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    return 0;
  }
};

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) {}
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

bool XmlDocument::SetDocumentText(std::string_view text) {
  return Guarded(false, [&] {
    if (!impl_) impl_ = std::make_unique<Impl>();
    impl_->log.Clear();
    if (text.size() > kMaxTextBytes) {
      impl_->text.clear();
      impl_->ResetIndex();
      impl_->log.Add("document_too_large", {{"bytes", std::to_string(text.size())}});
      return false;
    }
    xml::RepairUtf8(text, impl_->text);
    return impl_->ParseText();
  });
}

bool XmlDocument::LoadFile(const std::string& path) {
  return Guarded(false, [&] {
    if (!impl_) impl_ = std::make_unique<Impl>();
    return impl_->LoadFile(path);
  });
}

bool XmlDocument::Parse() {
  return Guarded(false, [&] {
    if (!impl_) impl_ = std::make_unique<Impl>();
    impl_->log.Clear();
    return impl_->ParseText();
  });
}

bool XmlDocument::FindElement(std::string_view name) {
  if (!impl_ || name.empty()) return false;
  Impl& d = *impl_;
  std::uint32_t e = d.current != 0 ? d.index[d.current].next : d.index[d.parent].first_child;
  for (; e != 0; e = d.index[e].next) {
    if (d.Name(e) == name) {
      d.current = e;
      d.child = 0;
      return true;
    }
  }
  return false;
}

bool XmlDocument::EnterElement() {
  if (!impl_ || impl_->current == 0) return false;
  Impl& d = *impl_;
  d.parent = d.current;
  d.current = d.child;
  d.child = 0;
  return true;
}

bool XmlDocument::LeaveElement() {
  if (!impl_ || impl_->parent == 0) return false;
  Impl& d = *impl_;
  d.child = d.current;
  d.current = d.parent;
  d.parent = d.index[d.parent].parent;
  return true;
}

std::string XmlDocument::GetAttribute(std::string_view name) const {
  return Guarded(std::string(), [&] {
    if (!impl_ || impl_->current == 0 || name.empty()) return std::string();
    xml::AttributeToken tok;
    const std::string_view body = impl_->Body(impl_->current);
    if (!xml::FindAttribute(body, name, tok) || !tok.has_value) return std::string();
    return xml::DecodeReferences(body.substr(tok.value_pos, tok.value_len));
  });
}

bool XmlDocument::SetAttribute(std::string_view name, std::string_view value) {
  return Guarded(false, [&] { return impl_ && impl_->SetAttribute(name, value); });
}

bool XmlDocument::AppendElement(std::string_view name) {
  return Guarded(false, [&] {
    if (!impl_) impl_ = std::make_unique<Impl>();
    return impl_->AppendElement(name);
  });
}

bool XmlDocument::SaveFile(const std::string& path) {
  return Guarded(false, [&] {
    if (!impl_) impl_ = std::make_unique<Impl>();
    return impl_->SaveFile(path);
  });
}

const std::string& XmlDocument::GetDocumentText() const {
  static const std::string kEmpty;
  return impl_ ? impl_->text : kEmpty;
}

const std::string& XmlDocument::GetResult() const {
  static const std::string kEmpty;
  return impl_ ? impl_->log.Text() : kEmpty;
}

}  // namespace qv
