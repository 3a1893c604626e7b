/*
 * Turns stored macro rows into the events sent to the mouse and builds the texts shown for events,
 * buttons and macro names. BuildDeviceEvents walks the rows once, converting each event row
 * through EventOf and folding delay rows into the event before them through DelayOf. EventText
 * rebuilds a row's text from its type and value, and the name functions swap the program's own
 * default and copy words without touching names the user typed.
 */
#include "macros/macro_model.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>

#include "keys/key_codes.h"
#include "keys/key_functions.h"

namespace qv::macros {
namespace {

std::uint16_t DelayOf(std::int64_t accumulated) {
  // A nonpositive total still waits 1 ms and totals over 65535 stop at 0xFFFF, e.g. 70000 ms
  // becomes 65535.
  if (accumulated <= 0) return 1;
  return static_cast<std::uint16_t>(accumulated > 0xFFFF ? 0xFFFF : accumulated);
}

std::optional<protocol::MacroEvent> EventOf(const MacroRecord& row) {
  protocol::MacroEvent e;
  switch (row.type) {
    case kKeyDown:
    case kKeyUp: {
      const bool down = row.type == kKeyDown;
      // Modifier keys travel as their modifier bit under the modifier event kinds instead of as a
      // usage code.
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
      // Only the low byte of the button mask is sent; delays and types 6 and 7 fall through to
      // nullopt.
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

// Only names the program made itself are translated: a new macro is "<word> <number>" and a
// copy "<name> <word>". A name the user typed, such as "Customize" or "MyCopy", stays as it is.
bool ReplaceDefaultWord(std::string& name, std::string_view word, std::string_view replacement) {
  // Matches only "<word> <digit>…": "Custom 3" becomes replacement + " 3", while "Customize" fails
  // the blank check and "Custom" alone the length check.
  if (!StartsWith(name, word) || name.size() < word.size() + 2 || name[word.size()] != ' ' ||
      !std::isdigit(static_cast<unsigned char>(name[word.size() + 1])))
    return false;
  name = std::string(replacement) + name.substr(word.size());
  return true;
}

bool ReplaceCopyWord(std::string& name, std::string_view word, std::string_view replacement) {
  const std::string suffix = " " + std::string(word);
  // The name needs text before " <word>": "Macro Copy" becomes "Macro " + replacement, but " Copy"
  // alone stays as it is.
  if (!EndsWith(name, suffix) || name.size() == suffix.size()) return false;
  name = name.substr(0, name.size() - suffix.size()) + " " + std::string(replacement);
  return true;
}

}  // namespace

std::vector<protocol::MacroEvent> BuildDeviceEvents(std::span<const MacroRecord> rows) {
  std::vector<protocol::MacroEvent> events;
  std::int64_t accumulated = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MacroRecord& row = rows[i];
    if (row.type == kDelay) {
      accumulated += row.value;
      // A trailing delay run has no later event to close it, so it goes to the last event; delays
      // with no event at all are dropped.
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
    // Types 6 and 7 close the event before them yet add none, so they take no slot on the device.
    if (const std::optional<protocol::MacroEvent> e = EventOf(row)) events.push_back(*e);
  }
  return events;
}

bool IsMacroButton(std::int32_t mask) {
  return std::find(std::begin(kMacroButtons), std::end(kMacroButtons), mask) !=
         std::end(kMacroButtons);
}

std::string EventText(std::int32_t type, std::int32_t value, const KeyNamer& name_of,
                      std::string_view other) {
  static constexpr std::string_view kDown = "\u2193  ";
  static constexpr std::string_view kUp = "\u2191  ";
  switch (type) {
    case kDelay:
      return std::to_string(value) + " ms";
    case kKeyDown:
    case kKeyUp: {
      const std::string name = name_of ? name_of(value) : keys::UsKeyName(value);
      return std::string(type == kKeyDown ? kDown : kUp) + name;
    }
    case kButtonDown:
    case kButtonUp: {
      std::string_view name;
      switch (value) {
        case 1: name = "LB"; break;
        case 2: name = "RB"; break;
        case 4: name = "MB"; break;
        case 8: name = "Backward"; break;
        case 16: name = "Forward"; break;
        default: name = "?"; break;
      }
      return std::string(type == kButtonDown ? kDown : kUp) + std::string(name);
    }
    default:
      return std::string(other);
  }
}

std::string ListedMacroName(std::string_view stored, std::string_view custom_word,
                            std::string_view copy_word) {
  std::string name(stored);
  // Each loop stops at the first word that matched, and both can apply: "Custom 3 Copy" becomes
  // custom_word + " 3 " + copy_word.
  for (std::string_view word : {std::string_view("Custom"), std::string_view("自定义")})
    if (ReplaceDefaultWord(name, word, custom_word)) break;
  for (std::string_view word : {std::string_view("Copy"), std::string_view("复制")})
    if (ReplaceCopyWord(name, word, copy_word)) break;
  return name;
}

std::string DescribedMacroName(std::string_view stored, std::int32_t language_id,
                               std::string_view custom_word) {
  std::string name(stored);
  for (const LanguageWords& l : Languages()) {
    // Only the table row with this id applies, so an unknown id leaves the name unchanged; the
    // default word is replaced by the caller's custom_word, the copy word by the row's copy_word.
    if (l.language != language_id) continue;
    for (std::string_view w : l.custom_words)
      if (ReplaceDefaultWord(name, w, custom_word)) break;
    for (std::string_view w : l.copy_words)
      if (ReplaceCopyWord(name, w, l.copy_word)) break;
  }
  return name;
}

std::string ButtonDescription(const KeyAssignment& row, std::span<const Macro> macros,
                              std::int32_t language_id, std::string_view custom_word,
                              const std::string& factory_text) {
  // A macro-play row whose value matches no listed macro id shows the factory text instead of a
  // name.
  if (row.macro_type == static_cast<std::int32_t>(keys::FunctionKind::kMacroPlay) &&
      std::none_of(macros.begin(), macros.end(),
                   [&row](const Macro& m) { return m.macro_id == row.macro_value; }))
    return factory_text;
  // The callback given to DescribeAssignment maps a macro name through DescribedMacroName for this
  // language.
  return keys::DescribeAssignment(row, [language_id, custom_word](const std::string& name) {
    return DescribedMacroName(name, language_id, custom_word);
  });
}

}  // namespace qv::macros
