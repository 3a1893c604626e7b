// Profile files: what an export writes, that an import into another profile gives the same
// values, and that a hostile or broken file stores nothing the pages would refuse.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "exchange/profile_file.h"
#include "lighting/light_jobs.h"
#include "performance/perf_fixture.h"

namespace qv::test {
namespace {

// Opens the database file straight through SQLite, outside the store, and runs the statement. It
// returns true only if both the open and the exec succeeded, and it closes the connection either
// way.
bool RawExec(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  const bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The file is read in binary mode so the CRLF line ends survive for exact matching.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// SetUp gives the profile a sensor and rate capability to check DPI and rates against. It enables
// lighting with all six modes, adds a second profile in other as the import target, and creates
// default lights in both so light settings exist to read and update.
class ProfileFileTest : public PerfFixture {
 protected:
  void SetUp() override {
    Connect(kStrix);  // sensor 149: DPI 100 to 26000 in steps of 50; every report rate
    state.set_sensor_code(149);
    state.set_rate_capability(7);
    state.UpdateModel([](ModelState& m) {
      m.light = true;
      m.light_modes = {true, true, true, true, true, true};
    });
    ProfileRecord record;
    record.name = "Profile 2";
    other = store.AddProfile(record);
    lighting::EnsureDefaultLights(context, profile);
    lighting::EnsureDefaultLights(context, other);
  }
  // Stores one key assignment for profile p and fails the test unless the store returns a positive
  // id.
  void Assign(std::int32_t p, std::int32_t key, std::int32_t kind, std::int32_t value,
              std::int32_t value2, const std::string& desc) {
    KeyAssignment a;
    a.profile = p;
    a.key_code = key;
    a.macro_type = kind;
    a.macro_value = value;
    a.macro_value2 = value2;
    a.macro_desc = desc;
    ASSERT_GT(store.StoreAssignment(a), 0);
  }
  // The string starts empty and is returned as GetConfigValue leaves it.
  std::string Value(std::int32_t p, std::string_view key) {
    std::string v;
    store.GetConfigValue(p, key, v);
    return v;
  }
  std::string Path(const std::string& name) const { return folder.path() + name; }
  // Wraps body in the XML declaration, profile and profileinfo (named "x") with CRLF line ends,
  // the same shape an export writes.
  std::string Write(const std::string& name, const std::string& body) const {
    std::ofstream(Path(name), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"x\">\r\n"
        << body << "</profileinfo>\r\n</profile>\r\n";
    return Path(name);
  }
  std::int32_t other = 0;
};

TEST_F(ProfileFileTest, ExportThenImportIntoAnotherProfileGivesTheSameValues) {
  Assign(profile, 2, 2, 0x04, 0x01, "Ctrl + A");
  // The ampersand and quotes in this description check that the export escapes them.
  Assign(profile, 3, 3, 8, 0, "Mute & \"more\"");
  Macro m;
  m.name = "Boss";
  m.play_times = 1;
  const std::int32_t macro = store.CreateMacroWith(m);
  Assign(profile, 4, 4, macro, 0, "Boss");
  ASSERT_TRUE(lighting::SelectLightMode(context, profile, 3));
  LightSetting steady;
  ASSERT_TRUE(store.ReadLightSetting(profile, 3, steady));
  steady.brightness = 2;
  steady.color_value1 = 0x123456;
  ASSERT_TRUE(store.UpdateLightSetting(profile, 3, steady));
  Store("dpi_count", "3");
  Store("dpi_index", "2");
  Store("dpi_group2_value", "2450");
  Store("dpi_group2_rgb", "65280");
  Store("report_rate", "16");
  Store("button_respondtime", "12");
  Store("sleep_light", "30");

  // The profile is exported under the name "Profile 1" into a file called MyGame.xml.
  const exchange::ExportResult saved = exchange::ExportProfile(context, profile, "Profile 1", Path("MyGame.xml"));
  ASSERT_TRUE(saved.ok) << saved.error;
  const std::string text = ReadAll(Path("MyGame.xml"));
  // rfind with position 0 finds the prefix only at the start, so 0 means the text begins with it.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n"
                       "<profileinfo name=\"Profile 1\">\r\n<keyitems>\r\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("macro_desc=\"Mute &amp; &quot;more&quot;\""), std::string::npos) << text;
  EXPECT_NE(text.find("<Lightitems lightmode=\"3\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<Mouse_DPI dpi_flag=\"6\" dpi_index=\"2\" dpi_count=\"3\">"), std::string::npos)
      << text;

  // The import goes into the second profile, which takes its new name from the file name, not from
  // the profileinfo name inside.
  const exchange::ImportResult imported = exchange::ImportProfile(context, other, Path("MyGame.xml"));
  ASSERT_TRUE(imported.ok) << imported.error;
  EXPECT_EQ(imported.skipped, 0);
  EXPECT_EQ(imported.macros_dropped, 0);
  EXPECT_EQ(imported.new_name, "MyGame");
  std::vector<ProfileRecord> profiles;
  store.LoadProfiles(profiles);
  // Index 1 is the second profile, the import target.
  EXPECT_EQ(profiles.at(1).name, "MyGame");
  std::vector<KeyAssignment> rows;
  ASSERT_EQ(store.ReadAssignments(other, rows), 3);
  EXPECT_EQ(rows[0].macro_desc, "Ctrl + A");
  // The macro button keeps its macro id because that macro exists in this store.
  EXPECT_EQ(rows[2].macro_value, macro);
  EXPECT_EQ(store.GetActiveLightMode(other), 3);
  LightSetting back;
  ASSERT_TRUE(store.ReadLightSetting(other, 3, back));
  EXPECT_EQ(back.brightness, 2);
  EXPECT_EQ(back.color_value1, 0x123456);
  for (const char* key : {"dpi_count", "dpi_index", "dpi_group2_value", "dpi_group2_rgb",
                          "report_rate", "button_respondtime", "sleep_light"})
    EXPECT_EQ(Value(other, key), Value(profile, key)) << key;
  // Only report_rate was stored on the source profile, yet the target also reads 16 under
  // report_rate_wireless.
  EXPECT_EQ(Value(other, "report_rate_wireless"), "16");
}

// Whatever the file says, the profile gets only values the pages could have stored.
TEST_F(ProfileFileTest, ValuesThePagesWouldRefuseAreSkippedAndCounted) {
  // Values stored beforehand, so the checks below can show that refused file values leave them as
  // they were.
  Store("dpi_count", "4");
  Store("dpi_index", "1");
  Store("report_rate", "1");
  // A row on the other profile, checked at the end to show the import touched only its target.
  Assign(other, 3, 1, 5, 0, "Forward");
  const std::string path = Write(
      "evil.xml",
      "<keyitems>\r\n"
      "<item key_code=\"0\" macro_type=\"9\" macro_value=\"1\" macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"off\"/>\r\n"
      "<item key_code=\"25\" macro_type=\"1\" macro_value=\"1\" macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"\"/>\r\n"
      "<item key_code=\"2\" macro_type=\"7\" macro_value=\"3\" macro_value2=\"9\" macro_value3=\"0\" macro_desc=\"\"/>\r\n"
      "<item key_code=\"2\" macro_type=\"2\" macro_value=\"5\" macro_value2=\"1\" macro_value3=\"0\" macro_desc=\"Ctrl + A\"/>\r\n"
      "<item key_code=\"4\" macro_type=\"3\" macro_value=\"x\" macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"\"/>\r\n"
      "</keyitems>\r\n"
      "<Lightitems lightmode=\"9\">\r\n"
      "<item light_mode=\"1\" brightness=\"9\" speed=\"2\" direction=\"0\" colorful=\"1\" colorindex=\"0\" "
      "color_value1=\"0\" color_value2=\"0\" color_value3=\"0\" color_value4=\"0\" color_value5=\"0\" "
      "color_value6=\"0\" color_value7=\"0\"/>\r\n"
      "</Lightitems>\r\n"
      "<Mouse_DPI dpi_flag=\"1\" dpi_index=\"5\" dpi_count=\"0\">\r\n"
      "<DPI1 value=\"26001\" color=\"-1\"/>\r\n<DPI2 value=\"1650\" color=\"255\"/>\r\n"
      "<DPI3 value=\"1630\" color=\"16777216\"/>\r\n"
      "</Mouse_DPI>\r\n"
      "<Mouse>\r\n<button_respondtime value=\"30\"/>\r\n<report_rate value=\"3\"/>\r\n"
      "<sensor_flag value=\"256\"/>\r\n<liftoff_height value=\"2\"/>\r\n<sleep_light value=\"7\"/>\r\n"
      "<move_wakeup value=\"1\"/>\r\n</Mouse>\r\n");
  const exchange::ImportResult r = exchange::ImportProfile(context, profile, path);
  ASSERT_TRUE(r.ok) << r.error;
  // primary, key 25, fire interval 3, media "x", light mode 9, brightness 9, count 0, index 5,
  // DPI1 value and colour, DPI3 value and colour, response 30, rate 3, sensor 256, sleep 7.
  EXPECT_EQ(r.skipped, 16);
  std::vector<KeyAssignment> rows;
  // Key 2 appears twice in the file. The entry with type 7 and interval 3 is refused, so only the
  // type-2 entry is stored.
  ASSERT_EQ(store.ReadAssignments(profile, rows), 1);
  EXPECT_EQ(rows[0].key_code, 2);
  EXPECT_EQ(rows[0].macro_desc, "Ctrl + B");  // rebuilt from usage 5, not the file's text
  // The file's count 0 and index 5 are refused, so the earlier 4 and 1 remain.
  EXPECT_EQ(Value(profile, "dpi_count"), "4");
  EXPECT_EQ(Value(profile, "dpi_index"), "1");
  EXPECT_EQ(Value(profile, "dpi_flag"), "1");
  // DPI1 26001 lies above 26000. DPI3 1630 is not a multiple of 50. Colour -1 and 16777216 (one
  // past 0xFFFFFF) are refused. Only the file's DPI2 pair, 1650 and 255, is stored, and it lands
  // under the dpi_group1 keys.
  EXPECT_EQ(Value(profile, "dpi_group1_value"), "1650");
  EXPECT_EQ(Value(profile, "dpi_group1_rgb"), "255");
  // Rate 3 is refused, so the earlier 1 remains. Lift-off height 2 and move wake-up 1 are
  // accepted.
  EXPECT_EQ(Value(profile, "report_rate"), "1");
  EXPECT_EQ(Value(profile, "liftoff_height"), "2");
  EXPECT_EQ(Value(profile, "move_wakeup"), "1");
  LightSetting flowing;
  ASSERT_TRUE(store.ReadLightSetting(profile, 1, flowing));
  // Brightness 9 is refused, so mode 1 keeps the brightness it already had, 4.
  EXPECT_EQ(flowing.brightness, 4);
  // The other profile was not touched.
  ASSERT_EQ(store.ReadAssignments(other, rows), 1);
}

TEST_F(ProfileFileTest, AMacroButtonKeepsItsMacroOnlyWhenThatMacroIsHere) {
  Macro m;
  m.name = "Boss";
  m.play_times = 1;
  const std::int32_t here = store.CreateMacroWith(m);
  // Builds one macro-button item; id is the macro number and name is the description the file
  // gives it.
  const auto item = [](int key, std::int32_t id, const char* name) {
    return "<item key_code=\"" + std::to_string(key) + "\" macro_type=\"4\" macro_value=\"" +
           std::to_string(id) + "\" macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"" + name +
           "\"/>\r\n";
  };
  // Three buttons: the right id and name, the right id with another name, and an id that does not
  // exist here. Only the first one survives.
  const std::string path = Write("macros.xml", "<keyitems>\r\n" + item(2, here, "Boss") +
                                                   item(3, here, "Other") + item(4, here + 7, "Boss") +
                                                   "</keyitems>\r\n");
  const exchange::ImportResult r = exchange::ImportProfile(context, profile, path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.macros_dropped, 2);
  std::vector<KeyAssignment> rows;
  ASSERT_EQ(store.ReadAssignments(profile, rows), 1);
  EXPECT_EQ(rows[0].key_code, 2);
}

TEST_F(ProfileFileTest, BrokenFilesAndRefusedWritesChangeNothing) {
  // An existing row, so the checks after each failed import show it was not deleted.
  Assign(profile, 3, 1, 5, 0, "Forward");
  std::ofstream(Path("broken.xml")) << "<profile><profileinfo>";
  std::ofstream(Path("macro.xml")) << "<macro/>";
  // A missing file, an unclosed document and a file whose root is not a profile must each fail and
  // say why.
  for (const char* name : {"missing.xml", "broken.xml", "macro.xml"}) {
    const exchange::ImportResult r = exchange::ImportProfile(context, profile, Path(name));
    EXPECT_FALSE(r.ok) << name;
    EXPECT_FALSE(r.error.empty());
  }
  // The database refuses a value half-way: the rename and the deleted buttons come back.
  const std::string path = Write("Half.xml", "<Mouse>\r\n<liftoff_height value=\"2\"/>\r\n</Mouse>\r\n");
  // The trigger aborts any update of t_configdata that sets a value to '2', the liftoff_height the
  // file writes. The store is then opened again over the changed database file.
  ASSERT_TRUE(RawExec(folder.path() + "perf_data1.db",
                      "CREATE TRIGGER no_lod BEFORE UPDATE ON t_configdata WHEN NEW.value = '2' "
                      "BEGIN SELECT RAISE(ABORT, 'no'); END;"));
  ASSERT_TRUE(store.OpenForModel(folder.path(), "perf"));
  const exchange::ImportResult r = exchange::ImportProfile(context, profile, path);
  EXPECT_FALSE(r.ok);
  std::vector<ProfileRecord> profiles;
  store.LoadProfiles(profiles);
  // The rename to "Half" did not stay.
  EXPECT_EQ(profiles.at(0).name, "Profile 1");
  std::vector<KeyAssignment> rows;
  EXPECT_EQ(store.ReadAssignments(profile, rows), 1);

  // Export into a directory that does not exist fails.
  EXPECT_FALSE(exchange::ExportProfile(context, profile, "p", Path("no/dir/p.xml")).ok);
}

TEST(ProfileFileName, TheFileNameWithoutXmlAndNeverEmpty) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/MyGame.xml", "MyGame"}, {"MyGame.XML", "MyGame"}, {"noext", "noext"},
      {"a.b.xml", "a.b"},               {"/x/.xml", ""},           {"dir/", ""},
      {"name.xm", "name.xm"},
  };
  // Everything up to the last slash is dropped, then a trailing .xml in any letter case, so
  // "name.xm" stays as it is and "a.b.xml" keeps its inner dot.
  for (const auto& [path, name] : cases) EXPECT_EQ(exchange::ProfileNameFromPath(path), name) << path;
}

}  // namespace
}  // namespace qv::test
