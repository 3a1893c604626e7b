#include "macros/macro_model.h"

#include <optional>

#include "keys/key_codes.h"

namespace qv::macros {
namespace {

std::uint16_t DelayOf(std::int64_t accumulated) {
  if (accumulated <= 0) return 1;
  return static_cast<std::uint16_t>(accumulated > 0xFFFF ? 0xFFFF : accumulated);
}

std::optional<protocol::MacroEvent> EventOf(const MacroRecord& row) {
  protocol::MacroEvent e;
  switch (row.type) {
    case kKeyDown:
    case kKeyUp: {
      const bool down = row.type == kKeyDown;
      if (keys::IsModifierKey(row.value)) {
        e.kind = down ? protocol::kMacroModifierDown : protocol::kMacroModifierUp;
        e.code = static_cast<std::uint8_t>(keys::ModifierBit(row.value));
      } else {
        e.kind = down ? protocol::kMacroKeyDown : protocol::kMacroKeyUp;
        e.code = static_cast<std::uint8_t>(keys::KeyToUsage(row.value));
      }
      return e;
    }
    case kButtonDown:
    case kButtonUp:
      e.kind = row.type == kButtonDown ? protocol::kMacroButtonDown : protocol::kMacroButtonUp;
      e.code = static_cast<std::uint8_t>(row.value & 0xFF);
      return e;
    default:
      return std::nullopt;
  }
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

struct LanguageWords {
  std::int32_t language;
  std::vector<std::string_view> custom_words;
  std::vector<std::string_view> copy_words;
  std::string_view copy_word;  // what the pattern "%s <word>" puts after the name
};

const std::vector<LanguageWords>& Languages() {
  static const std::vector<LanguageWords> kLanguages = {
      {2052, {"Custom", "自定義", "カスタム", "Пользоват"}, {"Copy", "複製", "Копировать"}, "复制"},
      {1033, {"自定义", "自定義", "カスタム", "Пользоват"}, {"复制", "複製", "Копировать"}, "Copy"},
      {1028, {"自定义", "Custom", "カスタム", "Пользоват"}, {"复制", "Copy", "Копировать"}, "複製"},
      {1041, {"自定义", "Custom", "自定義", "Пользоват"}, {"复制", "Copy", "Копировать"}, "複製"},
      {1049, {"自定义", "Custom", "自定義", "カスタム"}, {"复制", "Copy"}, "Копировать"},
  };
  return kLanguages;
}

}  // namespace

std::vector<protocol::MacroEvent> BuildDeviceEvents(std::span<const MacroRecord> rows) {
  std::vector<protocol::MacroEvent> events;
  std::int64_t accumulated = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MacroRecord& row = rows[i];
    if (row.type == kDelay) {
      accumulated += row.value;
      if (i + 1 == rows.size() && !events.empty()) {
        events.back().delay_ms = DelayOf(accumulated);
        accumulated = 0;
      }
      continue;
    }
    // Any other row closes the event before it.
    if (!events.empty()) {
      events.back().delay_ms = DelayOf(accumulated);
      accumulated = 0;
    }
    if (const std::optional<protocol::MacroEvent> e = EventOf(row)) events.push_back(*e);
  }
  return events;
}

std::string ListedMacroName(std::string_view stored, std::string_view custom_word,
                            std::string_view copy_word) {
  std::string name(stored);
  for (std::string_view prefix : {std::string_view("Custom"), std::string_view("自定义")}) {
    if (StartsWith(name, prefix)) {
      name = std::string(custom_word) + name.substr(prefix.size());
      break;
    }
  }
  for (std::string_view suffix : {std::string_view("Copy"), std::string_view("复制")}) {
    if (EndsWith(name, suffix)) {
      // "%s %s" of the part before the word (its own blank included) and the word.
      name = name.substr(0, name.find(suffix)) + " " + std::string(copy_word);
      break;
    }
  }
  return name;
}

std::string DescribedMacroName(std::string_view stored, std::int32_t language_id,
                               std::string_view custom_word) {
  std::string name(stored);
  for (const LanguageWords& l : Languages()) {
    if (l.language != language_id) continue;
    for (std::string_view w : l.custom_words) {
      if (StartsWith(name, w)) {
        name = std::string(custom_word) + name.substr(w.size());
        break;
      }
    }
    for (std::string_view w : l.copy_words) {
      if (EndsWith(name, w)) {
        name = name.substr(0, name.find(w)) + " " + std::string(l.copy_word);
        break;
      }
    }
  }
  return name;
}

}  // namespace qv::macros
