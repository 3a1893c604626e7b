#pragma once
// The result log of the XML document: a short list of empty elements that records what the
// last load, parse or save did. Kept small on purpose; entries that do not fit are dropped.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "xml/xml_text.h"

namespace qv::xml {

class ResultLog {
 public:
  static constexpr std::size_t kMaxChars = 1000;

  void Clear() {
    text_.clear();
    chars_ = 0;
  }

  void Add(std::string_view name,
           std::initializer_list<std::pair<std::string_view, std::string_view>> attrs = {}) {
    if (chars_ >= kMaxChars) return;
    std::string entry;
    entry.reserve(32);
    entry.push_back('<');
    entry.append(name);
    for (const auto& [key, value] : attrs) {
      entry.push_back(' ');
      entry.append(key);
      entry.append("=\"");
      entry.append(EscapeAttribute(Shorten(value)));
      entry.push_back('"');
    }
    entry.append("/>");
    const std::size_t chars = CountCodePoints(entry);
    if (chars_ + chars > kMaxChars) return;
    text_ += entry;
    chars_ += chars;
  }

  const std::string& Text() const { return text_; }

 private:
  // Names taken from a document can be of any length; the log only needs to identify them.
  static std::string_view Shorten(std::string_view value) {
    constexpr std::size_t kMaxValue = 80;
    if (value.size() <= kMaxValue) return value;
    std::size_t cut = kMaxValue;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return value.substr(0, cut);
  }

  std::string text_;
  std::size_t chars_ = 0;
};

}  // namespace qv::xml
