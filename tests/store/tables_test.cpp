/*
 * Checks the store's table operations for button assignments, light settings, macros and macro
 * events, each test on a fresh store from StoreTest. The helpers Assignment, Light and Event build
 * records with fixed filler fields, so a round trip can compare every column. Several tests add a
 * trigger through RawExec that aborts inserts carrying the value 7, then reopen the store and
 * check that a failed insert keeps the earlier rows and leaves no transaction open. The last test
 * runs every operation on a store that was never opened.
 */
#include "store/config_store.h"
#include "store_fixture.h"

#include <optional>

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Layout value, layout text and macro type are fixed and macro_value3 is zeroed; only profile,
// button, the two macro values and the description vary between calls.
KeyAssignment Assignment(std::int32_t profile, std::int32_t key_code, std::int32_t value,
                         std::int32_t value2, std::string desc = "desc") {
  KeyAssignment a;
  a.profile = profile;
  a.key_code = key_code;
  a.layout_value = 7;
  a.layout_desc = "layout";
  a.macro_type = 3;
  a.macro_value = value;
  a.macro_value2 = value2;
  a.macro_value3 = 0;
  a.macro_desc = std::move(desc);
  return a;
}

// --- button assignments ---

TEST_F(StoreTest, StoreAssignmentReplacesTheButtonsRowOrDropsIt) {
  // Each case stores a new assignment over an old one for profile 1, button 4; stored says whether
  // a row should exist afterwards.
  struct Case {
    const char* what;
    std::int32_t value;
    std::int32_t value2;
    bool stored;
  };
  // In the third case the new assignment is not written and the old row is gone as well, so the
  // button reads as absent and ReadAssignments counts 0.
  const Case cases[] = {
      {"function value", 0x0F, 0, true},
      {"fire count only", 0, 3, true},
      {"both zero means factory function", 0, 0, false},
  };
  for (const Case& c : cases) {
    // An older assignment of the same button is always replaced.
    ASSERT_GT(store_.StoreAssignment(Assignment(1, 4, 99, 0, "old")), 0);
    const std::int32_t id = store_.StoreAssignment(Assignment(1, 4, c.value, c.value2, "new"));
    KeyAssignment read;
    // A returned id above 0 means a row was written; 0 means none was.
    EXPECT_EQ(id > 0, c.stored) << c.what;
    EXPECT_EQ(store_.ReadAssignment(1, 4, read), c.stored) << c.what;
    std::vector<KeyAssignment> all;
    EXPECT_EQ(store_.ReadAssignments(1, all), c.stored ? 1 : 0) << c.what;
    if (c.stored) {
      EXPECT_EQ(read.key_id, id);
      EXPECT_EQ(read.macro_value, c.value);
      EXPECT_EQ(read.macro_value2, c.value2);
      EXPECT_EQ(read.macro_desc, "new");
    }
  }
}

// Replacing a button's function is one step: an insert that fails keeps the old row rather
// than leaving the button at its factory function, alone or inside a caller's transaction.
TEST_F(StoreTest, AFailedReplacementKeepsTheButtonsOldAssignment) {
  // The trigger rejects any button row whose macro_value is 7, so the replacement in the loop
  // fails while the old row for button 4 exists.
  ASSERT_TRUE(RawExec(File(), "CREATE TRIGGER no_sevens BEFORE INSERT ON t_key_macro_data "
                              "WHEN NEW.macro_value = 7 BEGIN SELECT RAISE(ABORT, 'no'); END;"));
  // The store is opened again after the schema was changed through a separate connection.
  ASSERT_TRUE(store_.OpenForModel(folder_.path(), "m1"));
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "inside a transaction" : "alone");
    ASSERT_GT(store_.StoreAssignment(Assignment(1, 4, 3, 0, "old")), 0);
    std::optional<SQLiteAutoTransaction> outer;
    // In the nested pass an outer transaction stays open across the failed store and the
    // successful one after it.
    if (nested) outer.emplace(&store_.connection());
    EXPECT_EQ(store_.StoreAssignment(Assignment(1, 4, 7, 0, "new")), 0);
    // The store goes on working after the failure.
    EXPECT_GT(store_.StoreAssignment(Assignment(1, 5, 2, 0, "other")), 0);
    // Releasing the outer transaction ends it before the old row is read back and the connection
    // is checked for an open transaction.
    outer.reset();
    KeyAssignment read;
    ASSERT_TRUE(store_.ReadAssignment(1, 4, read));
    EXPECT_EQ(read.macro_value, 3);
    EXPECT_EQ(read.macro_desc, "old");
    EXPECT_TRUE(store_.ReadAssignment(1, 5, read));
    EXPECT_FALSE(store_.connection().InTransaction());
  }
}

TEST_F(StoreTest, AssignmentColumnsRoundTripInOrder) {
  // A multibyte description checks that the text comes back unchanged.
  KeyAssignment a = Assignment(2, 5, 0x1234, 0x05, "Ctrl + Ä");
  a.macro_value3 = 9;
  const std::int32_t id = store_.StoreAssignment(a);
  ASSERT_GT(id, 0);
  KeyAssignment r;
  ASSERT_TRUE(store_.ReadAssignment(2, 5, r));
  EXPECT_EQ(r.key_id, id);
  EXPECT_EQ(r.profile, 2);
  // fn_layer is left as Assignment built it, and it reads back as 0.
  EXPECT_EQ(r.fn_layer, 0);
  EXPECT_EQ(r.key_code, 5);
  EXPECT_EQ(r.layout_value, 7);
  EXPECT_EQ(r.layout_desc, "layout");
  EXPECT_EQ(r.macro_type, 3);
  EXPECT_EQ(r.macro_value, 0x1234);
  EXPECT_EQ(r.macro_value2, 5);
  EXPECT_EQ(r.macro_value3, 9);
  EXPECT_EQ(r.macro_desc, "Ctrl + Ä");

  // Only the description of the row found by profile and button changes.
  EXPECT_TRUE(store_.UpdateAssignmentDescription(2, 5, "Macro 1"));
  ASSERT_TRUE(store_.ReadAssignment(2, 5, r));
  EXPECT_EQ(r.macro_desc, "Macro 1");
  // A button without a row reads as a new record.
  r.macro_value = 77;
  // macro_value was set to 77 just before, so reading 0 shows that the miss overwrote the output
  // record.
  EXPECT_FALSE(store_.ReadAssignment(2, 6, r));
  EXPECT_EQ(r.macro_value, 0);
  EXPECT_EQ(r.macro_desc, "");
}

TEST_F(StoreTest, AssignmentsAreReadFromLayerZeroOfTheirProfileOnly) {
  ASSERT_GT(store_.StoreAssignment(Assignment(1, 1, 1, 0)), 0);
  ASSERT_GT(store_.StoreAssignment(Assignment(1, 2, 2, 0)), 0);
  ASSERT_GT(store_.StoreAssignment(Assignment(2, 1, 3, 0)), 0);
  // Same profile, but fn_layer 1: it is stored, yet neither read below sees it.
  KeyAssignment layered = Assignment(1, 3, 4, 0);
  layered.fn_layer = 1;
  ASSERT_GT(store_.StoreAssignment(layered), 0);

  // The list starts with five placeholder entries, but the read reports only profile 1's two
  // layer-zero rows, in key_code order.
  std::vector<KeyAssignment> list(5);
  ASSERT_EQ(store_.ReadAssignments(1, list), 2);
  EXPECT_EQ(list[0].key_code, 1);
  EXPECT_EQ(list[1].key_code, 2);
  KeyAssignment r;
  EXPECT_FALSE(store_.ReadAssignment(1, 3, r));

  // Only profile 1's rows go; profile 2 keeps its single row.
  EXPECT_TRUE(store_.DeleteAssignments(1));
  EXPECT_EQ(store_.ReadAssignments(1, list), 0);
  EXPECT_EQ(store_.ReadAssignments(2, list), 1);
  EXPECT_TRUE(store_.DeleteAssignments(9));  // no rows: still success
}

// --- light settings ---

LightSetting Light(std::int32_t profile, std::int32_t mode, std::int32_t base) {
  // brightness through colorindex are base + 1 through base + 5, so different bases give different
  // rows; the name, colors, config_func, reserved and status are fixed.
  LightSetting l;
  l.profile = profile;
  l.name = "呼吸";
  l.mode = mode;
  l.brightness = base + 1;
  l.speed = base + 2;
  l.direction = base + 3;
  l.colorful = base + 4;
  l.colorindex = base + 5;
  l.color_value1 = 255;
  l.color_value2 = 65280;
  l.color_value3 = 16711680;
  l.color_value4 = 16776960;
  l.color_value5 = 65535;
  l.color_value6 = 16711935;
  l.color_value7 = 16777215;
  l.config_func = 0x813;
  l.reserved = 281;
  l.status = 0;
  return l;
}

// Every field but light_id, which the store assigns, is compared.
void ExpectSameSettings(const LightSetting& a, const LightSetting& b) {
  EXPECT_EQ(a.profile, b.profile);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(a.brightness, b.brightness);
  EXPECT_EQ(a.speed, b.speed);
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.colorful, b.colorful);
  EXPECT_EQ(a.colorindex, b.colorindex);
  EXPECT_EQ(a.color_value1, b.color_value1);
  EXPECT_EQ(a.color_value2, b.color_value2);
  EXPECT_EQ(a.color_value3, b.color_value3);
  EXPECT_EQ(a.color_value4, b.color_value4);
  EXPECT_EQ(a.color_value5, b.color_value5);
  EXPECT_EQ(a.color_value6, b.color_value6);
  EXPECT_EQ(a.color_value7, b.color_value7);
  EXPECT_EQ(a.config_func, b.config_func);
  EXPECT_EQ(a.reserved, b.reserved);
  EXPECT_EQ(a.status, b.status);
}

TEST_F(StoreTest, LightSettingsInsertReadUpdate) {
  EXPECT_EQ(store_.CountLightSettings(1), 0);
  const LightSetting two = Light(1, 2, 0);
  const std::int32_t id = store_.InsertLightSetting(two);
  ASSERT_GT(id, 0);
  // A later insert gets a larger id than the first.
  ASSERT_GT(store_.InsertLightSetting(Light(1, 3, 10)), id);
  ASSERT_GT(store_.InsertLightSetting(Light(2, 2, 20)), 0);
  EXPECT_EQ(store_.CountLightSettings(1), 2);

  LightSetting r;
  ASSERT_TRUE(store_.ReadLightSetting(1, 2, r));
  EXPECT_EQ(r.light_id, id);
  ExpectSameSettings(r, two);
  // Mode 5 has no row: the read fails and resets light_id to 0.
  EXPECT_FALSE(store_.ReadLightSetting(1, 5, r));
  EXPECT_EQ(r.light_id, 0);

  // Update writes brightness … reserved, never name, mode or status.
  LightSetting changed = Light(1, 9, 100);
  changed.name = "other";
  changed.status = 1;
  changed.color_value7 = 42;
  changed.config_func = 3;
  changed.reserved = 280;
  EXPECT_TRUE(store_.UpdateLightSetting(1, 2, changed));
  ASSERT_TRUE(store_.ReadLightSetting(1, 2, r));
  EXPECT_EQ(r.name, "呼吸");
  EXPECT_EQ(r.mode, 2);
  EXPECT_EQ(r.status, 0);
  // Light(1, 9, 100) gives brightness 101 and colorindex 105, while name, mode 2 and status 0 keep
  // the inserted values.
  EXPECT_EQ(r.brightness, 101);
  EXPECT_EQ(r.colorindex, 105);
  EXPECT_EQ(r.color_value7, 42);
  EXPECT_EQ(r.config_func, 3);
  EXPECT_EQ(r.reserved, 280);
  // The other profile's row of the same mode is untouched.
  ASSERT_TRUE(store_.ReadLightSetting(2, 2, r));
  // 21 is base 20 plus 1 from the insert, so the update did not reach profile 2.
  EXPECT_EQ(r.brightness, 21);

  std::vector<LightSetting> list;
  // Rows come back as modes 2 then 3, which is both insertion order and mode order here.
  ASSERT_EQ(store_.ReadLightSettings(1, list), 2);
  EXPECT_EQ(list[0].mode, 2);
  EXPECT_EQ(list[1].mode, 3);

  EXPECT_TRUE(store_.DeleteLightSettings(1));
  EXPECT_EQ(store_.CountLightSettings(1), 0);
  EXPECT_EQ(store_.CountLightSettings(2), 1);
}

TEST_F(StoreTest, ActiveLightModeIsTheOneRowWithStatusOne) {
  EXPECT_EQ(store_.GetActiveLightMode(1), 0);  // no rows
  // Four rows for profile 1, each inserted with status 0 by Light.
  for (std::int32_t mode : {1, 2, 3, 0}) ASSERT_GT(store_.InsertLightSetting(Light(1, mode, 0)), 0);
  ASSERT_GT(store_.InsertLightSetting(Light(2, 4, 0)), 0);
  ASSERT_TRUE(store_.SetActiveLightMode(2, 4));

  EXPECT_TRUE(store_.SetActiveLightMode(1, 3));
  EXPECT_EQ(store_.GetActiveLightMode(1), 3);
  EXPECT_TRUE(store_.SetActiveLightMode(1, 2));
  EXPECT_EQ(store_.GetActiveLightMode(1), 2);
  // After two switches exactly one row of profile 1 has status 1, so setting a mode clears the one
  // active before.
  EXPECT_THAT(RawQuery(File(), "SELECT count(*) FROM t_light_data WHERE profile = 1 AND status = 1"),
              ElementsAre("1"));
  // A mode without a row clears them all and still reports success.
  EXPECT_TRUE(store_.SetActiveLightMode(1, 5));
  // With no row at status 1 the result is 0, the same as for a profile without rows.
  EXPECT_EQ(store_.GetActiveLightMode(1), 0);
  EXPECT_THAT(RawQuery(File(), "SELECT count(*) FROM t_light_data WHERE profile = 1 AND status = 1"),
              ElementsAre("0"));
  EXPECT_EQ(store_.GetActiveLightMode(2), 4);  // another profile is left alone
}

// --- macros ---

TEST_F(StoreTest, MacrosCreateReadUpdateRename) {
  // CreateMacro fills in play_type 0, play_times 1, delay_type 1 and delay_time 0, as the reads
  // below show.
  const std::int32_t a = store_.CreateMacro("Custom 1");
  ASSERT_GT(a, 0);
  Macro m;
  ASSERT_TRUE(store_.ReadMacro(a, m));
  EXPECT_EQ(m.macro_id, a);
  EXPECT_EQ(m.name, "Custom 1");
  EXPECT_EQ(m.play_type, 0);
  EXPECT_EQ(m.play_times, 1);
  EXPECT_EQ(m.delay_type, 1);
  EXPECT_EQ(m.delay_time, 0);

  Macro imported;
  imported.macro_id = 500;  // ignored
  imported.name = "自定义 2";
  imported.play_type = 2;
  imported.play_times = 1;
  imported.delay_type = 2;
  imported.delay_time = 250;
  // CreateMacroWith keeps the given settings but assigns its own id, larger than a.
  const std::int32_t b = store_.CreateMacroWith(imported);
  ASSERT_GT(b, a);
  ASSERT_TRUE(store_.ReadMacro(b, m));
  EXPECT_EQ(m.name, "自定义 2");
  EXPECT_EQ(m.play_type, 2);
  EXPECT_EQ(m.delay_type, 2);
  EXPECT_EQ(m.delay_time, 250);

  EXPECT_TRUE(store_.RenameMacro(a, "Renamed"));
  m.macro_id = b;
  m.name = "Updated";
  m.play_type = 0;
  m.play_times = 999;
  m.delay_type = 0;
  m.delay_time = 0;
  // The update writes the name and the play fields, as the list below shows for name and
  // play_times.
  EXPECT_TRUE(store_.UpdateMacroSettings(m));

  std::vector<Macro> all;
  // Macros come back in creation order: a, then b.
  ASSERT_EQ(store_.ReadAllMacros(all), 2);
  EXPECT_EQ(all[0].name, "Renamed");
  EXPECT_EQ(all[1].name, "Updated");
  EXPECT_EQ(all[1].play_times, 999);
  // A missing id fails and clears the name.
  EXPECT_FALSE(store_.ReadMacro(12345, m));
  EXPECT_EQ(m.name, "");
}

// delay_time is 1000 plus the index, so a read can tell whether each delay stayed with its row.
MacroRecord Event(std::int32_t macro_id, std::int32_t index, std::int32_t type,
                  std::int32_t value, std::string desc) {
  MacroRecord r;
  r.macro_id = macro_id;
  r.type = type;
  r.record_index = index;
  r.value = value;
  r.delay_time = 1000 + index;
  r.desc = std::move(desc);
  return r;
}

TEST_F(StoreTest, RecordsReadBackSortedByIndex) {
  const std::int32_t id = store_.CreateMacro("m");
  ASSERT_GT(id, 0);
  // Inserted out of order, one by one and as a batch.
  ASSERT_GT(store_.AddRecord(Event(id, 2, 3, 65, "↑  A")), 0);
  // InsertRecords returns the number of rows it inserted, here 3.
  EXPECT_EQ(store_.InsertRecords({Event(id, 0, 2, 65, "↓  A"), Event(id, 3, 1, 20, "20 ms"),
                                  Event(id, 1, 1, 50, "50 ms")}),
            3);
  // id + 1 was never created as a macro, yet its event is accepted; it is the one that must
  // survive DeleteRecords(id).
  ASSERT_GT(store_.AddRecord(Event(id + 1, 0, 4, 1, "↓  LB")), 0);  // another macro's event

  std::vector<MacroRecord> list;
  // Only id's four events are read, sorted by record_index whatever the order of insertion.
  ASSERT_EQ(store_.ReadRecords(id, list), 4);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].record_index, static_cast<std::int32_t>(i));
    EXPECT_EQ(list[i].macro_id, id);
    EXPECT_EQ(list[i].delay_time, 1000 + static_cast<std::int32_t>(i));
  }
  EXPECT_EQ(list[0].desc, "↓  A");
  EXPECT_EQ(list[0].type, 2);
  EXPECT_EQ(list[0].value, 65);
  EXPECT_EQ(list[1].desc, "50 ms");
  EXPECT_EQ(list[2].desc, "↑  A");

  EXPECT_TRUE(store_.DeleteRecords(id));
  EXPECT_EQ(store_.ReadRecords(id, list), 0);
  EXPECT_EQ(store_.ReadRecords(id + 1, list), 1);
  // An empty batch inserts nothing and returns 0.
  EXPECT_EQ(store_.InsertRecords({}), 0);
}

TEST_F(StoreTest, DeleteMacroRemovesItsEventsButNotAssignments) {
  const std::int32_t keep = store_.CreateMacro("keep");
  const std::int32_t gone = store_.CreateMacro("gone");
  ASSERT_EQ(store_.InsertRecords({Event(keep, 0, 1, 5, "5 ms"), Event(gone, 0, 1, 6, "6 ms")}), 2);
  // The button plays gone: its macro_value is gone's id and its macro_type is 7.
  KeyAssignment plays = Assignment(1, 2, gone, 0);
  plays.macro_type = 7;
  ASSERT_GT(store_.StoreAssignment(plays), 0);

  // Deleting gone drops the macro and its events; keep's event and the button row stay.
  EXPECT_TRUE(store_.DeleteMacro(gone));
  Macro m;
  EXPECT_FALSE(store_.ReadMacro(gone, m));
  std::vector<MacroRecord> events;
  EXPECT_EQ(store_.ReadRecords(gone, events), 0);
  EXPECT_EQ(store_.ReadRecords(keep, events), 1);
  KeyAssignment a;
  EXPECT_TRUE(store_.ReadAssignment(1, 2, a));
  // A macro that does not exist: success, nothing deleted.
  EXPECT_TRUE(store_.DeleteMacro(9999));
  std::vector<Macro> all;
  // Only keep is left after the two deletes.
  EXPECT_EQ(store_.ReadAllMacros(all), 1);
}

// The batch runs in one transaction, yet a failed row does not stop the others.
TEST_F(StoreTest, InsertRecordsKeepsGoingAfterAFailedRow) {
  // Any macro event with value 7 is rejected, so the middle row of the batch fails.
  ASSERT_TRUE(RawExec(File(), "CREATE TRIGGER no_sevens BEFORE INSERT ON t_macrorecord "
                              "WHEN NEW.value = 7 BEGIN SELECT RAISE(ABORT, 'no'); END;"));
  ASSERT_TRUE(store_.OpenForModel(folder_.path(), "m1"));
  const std::int32_t id = store_.CreateMacro("m");
  // Two of three rows are stored: a and c keep indexes 0 and 2 and read back in that order.
  EXPECT_EQ(store_.InsertRecords({Event(id, 0, 1, 1, "a"), Event(id, 1, 1, 7, "b"),
                                  Event(id, 2, 1, 3, "c")}),
            2);
  std::vector<MacroRecord> list;
  ASSERT_EQ(store_.ReadRecords(id, list), 2);
  EXPECT_EQ(list[0].desc, "a");
  EXPECT_EQ(list[1].desc, "c");
  // No transaction is left open after the batch, even though one row failed.
  EXPECT_FALSE(store_.connection().InTransaction());
}

// The list replaces the events as a whole: indexes follow the list, and a row that cannot be
// stored leaves the old events untouched instead of a half-written macro.
TEST_F(StoreTest, StoreRecordListReplacesTheEventsInOneStep) {
  ASSERT_TRUE(RawExec(File(), "CREATE TRIGGER no_sevens BEFORE INSERT ON t_macrorecord "
                              "WHEN NEW.value = 7 BEGIN SELECT RAISE(ABORT, 'no'); END;"));
  ASSERT_TRUE(store_.OpenForModel(folder_.path(), "m1"));
  const std::int32_t id = store_.CreateMacro("m");
  const std::int32_t other = store_.CreateMacro("other");
  ASSERT_EQ(store_.InsertRecords({Event(id, 0, 1, 1, "old"), Event(other, 0, 1, 2, "kept")}), 2);

  // Indexes of the caller and macro ids are ignored: the position is the index.
  EXPECT_TRUE(store_.StoreRecordList(id, {Event(99, 5, 2, 65, "↓  A"), Event(99, 9, 3, 65, "↑  A"),
                                          Event(99, 0, 1, 30, "30 ms")}));
  std::vector<MacroRecord> list;
  ASSERT_EQ(store_.ReadRecords(id, list), 3);
  EXPECT_EQ(list[0].desc, "↓  A");
  EXPECT_EQ(list[1].desc, "↑  A");
  EXPECT_EQ(list[2].desc, "30 ms");
  // The third entry was given index 0 by the caller but sits at position 2, so its stored index is
  // 2.
  EXPECT_EQ(list[2].record_index, 2);
  EXPECT_EQ(list[2].delay_time, 1000);  // the timestamp survives

  // The second row hits the trigger, so the call fails and the three events stored before are
  // still read back.
  EXPECT_FALSE(store_.StoreRecordList(id, {Event(id, 0, 1, 4, "new"), Event(id, 1, 1, 7, "bad")}));
  ASSERT_EQ(store_.ReadRecords(id, list), 3);
  EXPECT_EQ(list[0].desc, "↓  A");
  EXPECT_FALSE(store_.connection().InTransaction());

  // An empty list clears id's events and reports success; other's event stays.
  EXPECT_TRUE(store_.StoreRecordList(id, {}));
  EXPECT_EQ(store_.ReadRecords(id, list), 0);
  EXPECT_EQ(store_.ReadRecords(other, list), 1);
}

// A rename reaches the buttons that play the macro in every profile, and only those.
TEST_F(StoreTest, RenameMacroAndAssignmentsRenamesEveryButtonPlayingIt) {
  const std::int32_t id = store_.CreateMacro("old");
  const std::int32_t other = store_.CreateMacro("other");
  struct Row {
    std::int32_t profile, key_code, type, value;
    const char* expected;
  };
  // Type 4 rows that play id are renamed; a type 4 row playing other and a type 3 row whose value
  // equals id keep desc.
  const Row rows[] = {
      {1, 3, 4, id, "new"},       {4, 5, 4, id, "new"},     {2, 3, 4, other, "desc"},
      {3, 3, 3, id, "desc"},  // a key function whose value happens to equal the id
  };
  for (const Row& r : rows) {
    KeyAssignment a = Assignment(r.profile, r.key_code, r.value, 0);
    a.macro_type = r.type;
    ASSERT_GT(store_.StoreAssignment(a), 0);
  }
  // The 4 passed here matches the macro_type of the rows that should be renamed; profiles 1 and 4
  // both get the new name.
  ASSERT_TRUE(store_.RenameMacroAndAssignments(id, "new", 4));
  Macro m;
  ASSERT_TRUE(store_.ReadMacro(id, m));
  EXPECT_EQ(m.name, "new");
  for (const Row& r : rows) {
    KeyAssignment a;
    ASSERT_TRUE(store_.ReadAssignment(r.profile, r.key_code, a));
    EXPECT_EQ(a.macro_desc, r.expected) << r.profile << "/" << r.key_code;
  }
}

// On a store that was never opened, each write returns 0 or false, and each read fails and leaves
// its output list empty even though the list started with two entries.
TEST(ConfigStoreTables, ClosedStoreFailsEveryTableOperationQuietly) {
  ConfigStore store;
  std::vector<KeyAssignment> keys(2);
  std::vector<LightSetting> lights(2);
  std::vector<Macro> macros(2);
  std::vector<MacroRecord> records(2);
  KeyAssignment a;
  a.macro_value = 1;
  EXPECT_EQ(store.StoreAssignment(a), 0);
  EXPECT_FALSE(store.ReadAssignment(1, 1, a));
  EXPECT_FALSE(store.UpdateAssignmentDescription(1, 1, "x"));
  EXPECT_EQ(store.ReadAssignments(1, keys), 0);
  EXPECT_THAT(keys, IsEmpty());
  EXPECT_FALSE(store.DeleteAssignments(1));
  EXPECT_EQ(store.CountLightSettings(1), 0);
  EXPECT_EQ(store.InsertLightSetting(LightSetting{}), 0);
  EXPECT_FALSE(store.UpdateLightSetting(1, 1, LightSetting{}));
  EXPECT_FALSE(store.SetActiveLightMode(1, 1));
  EXPECT_EQ(store.GetActiveLightMode(1), 0);
  LightSetting l;
  EXPECT_FALSE(store.ReadLightSetting(1, 1, l));
  EXPECT_EQ(store.ReadLightSettings(1, lights), 0);
  EXPECT_THAT(lights, IsEmpty());
  EXPECT_FALSE(store.DeleteLightSettings(1));
  EXPECT_EQ(store.CreateMacro("m"), 0);
  EXPECT_EQ(store.CreateMacroWith(Macro{}), 0);
  EXPECT_FALSE(store.RenameMacro(1, "n"));
  EXPECT_FALSE(store.UpdateMacroSettings(Macro{}));
  EXPECT_FALSE(store.DeleteMacro(1));
  Macro m;
  EXPECT_FALSE(store.ReadMacro(1, m));
  EXPECT_EQ(store.ReadAllMacros(macros), 0);
  EXPECT_THAT(macros, IsEmpty());
  EXPECT_EQ(store.AddRecord(MacroRecord{}), 0);
  EXPECT_EQ(store.InsertRecords({MacroRecord{}}), 0);
  EXPECT_EQ(store.ReadRecords(1, records), 0);
  EXPECT_THAT(records, IsEmpty());
  EXPECT_FALSE(store.DeleteRecords(1));
}

}  // namespace
}  // namespace qv::test
