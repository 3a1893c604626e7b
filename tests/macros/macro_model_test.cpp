// A macro's rows become the events the mouse plays; stored names are shown in the user's
// language.

#include <gtest/gtest.h>

#include "keys/key_codes.h"
#include "macros/macro_model.h"

namespace qv::macros {
namespace {

// Sets only type and value; the other fields keep their defaults.
MacroRecord Row(std::int32_t type, std::int32_t value) {
  MacroRecord r;
  r.type = type;
  r.value = value;
  return r;
}
MacroRecord Delay(int ms) { return Row(kDelay, ms); }
MacroRecord Down(int key) { return Row(kKeyDown, key); }
MacroRecord Up(int key) { return Row(kKeyUp, key); }

// The expected kind, delay and code of one device event.
struct Ev {
  std::uint8_t kind;
  std::uint16_t delay;
  std::uint8_t code;
};

// Delays are summed into the event before them: 50 ms before the first event and the 20 ms after
// it give 70. An event with no delay after it gets 1, and a sum of zero or less also becomes 1. A
// sum above 0xFFFF is capped. A row of type 6 or 7 makes no event and throws away the delays
// before it. Releases set the top bit of the kind (0x30 becomes 0xB0). Modifier keys send a bit
// under kind 0x20, and mouse buttons keep only the value's low byte under kind 0x10.
TEST(DeviceEvents, DelaysFoldIntoTheEventBeforeThem) {
  struct Case {
    const char* what;
    std::vector<MacroRecord> rows;
    std::vector<Ev> expected;
  };
  const Case cases[] = {
      {"press and release A", {Down('A'), Up('A')}, {{0x30, 1, 0x04}, {0xB0, 1, 0x04}}},
      {"leading and trailing delays",
       {Delay(50), Down('A'), Delay(20), Up('A'), Delay(30)},
       {{0x30, 70, 0x04}, {0xB0, 30, 0x04}}},
      {"left Windows travels as a modifier bit",
       {Down(keys::kLeftWin), Up(keys::kLeftWin)},
       {{0x20, 1, 0x08}, {0xA0, 1, 0x08}}},
      {"right Alt", {Down(keys::kRightAlt)}, {{0x20, 1, 0x40}}},
      {"mouse buttons keep the low byte", {Row(kButtonDown, 0x110), Row(kButtonUp, 2)},
       {{0x10, 1, 0x10}, {0x90, 1, 0x02}}},
      {"types 6 and 7 send nothing", {Row(6, 1), Row(7, 2)}, {}},
      {"delays only", {Delay(10), Delay(20)}, {}},
      {"a skipped row replaces the delays before it",
       {Down('A'), Delay(50), Row(6, 0), Delay(20), Up('A')},
       {{0x30, 20, 0x04}, {0xB0, 1, 0x04}}},
      {"zero and negative delays become 1", {Down('B'), Delay(0), Up('B'), Delay(-5)},
       {{0x30, 1, 0x05}, {0xB0, 1, 0x05}}},
      {"a delay beyond 16 bits is capped", {Down('C'), Delay(70000), Up('C')},
       {{0x30, 0xFFFF, 0x06}, {0xB0, 1, 0x06}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<protocol::MacroEvent> got = BuildDeviceEvents(c.rows);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.expected[i].kind) << i;
      EXPECT_EQ(got[i].delay_ms, c.expected[i].delay) << i;
      EXPECT_EQ(got[i].code, c.expected[i].code) << i;
    }
  }
}

// Only a whole default word followed by a number, and a whole copy word at the end, are replaced
// by the words passed in. Either stored language's word is recognised; names that merely contain
// the words stay as typed.
TEST(MacroNames, ListedNamesUseTheLanguagesWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"Custom 3", "Eigenes 3"},
      {"自定义 2", "Eigenes 2"},
      {"Macro 1 Copy", "Macro 1 Kopie"},
      {"Custom 2 复制", "Eigenes 2 Kopie"},
      {"Custom 12 Copy", "Eigenes 12 Kopie"},
      {"Gaming", "Gaming"},
      {"CopyCat", "CopyCat"},
      // Names the user typed stay as typed.
      {"Customize", "Customize"},
      {"Custom build", "Custom build"},
      {"MyCopy", "MyCopy"},
      {"Copy", "Copy"},
      {"Custom", "Custom"},
  };
  for (const auto& [stored, shown] : cases)
    EXPECT_EQ(ListedMacroName(stored, "Eigenes", "Kopie"), shown) << stored;
}

// Other languages' default and copy words are replaced by the ones for the given language; a
// language with no rule, such as 1031 here, changes nothing. The copy word is not passed in, so
// DescribedMacroName chooses it from the language.
TEST(MacroNames, ButtonDescriptionsReplaceOtherLanguagesWords) {
  struct Case {
    const char* stored;
    std::int32_t language;
    const char* shown;
  };
  const Case cases[] = {
      {"自定义 1", 1033, "Custom 1"},
      {"Custom 1 复制", 1033, "Custom 1 Copy"},
      {"Custom 1", 2052, "自定义 1"},
      {"Custom 1 Copy", 2052, "自定义 1 复制"},
      {"Custom 1", 1033, "Custom 1"},   // its own words stay
      {"自定义 1", 1031, "自定义 1"},   // a language without a rule changes nothing
      {"カスタム 4 Copy", 1049, "Пользоват 4 Копировать"},
      {"Customize", 2052, "Customize"},
      {"Photocopy", 2052, "Photocopy"},
  };
  // Supplies each language's own default word, as the caller would.
  const auto custom_word = [](std::int32_t language) {
    switch (language) {
      case 1033: return "Custom";
      case 2052: return "自定义";
      case 1049: return "Пользоват";
      default: return "Eigenes";
    }
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescribedMacroName(c.stored, c.language, custom_word(c.language)), c.shown)
        << c.stored << " in " << c.language;
}

// For a macro button (type 4), macro_value names a macro id. If that macro is in the list, the
// stored desc is shown in the language's words; if not, the fallback text passed in is shown.
// Other types show their stored desc unchanged.
TEST(MacroNames, AButtonWhoseMacroIsGoneShowsItsFactoryFunction) {
  KeyAssignment row;
  row.macro_type = 4;
  row.macro_value = 7;
  row.macro_desc = "Custom 1";
  Macro kept;
  kept.macro_id = 7;
  std::vector<Macro> macros{kept};
  EXPECT_EQ(ButtonDescription(row, macros, 2052, "自定义", "Back"), "自定义 1");
  macros.clear();
  EXPECT_EQ(ButtonDescription(row, macros, 2052, "自定义", "Back"), "Back");
  row.macro_type = 2;
  row.macro_desc = "Ctrl + A";
  EXPECT_EQ(ButtonDescription(row, macros, 2052, "自定义", "Back"), "Ctrl + A");
}

}  // namespace
}  // namespace qv::macros
