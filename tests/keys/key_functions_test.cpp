// Button functions: the rules every road shares before a row is stored, the texts the button
// list shows, and the key-combination text.

#include <gtest/gtest.h>

#include "i18n/language_text.h"
#include "keys/key_functions.h"
#include "store/store_fixture.h"

namespace qv::test {
namespace {

using keys::Assignment;
using keys::FunctionKind;
using keys::StoreResult;

TEST(KeyCombinationText, ModifiersThenTheKeyAsTheButtonListShowsThem) {
  struct Case {
    const char* key;
    bool shift, ctrl, win, alt;
    const char* text;
    int bits;
  };
  // Modifiers come in the order Shift, Ctrl, Win, Alt, joined by "+ ", with " + " before the key;
  // the bits are Ctrl 1, Shift 2, Win 4 and Alt 8, so Shift with Ctrl gives 3.
  const Case cases[] = {
      {"A", true, true, false, false, "Shift+ Ctrl + A", 3},
      {"", false, true, false, false, "Ctrl", 1},
      {"F5", false, false, false, false, "F5", 0},
      {"", false, false, false, false, "", 0},
      {"Tab", true, true, true, true, "Shift+ Ctrl+ Win+ Alt + Tab", 15},
      {"", false, false, true, true, "Win+ Alt", 12},
  };
  for (const Case& c : cases) {
    const keys::Combination got = keys::KeyCombinationText(c.key, c.shift, c.ctrl, c.win, c.alt);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.modifiers, c.bits) << c.text;
  }
}

TEST(KeyFunctions, EveryRoadRefusesWhatTheMouseCannotTake) {
  struct Case {
    const char* what;
    Assignment a;
    StoreResult expected;
  };
  // Button 0 is refused as primary, and buttons 21 and -1, kind 10 and values past a kind's menu
  // are out of range; a key combination needs a key or a modifier and a usage below 256; a fire
  // key refuses interval 4 and count 256 but takes interval 255 with count 0; macro 0 is refused.
  const Case cases[] = {
      {"middle click on button 3", {2, FunctionKind::kMouseFunction, 2, 0, ""}, StoreResult::kStored},
      {"anything on the primary button", {0, FunctionKind::kDisabled, 1, 0, ""},
       StoreResult::kPrimaryLocked},
      {"button past the table", {21, FunctionKind::kMouseFunction, 1, 0, ""},
       StoreResult::kOutOfRange},
      {"negative button", {-1, FunctionKind::kMouseFunction, 1, 0, ""}, StoreResult::kOutOfRange},
      {"kind 10", {3, static_cast<FunctionKind>(10), 1, 0, ""}, StoreResult::kOutOfRange},
      {"mouse function 11", {3, FunctionKind::kMouseFunction, 11, 0, ""},
       StoreResult::kOutOfRange},
      {"wheel up: known though not offered", {3, FunctionKind::kMouseFunction, 7, 0, ""},
       StoreResult::kStored},
      {"media key 9", {3, FunctionKind::kMediaKey, 9, 0, ""}, StoreResult::kOutOfRange},
      {"Ctrl alone", {3, FunctionKind::kKeyCombination, 0, 1, "Ctrl"}, StoreResult::kStored},
      {"no key, no modifier", {3, FunctionKind::kKeyCombination, 0, 0, ""},
       StoreResult::kOutOfRange},
      {"usage above a byte", {3, FunctionKind::kKeyCombination, 256, 0, ""},
       StoreResult::kOutOfRange},
      {"fire interval 4", {3, FunctionKind::kFireKey, 4, 3, ""}, StoreResult::kOutOfRange},
      {"fire interval 255 count 0", {3, FunctionKind::kFireKey, 255, 0, ""}, StoreResult::kStored},
      {"fire count 256", {3, FunctionKind::kFireKey, 50, 256, ""}, StoreResult::kOutOfRange},
      {"macro 0", {3, FunctionKind::kMacroPlay, 0, 0, ""}, StoreResult::kOutOfRange},
      {"disabled", {3, FunctionKind::kDisabled, 1, 0, ""}, StoreResult::kStored},
      {"system shortcut 11 (cut)", {3, FunctionKind::kSystemShortcut, 11, 0, ""},
       StoreResult::kStored},
  };
  // Refusals are returned as values, so a caller checks the result before anything is stored.
  for (const Case& c : cases) EXPECT_EQ(keys::CheckFunction(c.a), c.expected) << c.what;
}

TEST_F(StoreTest, StoringReplacesTheButtonsRowAndRefusalsLeaveTheStoreAlone) {
  // Storing the same button twice must leave one row, and the two refused calls that follow must
  // write nothing.
  ASSERT_EQ(keys::StoreFunction(store_, 1, {2, FunctionKind::kMouseFunction, 1, 0, "x"}),
            StoreResult::kStored);
  ASSERT_EQ(keys::StoreFunction(store_, 1, {2, FunctionKind::kMouseFunction, 1, 0, "x"}),
            StoreResult::kStored);
  EXPECT_EQ(keys::StoreFunction(store_, 1, {0, FunctionKind::kMediaKey, 6, 0, "v"}),
            StoreResult::kPrimaryLocked);
  EXPECT_EQ(keys::StoreFunction(store_, 1, {2, FunctionKind::kFireKey, 1, 1, "f"}),
            StoreResult::kOutOfRange);
  std::vector<KeyAssignment> rows;
  ASSERT_EQ(store_.ReadAssignments(1, rows), 1);
  // The row keeps the button as key_code, the kind as macro_type (kMouseFunction is stored as 1)
  // and the value as macro_value.
  EXPECT_EQ(rows[0].key_code, 2);
  EXPECT_EQ(rows[0].macro_type, 1);
  EXPECT_EQ(rows[0].macro_value, 1);

  ASSERT_EQ(keys::StoreFunction(store_, 1, {4, FunctionKind::kDisabled, 1, 0, "d"}),
            StoreResult::kStored);
  // Resetting button 2 removes only its row and leaves button 4's; ResetAllButtons then empties
  // profile 1, so the read counts 0.
  EXPECT_TRUE(keys::ResetButton(store_, 1, 2));
  ASSERT_EQ(store_.ReadAssignments(1, rows), 1);
  EXPECT_EQ(rows[0].key_code, 4);
  EXPECT_TRUE(keys::ResetAllButtons(store_, 1));
  EXPECT_EQ(store_.ReadAssignments(1, rows), 0);
}

TEST(KeyFunctions, DescriptionsFollowTheLanguageWhereTheMenuIsFixed) {
  // Builds a stored row with just the kind, value and stored text that these cases vary.
  const auto row = [](std::int32_t kind, std::int32_t value, const char* desc) {
    KeyAssignment r;
    r.macro_type = kind;
    r.macro_value = value;
    r.macro_desc = desc;
    return r;
  };
  struct Case {
    KeyAssignment r;
    std::string expected;
  };
  // For a known value of a kind with a fixed menu, the description is the current language's text
  // and the stored text is ignored; an unknown value, kinds 2 and 5, mode function 2 and the
  // unknown kind 42 keep the stored text.
  const Case cases[] = {
      {row(1, 1, "stored"), LookupText(106)},
      {row(1, 3, "stored"), LookupText(107)},
      {row(1, 99, "stored"), "stored"},
      {row(3, 6, "stored"), LookupText(117)},
      {row(8, 11, "stored"), LookupText(36)},
      {row(6, 1, "stored"), LookupText(151)},
      {row(6, 2, "stored"), "stored"},  // the second mode function keeps its stored text
      {row(6, 5, "stored"), LookupText(154)},
      {row(2, 4, "Ctrl + A"), "Ctrl + A"},
      {row(5, 1, "DPI +"), "DPI +"},
      {row(7, 50, "stored"), LookupText(161)},
      {row(9, 1, "stored"), LookupText(139)},
      {row(42, 1, "stored"), "stored"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keys::DescribeAssignment(c.r), c.expected)
        << c.r.macro_type << "/" << c.r.macro_value;
  // For kind 4 the stored text goes through the given function, which wraps it in angle brackets
  // here to show that it was called.
  EXPECT_EQ(keys::DescribeAssignment(row(4, 3, "Macro 1"),
                                     [](const std::string& n) { return "<" + n + ">"; }),
            "<Macro 1>");
}

TEST(KeyFunctions, KeywordsAreFoundWithinTheirKindAndEveryEntryHasOne) {
  // Keywords are matched within one kind: dpi-cycle is a DPI function but no media key, and a
  // key-combination search finds nothing.
  const keys::MenuEntry* e = keys::FindEntryByKeyword(FunctionKind::kMediaKey, "Volume-Up");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, 6);
  e = keys::FindEntryByKeyword(FunctionKind::kDpiFunction, "dpi-cycle");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, 3);
  EXPECT_EQ(keys::FindEntryByKeyword(FunctionKind::kMediaKey, "dpi-cycle"), nullptr);
  EXPECT_EQ(keys::FindEntryByKeyword(FunctionKind::kKeyCombination, "a"), nullptr);
  // For every kind with a menu, each entry is found again by its own keyword at the same address,
  // so keywords are unique within a kind and the lookup returns table entries, not copies.
  for (FunctionKind k : {FunctionKind::kMouseFunction, FunctionKind::kMediaKey,
                         FunctionKind::kSystemShortcut, FunctionKind::kDpiFunction,
                         FunctionKind::kModeFunction}) {
    for (const keys::MenuEntry& entry : keys::EntriesOf(k))
      EXPECT_EQ(keys::FindEntryByKeyword(k, entry.keyword), &entry) << entry.keyword;
  }
}

}  // namespace
}  // namespace qv::test
