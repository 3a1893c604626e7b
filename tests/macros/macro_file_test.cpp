// Macro files: what an export writes, that an import gives back the same macro, and that a
// hostile or broken file stores nothing it should not.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "keys/key_codes.h"
#include "macros/macro_file.h"
#include "store/store_fixture.h"

namespace qv::test {
namespace {

using macros::MacroFileLayout;

// Reads the whole file in binary mode, so the expected CRLF line ends compare byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes the text unchanged, in binary mode, so each test controls every byte the import reads.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class MacroFileTest : public StoreTest {
 protected:
  // Gives each event a delay_time of 1000 plus its position, a record_index equal to its position,
  // and the desc that EventText derives. The macro fields (3 plays, delay type 2, 25 ms) are what
  // the exported macroinfo element must show.
  std::int32_t MakeMacro(const std::string& name, std::vector<std::pair<int, int>> events) {
    Macro m;
    m.name = name;
    m.play_type = 0;
    m.play_times = 3;
    m.delay_type = 2;
    m.delay_time = 25;
    std::vector<MacroRecord> rows;
    for (const auto& [type, value] : events) {
      MacroRecord r;
      r.type = type;
      r.value = value;
      r.delay_time = 1000 + static_cast<int>(rows.size());
      r.record_index = static_cast<int>(rows.size());
      r.desc = macros::EventText(type, value);
      rows.push_back(r);
    }
    return store_.CreateMacroWithRecords(m, rows);
  }
  std::vector<MacroRecord> Records(std::int32_t id) {
    std::vector<MacroRecord> rows;
    store_.ReadRecords(id, rows);
    return rows;
  }
  // Joins by plain concatenation, so folder_.path() must end with a separator.
  std::string Path(const std::string& name) const { return folder_.path() + name; }
};

TEST_F(MacroFileTest, ASingleMacroFileReadsAsThePartSaysAndComesBackTheSame) {
  const std::int32_t id = MakeMacro("Custom 1", {{2, 'A'}, {1, 25}, {3, 'A'}});
  ASSERT_GT(id, 0);
  const macros::FileResult saved =
      macros::ExportMacro(store_, id, "Eigenes 1", Path("one"));  // no extension given
  ASSERT_TRUE(saved.ok) << saved.error;
  // The path had no extension, so ".xml" is added.
  EXPECT_EQ(saved.path, Path("one.xml"));
  // The expected file has CRLF line ends and one item per record. Each record's delay_time is
  // written as its timestamp and its record_index as index.
  EXPECT_EQ(ReadAll(saved.path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<macro>\r\n"
            "<macroinfo macro_name=\"Eigenes 1\" macro_type=\"0\" play_times=\"3\" "
            "delay_type=\"2\" delay_time=\"25\"/>\r\n"
            "<macroitems>\r\n"
            "<item desc=\"\xE2\x86\x93  A\" index=\"0\" type=\"2\" value=\"65\" timestamp=\"1000\"/>\r\n"
            "<item desc=\"25 ms\" index=\"1\" type=\"1\" value=\"25\" timestamp=\"1001\"/>\r\n"
            "<item desc=\"\xE2\x86\x91  A\" index=\"2\" type=\"3\" value=\"65\" timestamp=\"1002\"/>\r\n"
            "</macroitems>\r\n"
            "</macro>\r\n");

  const macros::ImportResult imported =
      macros::ImportMacros(store_, saved.path, MacroFileLayout::kSingle, {});
  ASSERT_TRUE(imported.ok) << imported.error;
  ASSERT_EQ(imported.created.size(), 1u);
  Macro back;
  ASSERT_TRUE(store_.ReadMacro(imported.created[0], back));
  // The import takes the name written in the file, not the stored original.
  EXPECT_EQ(back.name, "Eigenes 1");  // the name as the list showed it
  EXPECT_EQ(back.play_times, 3);
  EXPECT_EQ(back.delay_type, 2);
  EXPECT_EQ(back.delay_time, 25);
  const auto before = Records(id);
  const auto after = Records(imported.created[0]);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].type, before[i].type);
    EXPECT_EQ(after[i].value, before[i].value);
    EXPECT_EQ(after[i].record_index, before[i].record_index);
    EXPECT_EQ(after[i].desc, before[i].desc);
    EXPECT_EQ(after[i].delay_time, before[i].delay_time);
  }
}

TEST_F(MacroFileTest, AllMacrosComeBackAndEmptyOnesHaveNoRecordElement) {
  ASSERT_GT(MakeMacro("with", {{4, 1}, {5, 1}}), 0);
  ASSERT_GT(MakeMacro("empty", {}), 0);
  // The path already ends in ".XML", so ExportAllMacros keeps it unchanged.
  const macros::FileResult saved = macros::ExportAllMacros(store_, Path("all.XML"));
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.path, Path("all.XML"));
  const std::string text = ReadAll(saved.path);
  // A macro without records is a self-closing macro_item with no record_item element.
  EXPECT_NE(text.find("<macro_item macro_name=\"empty\" macro_type=\"0\" play_times=\"3\" "
                      "delay_type=\"2\" delay_time=\"25\"/>\r\n"),
            std::string::npos)
      << text;
  // The "with" macro's first record, type 4 with value 1, is written under record_item with a desc
  // derived from that event.
  EXPECT_NE(text.find("<record_item>\r\n<item desc=\"\xE2\x86\x93  LB\""), std::string::npos) << text;

  const macros::ImportResult imported =
      macros::ImportMacros(store_, saved.path, MacroFileLayout::kAll, {});
  ASSERT_TRUE(imported.ok) << imported.error;
  ASSERT_EQ(imported.created.size(), 2u);
  EXPECT_EQ(Records(imported.created[0]).size(), 2u);
  EXPECT_TRUE(Records(imported.created[1]).empty());
  std::vector<Macro> all;
  // Two macros made, plus the two that the import created.
  EXPECT_EQ(store_.ReadAllMacros(all), 4);
}

// Values of a file are brought into the pages' ranges, events are ordered by index and
// checked, and their texts come from what they do.
TEST_F(MacroFileTest, HostileValuesAreCheckedBeforeAnythingIsStored) {
  // There are 250 filler delays with indexes from 1000 up, so they sort after the named items and
  // fill the list up to the record cap.
  std::string items;
  for (int i = 0; i < 250; ++i)
    items += "<item desc=\"x\" index=\"" + std::to_string(1000 + i) + "\" type=\"1\" value=\"5\"/>";
  const std::string text =
      "<macro><macroinfo macro_name=\"evil\" macro_type=\"7\" play_times=\"100000\" "
      "delay_type=\"2\" delay_time=\"-4\"/><macroitems>"
      "<item desc=\"&#x2193;  A\" index=\"2\" type=\"2\" value=\"66\" timestamp=\"9\"/>"
      "<item desc=\"first\" index=\"1\" type=\"1\" value=\"-50\"/>"
      "<item desc=\"same index, later\" index=\"2\" type=\"3\" value=\"66\"/>"
      "<item desc=\"unknown\" index=\"3\" type=\"12\" value=\"1\"/>"
      "<item desc=\"no usage\" index=\"4\" type=\"2\" value=\"255\"/>"
      "<item desc=\"no such button\" index=\"5\" type=\"4\" value=\"3\"/>"
      "<item desc=\"huge delay\" index=\"6\" type=\"1\" value=\"99999999999\"/>"
      "<item desc=\"kept as is\" index=\"7\" type=\"6\" value=\"3\"/>"
      "<item desc=\"no index\" type=\"2\" value=\"67\"/>" +
      items + "</macroitems></macro>";
  macros::ImportRules rules;
  rules.device_type = 120;
  // Reads from a string, so ReadMacroText's checks are seen without anything being stored.
  const macros::ReadResult read = macros::ReadMacroText(text, MacroFileLayout::kSingle, rules);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.macros.size(), 1u);
  const macros::FileMacro& m = read.macros[0];
  EXPECT_EQ(m.macro.play_type, 0);
  // play_times 100000 is limited to 999 for device type 120 and to 255 for type 201. delay_time -4
  // becomes 1, and macro_type 7 becomes play_type 0.
  EXPECT_EQ(m.macro.play_times, 999);
  EXPECT_EQ(m.macro.delay_time, 1);
  ASSERT_EQ(m.events.size(), macros::kMaxRecords);
  const struct {
    int type;
    int value;
    const char* desc;
  } first[] = {
      {2, 67, "\xE2\x86\x93  C"},  // no index reads as 0
      {1, 1, "1 ms"},
      {2, 66, "\xE2\x86\x93  B"},  // the file said A; the event presses B
      {3, 66, "\xE2\x86\x91  B"},
      {1, 65535, "65535 ms"},
      {6, 3, "kept as is"},
      {1, 5, "5 ms"},
  };
  // Events are sorted by index, keeping file order for equal indexes (the two index-2 items), and
  // then renumbered from 0. A delay of -50 becomes 1 and 99999999999 becomes 65535; only type 6
  // keeps the file's desc.
  for (std::size_t i = 0; i < std::size(first); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.events[i].record_index, static_cast<int>(i));
    EXPECT_EQ(m.events[i].type, first[i].type);
    EXPECT_EQ(m.events[i].value, first[i].value);
    EXPECT_EQ(m.events[i].desc, first[i].desc);
  }
  // Three named items are dropped (type 12, key value 255, type 4 with value 3). Six named items
  // and 194 fillers fill a cap of 200, so 56 fillers are skipped: 59 in all.
  EXPECT_EQ(read.skipped_events, 3 + (250 - (200 - 6)));

  rules.device_type = 201;
  EXPECT_EQ(macros::ReadMacroText(text, MacroFileLayout::kSingle, rules).macros[0].macro.play_times,
            255);
}

TEST_F(MacroFileTest, BrokenFilesAndRefusedInsertsLeaveTheStoreAsItWas) {
  // The macroinfo tag is never closed, so the XML cannot be parsed.
  WriteAll(Path("broken.xml"), "<macro><macroinfo macro_name=\"x\"></macro>");
  WriteAll(Path("other.xml"), "<profile/>");
  const struct {
    std::string path;
    MacroFileLayout layout;
    const char* said;
  } cases[] = {
      {Path("missing.xml"), MacroFileLayout::kSingle, "not a readable XML file"},
      {Path("broken.xml"), MacroFileLayout::kSingle, "not a readable XML file"},
      {Path("other.xml"), MacroFileLayout::kSingle, "holds no macro"},
      {Path("other.xml"), MacroFileLayout::kAll, "holds no macro"},
  };
  for (const auto& c : cases) {
    const macros::ImportResult r = macros::ImportMacros(store_, c.path, c.layout, {});
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_NE(r.error.find(c.said), std::string::npos) << r.error;
  }
  std::vector<Macro> all;
  // None of the failed imports stored a macro.
  EXPECT_EQ(store_.ReadAllMacros(all), 0);

  // The store refuses the second event: the macro is not kept half.
  WriteAll(Path("two.xml"),
           "<macro><macroinfo macro_name=\"m\"/><macroitems>"
           "<item index=\"0\" type=\"2\" value=\"65\"/><item index=\"1\" type=\"2\" value=\"66\"/>"
           "</macroitems></macro>");
  // The trigger aborts any record insert whose value is 66, that is the second event of two.xml.
  // The store is then opened again after this raw SQL.
  ASSERT_TRUE(RawExec(File(), "CREATE TRIGGER no_b BEFORE INSERT ON t_macrorecord "
                              "WHEN NEW.value = 66 BEGIN SELECT RAISE(ABORT, 'no'); END;"));
  ASSERT_TRUE(store_.OpenForModel(folder_.path(), "m1"));
  const macros::ImportResult r = macros::ImportMacros(store_, Path("two.xml"), MacroFileLayout::kSingle, {});
  EXPECT_FALSE(r.ok);
  // The failure is counted per macro, and the macro row that was already made is gone too: no
  // macro, and no records under id 1.
  EXPECT_EQ(r.failed_macros, 1);
  EXPECT_EQ(store_.ReadAllMacros(all), 0);
  std::vector<MacroRecord> rows;
  EXPECT_EQ(store_.ReadRecords(1, rows), 0);
}

TEST_F(MacroFileTest, ExportsSayWhyTheyFailed) {
  const std::int32_t id = MakeMacro("m", {{2, 'A'}});
  const macros::FileResult r = macros::ExportMacro(store_, id, "m", Path("no/such/dir/m.xml"));
  EXPECT_FALSE(r.ok);
  // The error carries the system's own text for the missing directory.
  EXPECT_NE(r.error.find("No such file or directory"), std::string::npos) << r.error;
  // An id with no stored macro cannot be exported.
  EXPECT_FALSE(macros::ExportMacro(store_, 9999, "m", Path("x.xml")).ok);
}

// ".xml" is compared without regard to case and only at the end of the whole string. So
// "a.xml.bak" and "dir.xml/a" get it added, and a bare ".xml" gets a second one.
TEST(MacroFileName, XmlIsAddedOnlyWhenMissing) {
  const std::pair<const char*, const char*> cases[] = {
      {"a", "a.xml"},           {"a.xml", "a.xml"},       {"a.XML", "a.XML"},
      {"a.xml.bak", "a.xml.bak.xml"}, {".xml", ".xml.xml"}, {"dir.xml/a", "dir.xml/a.xml"},
      {"my macro", "my macro.xml"},
  };
  for (const auto& [given, expected] : cases)
    EXPECT_EQ(macros::WithXmlExtension(given), expected) << given;
}

}  // namespace
}  // namespace qv::test
