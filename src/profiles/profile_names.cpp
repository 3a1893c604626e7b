/*
 * Builds the names given to new profiles, turns a stored name into its shown form by swapping a
 * leading known word for the current language's word, and checks names a user types. The check
 * decodes one code point at a time, so the control, blank and length rules are all judged in
 * characters, not bytes.
 */
#include "profiles/profile_names.h"

#include "i18n/language_text.h"
#include "xml/xml_text.h"

namespace qv {

namespace {

// Control characters below 0x20 (tab, line feed ...), DEL and 0x80 to 0x9F, and the Unicode line
// and paragraph separators; any one of them makes a name kBadText.
bool IsControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// A space, a no-break space, the other Unicode space characters, a zero-width space or a byte
// order mark; a name made only of these counts as empty.
bool IsBlank(char32_t cp) {
  return cp == U' ' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

}  // namespace

std::string GeneratedProfileName(std::string_view word, std::int32_t number) {
  std::string name(word);
  name += ' ';
  name += std::to_string(number);
  return name;
}

std::string ProfileDisplayName(std::string_view stored, std::string_view word) {
  if (word.empty()) return std::string(stored);
  // The first word in kProfileWords that matches wins. Stored "Profile 3" keeps its rest " 3" as
  // it is, and stored "Profile3" gets a space put in before "3".
  for (std::string_view known : kProfileWords) {
    if (!stored.starts_with(known)) continue;
    const std::string_view rest = stored.substr(known.size());
    std::string shown(word);
    if (!rest.empty() && rest.front() != ' ') shown += ' ';
    shown += rest;
    return shown;
  }
  return std::string(stored);
}

std::string ProfileDisplayName(std::string_view stored) {
  return ProfileDisplayName(stored, LookupText(kProfileWordTextId));
}

ProfileNameCheck CheckProfileName(std::string_view name) {
  // UTF-8 is checked first, so NextCodePoint only ever sees well-formed sequences.
  if (!xml::IsValidUtf8(name)) return ProfileNameCheck::kBadText;
  std::size_t count = 0;
  bool blank = true;
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t cp = xml::NextCodePoint(name, pos);
    if (IsControl(cp)) return ProfileNameCheck::kBadText;
    if (!IsBlank(cp)) blank = false;
    // Counts code points: 64 three-byte characters make 192 bytes but count as 64, so they pass.
    ++count;
  }
  // The blank test comes before the length test, so 100 spaces give kEmpty. A control character
  // anywhere has already returned kBadText.
  if (blank) return ProfileNameCheck::kEmpty;
  if (count > kMaxProfileNameLength) return ProfileNameCheck::kTooLong;
  return ProfileNameCheck::kOk;
}

std::string_view DescribeProfileNameCheck(ProfileNameCheck check) {
  switch (check) {
    case ProfileNameCheck::kOk:
      return "the name is valid";
    case ProfileNameCheck::kEmpty:
      return "the name is empty";
    case ProfileNameCheck::kTooLong: {
      // Built once, on first use, so the returned view stays valid.
      static const std::string text =
          "the name is longer than " + std::to_string(kMaxProfileNameLength) + " characters";
      return text;
    }
    case ProfileNameCheck::kBadText:
      return "the name is not valid UTF-8 text or contains control characters";
  }
  // Reached only for a value outside the enumerators.
  return "the name is not valid";
}

}  // namespace qv
