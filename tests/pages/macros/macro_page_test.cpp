// The Macros page in the headless main window on the virtual mouse: recording from key events
// carrying the keys' positions, the event editor, the macro list's operations, the files, and
// the macro that reaches the mouse for a button that plays it, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window_fixture.h"
#include "macros/macro_model.h"
#include "pages/keys/key_page.h"
#include "pages/macros/macro_page.h"
#include "protocol/commands.h"
#include "sim/mouse_memory.h"

namespace qv::test {
namespace {

using namespace macro_ctl;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Texts = std::vector<std::string>;

// Tab index of the Macros page. The next two ids are the window's tab bar and profile button,
// which recording must disable.
constexpr int kMacrosTab = 3;
constexpr int kWindowTabBar = 48;
constexpr int kWindowProfileButton = 45;

// XKB keycodes (evdev + 8).
constexpr std::uint32_t kXkbA = 38;
constexpr std::uint32_t kXkbB = 56;
constexpr std::uint32_t kXkbC = 54;
constexpr std::uint32_t kXkbD = 40;
constexpr std::uint32_t kXkbLeftShift = 50;

// Fake time for the page. Open resets it to 1'000'000 and Type sets it before each key, so every
// event gets a chosen time. It is atomic so that a read from another thread never races with these
// stores.
std::atomic<std::int64_t> g_now{1'000'000};
std::int64_t FakeClock() {
  return g_now.load();
}

// Builds a key event as the window receives it, with the XKB code in native_scan_code. A
// layout_name such as "a" makes the inserted row show "a", where recording shows "A".
DUI::MWindow::KeyInput Key(std::uint32_t xkb, bool up = false, bool repeat = false,
                           std::string layout_name = {}) {
  DUI::MWindow::KeyInput k;
  k.native_scan_code = xkb;
  k.up = up;
  k.auto_repeat = repeat;
  k.layout_name = std::move(layout_name);
  return k;
}

// Builds a row for Seed. macros::EventText makes its text from type and value, and the timestamp
// goes into delay_time. Type 1 shows as a delay such as "30 ms".
MacroRecord Row(std::int32_t type, std::int32_t value, std::int32_t timestamp = 0) {
  MacroRecord r;
  r.type = type;
  r.value = value;
  r.delay_time = timestamp;
  r.desc = macros::EventText(type, value);
  return r;
}

class MacroPageTest : public MainWindowTest {
 protected:
  // The window holds page_ and key_page_ by raw pointer, so they are released only after the base
  // TearDown.
  void TearDown() override {
    MainWindowTest::TearDown();
    page_.reset();
    key_page_.reset();
  }

  void Open(std::int32_t type = kStrixPro) {
    // The clock is reset before the window starts, so every test's times count from 1'000'000.
    g_now = 1'000'000;
    page_->SetClock(&FakeClock);
    ASSERT_TRUE(mouse_->PlugCable(type, true));
    MainWindowOptions options = Options();
    options.pages = {page_.get()};
    Start(std::move(options));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(window_->CurrentDeviceType(), type);
    window_->SelectTab(kMacrosTab);
    Pump();
    type_ = type;
    // The writes made during start-up are dropped, so a test sees only what it causes.
    backend_->ClearWrites();
  }

  template <class T>
  T& Control(int id) {
    // A missing control records a failure that names its id.
    T* c = window_->GetControlAs<T>(id);
    EXPECT_NE(c, nullptr) << id;
    return *c;
  }
  DUI::MDialog& W() { return *window_; }
  DUI::MacroList& List() { return Control<DUI::MacroList>(kMacroList); }
  DUI::CRecordList& Records() { return Control<DUI::CRecordList>(kRecordList); }
  std::int32_t Profile() { return window_->State().current_profile(); }

  // A macro made through the store, the page loaded again and showing it.
  std::int32_t Seed(const std::string& name, const std::vector<MacroRecord>& rows) {
    // The macro is made through the store, so the list shows it only after RefreshMacros.
    // Selecting the row whose data is the new id then makes it the page's selected macro.
    const std::int32_t id = store_.CreateMacro(name);
    EXPECT_GT(id, 0);
    EXPECT_TRUE(store_.StoreRecordList(id, rows));
    page_->RefreshMacros();
    for (int i = 0; i < List().GetItemCount(); ++i)
      if (List().GetItemData(i) == id) {
        EXPECT_TRUE(W().SelectItem(kMacroList, i));
      }
    EXPECT_EQ(page_->SelectedMacro(), id);
    return id;
  }
  std::int32_t NewMacro() {
    // The page selects the macro it creates, so its id is read back from the selection.
    EXPECT_TRUE(W().Click(kNewMacro));
    return page_->SelectedMacro();
  }

  Texts Shown() {
    Texts out;
    for (const auto& r : Records().GetRecordItems()) out.push_back(r.text);
    return out;
  }
  std::vector<MacroRecord> Stored(std::int32_t id) {
    std::vector<MacroRecord> rows;
    store_.ReadRecords(id, rows);
    return rows;
  }
  Texts StoredTexts(std::int32_t id) {
    Texts out;
    for (const MacroRecord& r : Stored(id)) out.push_back(r.desc);
    return out;
  }
  Macro StoredMacro(std::int32_t id) {
    Macro m;
    EXPECT_TRUE(store_.ReadMacro(id, m));
    return m;
  }
  // Stamps the key with time `at`. DeliverKey returns false when no keyboard capture is running,
  // and the failure message says so.
  void Type(std::uint32_t xkb, bool up, std::int64_t at, bool repeat = false) {
    g_now = at;
    EXPECT_TRUE(W().DeliverKey(Key(xkb, up, repeat))) << "no capture runs";
  }
  void Menu(int control, int command) {
    // The menu answer is primed before the click that opens the menu. The macro list opens its
    // menu through the more button of its current row, the record list through a right click on
    // its current row, and any other control through a plain click.
    host_.AnswerMenu(command);
    if (control == kMacroList)
      ASSERT_TRUE(W().ClickMore(kMacroList, List().GetCurSel()));
    else if (control == kRecordList)
      ASSERT_TRUE(W().RightClick(kRecordList, Records().GetCurSel()));
    else
      ASSERT_TRUE(W().Click(control));
    Pump();
  }
  void AssignToButton(std::int32_t profile, std::int32_t key_code, std::int32_t macro,
                      const std::string& desc) {
    KeyAssignment a;
    a.profile = profile;
    a.key_code = key_code;
    // The assignment is written straight to the store with macro_type 4, which every test here
    // uses for a button that plays a macro. The returned id must be positive.
    a.macro_type = 4;
    a.macro_value = macro;
    a.macro_desc = desc;
    ASSERT_GT(store_.StoreAssignment(a), 0);
  }

  std::unique_ptr<MacroPage> page_ = std::make_unique<MacroPage>();
  std::unique_ptr<KeyPage> key_page_;  // for the tests of both pages
  std::int32_t type_ = 0;
};

// ---- recording ----------------------------------------------------------------------------

struct DelayCase {
  // radio is the delay-mode button to click, and fixed is null for modes without a typed delay.
  // rows holds the expected texts, and settings the expected delay type and time.
  const char* name;
  int radio;
  const char* fixed;  // typed into the delay field
  Texts rows;
  Macro settings;
};

class RecordByDelayMode : public MacroPageTest, public ::testing::WithParamInterface<DelayCase> {};

// A then B typed (with an auto-repeat of A and a minute's pause before B's release), then
// the stop 20 ms later: what lands between the keys follows the delay mode.
TEST_P(RecordByDelayMode, DelaysFollowTheModeAndTheStopAddsTheLastOne) {
  const DelayCase& c = GetParam();
  Open();
  const std::int32_t id = NewMacro();
  ASSERT_TRUE(W().Click(c.radio));
  if (c.fixed != nullptr) {
    ASSERT_TRUE(W().TypeText(kDelayField, c.fixed));
    ASSERT_TRUE(W().EndEdit(kDelayField));
  }
  ASSERT_TRUE(W().Click(kRecord));
  ASSERT_TRUE(page_->Recording());
  Type(kXkbA, false, 1'000'100);
  Type(kXkbA, false, 1'000'120, true);  // auto-repeat: not an event
  Type(kXkbA, true, 1'000'150);
  Type(kXkbB, false, 1'000'400);
  // B is released 60000 ms after its press. The recorded mode shows this gap as 31000 ms.
  Type(kXkbB, true, 1'060'400);
  // The stop comes 20 ms after the last release; the recorded and fixed modes end with a delay row
  // for it.
  g_now = 1'060'420;
  ASSERT_TRUE(W().Click(kRecord));
  EXPECT_FALSE(page_->Recording());
  EXPECT_EQ(Shown(), c.rows);
  EXPECT_EQ(StoredTexts(id), c.rows);
  const Macro m = StoredMacro(id);
  EXPECT_EQ(m.delay_type, c.settings.delay_type);
  EXPECT_EQ(m.delay_time, c.settings.delay_time);
  // Rows of one recording each have their own timestamp, counted from the start.
  const std::vector<MacroRecord> rows = Stored(id);
  // Row i carries 1'000'001 + i whatever the delay mode, so for example the eight recorded rows
  // carry 1'000'001 to 1'000'008.
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].delay_time, 1'000'000 + static_cast<std::int32_t>(i) + 1);
}

// Builds expected settings: in the cases below, delay type 0, 1 and 2 go with none, recorded and
// fixed, and the fixed mode also keeps its typed time.
Macro Settings(std::int32_t delay_type, std::int32_t delay_time) {
  Macro m;
  m.delay_type = delay_type;
  m.delay_time = delay_time;
  return m;
}

// In the recorded case each gap is a time difference: 1'000'150 − 1'000'100 = 50 and 1'000'400 −
// 1'000'150 = 250. The fixed case puts the typed 25 after every event, the stop included.
INSTANTIATE_TEST_SUITE_P(
    Modes, RecordByDelayMode,
    ::testing::Values(
        DelayCase{"none", kNoDelay, nullptr, {"↓  A", "↑  A", "↓  B", "↑  B"}, Settings(0, 0)},
        DelayCase{"recorded",
                  kRecordedDelay,
                  nullptr,
                  {"↓  A", "50 ms", "↑  A", "250 ms", "↓  B", "31000 ms", "↑  B", "20 ms"},
                  Settings(1, 0)},
        DelayCase{"fixed",
                  kFixedDelay,
                  "25",
                  {"↓  A", "25 ms", "↑  A", "25 ms", "↓  B", "25 ms", "↑  B", "25 ms"},
                  Settings(2, 25)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(MacroPageTest, RecordingLocksThePageTabsAndProfileButtonAndSaysWhatItHears) {
  Open();
  NewMacro();
  ASSERT_TRUE(W().Click(kRecord));
  // While recording, the note is shown and its text mentions this window.
  EXPECT_TRUE(Control<DUI::MControl>(kRecordingNote).IsShown());
  EXPECT_THAT(Control<DUI::MText>(kRecordingNote).GetTitle(), HasSubstr("this window"));
  EXPECT_EQ(Control<DUI::CIconButton>(kRecord).GetIconImage(), "icon\\icon_stop_rec.png");
  // The lists, edit buttons, delay and play options, and the window's tab bar and profile button
  // are all disabled. Only the record button stays enabled, so the user can stop.
  for (int id : {kMacroList, kNewMacro, kDeleteMacro, kRecordList, kInsert, kDeleteEvent,
                 kDeleteAll, kNoDelay, kRecordedDelay, kFixedDelay, kPlayLoop1, kPlayLoop2,
                 kPlayCount, kCountField, kMoveUp, kMoveDown, kWindowTabBar, kWindowProfileButton})
    EXPECT_FALSE(Control<DUI::MControl>(id).IsEnabled()) << id;
  EXPECT_TRUE(Control<DUI::MControl>(kRecord).IsEnabled());
  ASSERT_TRUE(W().Click(kRecord));
  // After the stop, the lists, the count controls and the window's navigation are enabled again.
  for (int id :
       {kMacroList, kRecordList, kPlayCount, kCountField, kWindowTabBar, kWindowProfileButton})
    EXPECT_TRUE(Control<DUI::MControl>(id).IsEnabled()) << id;
  // The fixed-delay field stays off: its mode is not chosen.
  EXPECT_FALSE(Control<DUI::MControl>(kDelayField).IsEnabled());
  EXPECT_FALSE(Control<DUI::MControl>(kRecordingNote).IsShown());
  // The stop also releases the keyboard capture.
  EXPECT_FALSE(W().HasKeyboardCapture());
}

// Every way a recording ends without the record button leaves no key held in the macro.
TEST_F(MacroPageTest, FocusLossAndTheMouseGoingAwayStopWithTheReleasesOfHeldKeys) {
  Open();
  const std::int32_t id = NewMacro();
  ASSERT_TRUE(W().Click(kNoDelay));
  ASSERT_TRUE(W().Click(kRecord));
  Type(kXkbA, false, 1'000'100);
  Type(kXkbLeftShift, false, 1'000'200);
  // Losing activation stops the recording and appends releases for the held keys in reverse order,
  // Shift first and then A.
  W().Deactivate();
  EXPECT_FALSE(page_->Recording());
  EXPECT_FALSE(W().DeliverKey(Key(kXkbB)));  // another window's keys never arrive
  EXPECT_THAT(StoredTexts(id), ElementsAre("↓  A", "↓  Shift", "↑  Shift", "↑  A"));

  // The mouse unplugged: the worker learns it, the UI thread stops the recording.
  const std::int32_t second = NewMacro();
  ASSERT_TRUE(W().Click(kRecord));
  Type(kXkbC, false, 1'000'300);
  ASSERT_TRUE(mouse_->PlugCable(type_, false));
  // The stop arrives asynchronously, so the test waits for it. The held C then gets its release.
  ASSERT_TRUE(WaitFor([&] { return !page_->Recording(); }));
  EXPECT_THAT(StoredTexts(second), ElementsAre("↓  C", "↑  C"));
  EXPECT_TRUE(Control<DUI::MControl>(kWindowTabBar).IsEnabled());
}

TEST_F(MacroPageTest, TheEventLimitStopsTheRecordingAndNoMacroSelectedStartsNothing) {
  Open();
  std::vector<MacroRecord> full;
  // Thirty rows fill the macro up to the limit this test then hits.
  for (int i = 0; i < 15; ++i) {
    full.push_back(Row(macros::kKeyDown, 'A'));
    full.push_back(Row(macros::kKeyUp, 'A'));
  }
  const std::int32_t id = Seed("full", full);
  // The answer is primed before the key that brings up the box.
  host_.AnswerMessageBox(DUI::kIdOk);
  ASSERT_TRUE(W().Click(kRecord));
  // The first key into a full macro stops the recording with message 386 and adds nothing.
  Type(kXkbB, false, 1'000'100);
  EXPECT_FALSE(page_->Recording());
  ASSERT_EQ(host_.message_boxes().size(), 1u);
  EXPECT_EQ(host_.message_boxes()[0].text, LookupText(386));
  EXPECT_EQ(Stored(id).size(), 30u);

  // A new recording stops after 30 events: B pressed and released 15 times into an empty one.
  const std::int32_t empty = NewMacro();
  ASSERT_TRUE(W().Click(kNoDelay));
  ASSERT_TRUE(W().Click(kRecord));
  host_.AnswerMessageBox(DUI::kIdOk);
  // Every key is guarded by Recording(), so no key follows the one that ends the recording. Either
  // way, 30 rows are stored.
  for (int i = 0; i < 16 && page_->Recording(); ++i) {
    Type(kXkbB, false, 1'001'000 + i);
    if (page_->Recording()) Type(kXkbB, true, 1'001'000 + i);
  }
  EXPECT_FALSE(page_->Recording());
  EXPECT_EQ(Stored(empty).size(), 30u);

  // Nothing selected: the page says so.
  List().SetCurSel(-1);
  host_.AnswerMessageBox(DUI::kIdOk);
  ASSERT_TRUE(W().Click(kRecord));
  EXPECT_FALSE(page_->Recording());
  EXPECT_EQ(host_.message_boxes().back().text, LookupText(387));
}

// ---- the event editor ---------------------------------------------------------------------

TEST_F(MacroPageTest, ChangingTheKeyOfAPressOrReleaseChangesItsPartner) {
  Open();
  const std::int32_t id = NewMacro();
  ASSERT_TRUE(W().Click(kNoDelay));
  ASSERT_TRUE(W().Click(kRecord));
  Type(kXkbA, false, 1'000'100);
  Type(kXkbB, false, 1'000'200);
  Type(kXkbA, true, 1'000'300);
  Type(kXkbB, true, 1'000'400);
  Type(kXkbA, false, 1'000'500);
  Type(kXkbA, true, 1'000'600);
  ASSERT_TRUE(W().Click(kRecord));
  ASSERT_THAT(Shown(), ElementsAre("↓  A", "↓  B", "↑  A", "↑  B", "↓  A", "↑  A"));

  // Selects a row, focuses the editor's key field and presses a new key there, then clears the
  // focus.
  auto change = [&](int row, std::uint32_t xkb) {
    ASSERT_TRUE(W().SelectItem(kRecordList, row));
    ASSERT_TRUE(Control<DUI::MControl>(kEditorField).IsShown());
    ASSERT_TRUE(W().Focus(kEditorField));
    ASSERT_TRUE(W().DeliverKey(Key(xkb)));
    W().SetFocusTo(nullptr);
  };
  change(0, kXkbC);  // the first press of A: its release is row 2, not row 5
  EXPECT_THAT(Shown(), ElementsAre("↓  C", "↓  B", "↑  C", "↑  B", "↓  A", "↑  A"));
  change(3, kXkbD);  // a release: its press is row 1
  EXPECT_THAT(Shown(), ElementsAre("↓  C", "↓  D", "↑  C", "↑  D", "↓  A", "↑  A"));
  EXPECT_EQ(StoredTexts(id), Shown());
  std::vector<int> values;
  for (const MacroRecord& r : Stored(id)) values.push_back(r.value);
  // The stored values are the characters 'C', 'D' and 'A', compared as ints.
  EXPECT_THAT(values, ElementsAre('C', 'D', 'C', 'D', 'A', 'A'));
}

TEST_F(MacroPageTest, InsertedClicksAndKeysGoAfterTheSelectionAndChangeAsPairs) {
  Open();
  const std::int32_t id = NewMacro();
  // A left click inserted into an empty macro becomes four rows (press, 10 ms, release, 10 ms),
  // indexed 0 to 3.
  Menu(kInsert, macro_cmd::kInsertLeftClick);
  EXPECT_THAT(Shown(), ElementsAre("↓  LB", "10 ms", "↑  LB", "10 ms"));
  std::vector<int> indexes;
  for (const MacroRecord& r : Stored(id)) indexes.push_back(r.record_index);
  EXPECT_THAT(indexes, ElementsAre(0, 1, 2, 3));

  // The button of the click: both rows follow.
  ASSERT_TRUE(W().SelectItem(kRecordList, 0));
  auto& buttons = Control<DUI::MComboBox>(kEditorButton);
  ASSERT_TRUE(buttons.IsShown());
  // The button is chosen by item data 3, not by its position in the list.
  for (int i = 0; i < buttons.GetItemCount(); ++i)
    if (buttons.GetItemData(i) == 3) {
      ASSERT_TRUE(W().SelectItem(kEditorButton, i));
    }
  EXPECT_THAT(StoredTexts(id), ElementsAre("↓  RB", "10 ms", "↑  RB", "10 ms"));
  EXPECT_EQ(Stored(id)[2].value, 2);

  // A key from the small dialog, after row 1.
  ASSERT_TRUE(W().SelectItem(kRecordList, 1));
  // The key dialog is scripted to receive A with layout text "a". Its press and release, each
  // followed by 10 ms, go in after row 1 and so sit inside the RB pair.
  host_.AnswerModal("RecordEditDlg", [](DUI::MWindow& w) {
    EXPECT_TRUE(w.DeliverKey(Key(kXkbA, false, false, "a")));
  });
  Menu(kInsert, macro_cmd::kInsertKey);
  EXPECT_THAT(StoredTexts(id),
              ElementsAre("↓  RB", "10 ms", "↓  a", "10 ms", "↑  a", "10 ms", "↑  RB", "10 ms"));
  // The dialog closed without a key inserts nothing.
  host_.AnswerModal("RecordEditDlg", {}, DUI::kIdCancel);
  Menu(kInsert, macro_cmd::kInsertKey);
  // The macro still has the 8 rows from before.
  EXPECT_EQ(Stored(id).size(), 8u);

  // A right click selects another row: the editor follows it instead of editing a stale one.
  ASSERT_TRUE(W().SelectItem(kRecordList, 0));
  // With the menu answered 0, the right click on row 1 still moves the editor to that row, which
  // then shows type 3 and the delay 10.
  host_.AnswerMenu(0);
  ASSERT_TRUE(W().RightClick(kRecordList, 1));
  EXPECT_EQ(Control<DUI::MComboBox>(kEditorType).GetCurData(), 3);
  EXPECT_EQ(Control<DUI::MEdit>(kEditorField).GetEditText(), "10");

  // A delay typed out of range is brought into 1 … 10000.
  for (const auto& [typed, stored] : {std::pair{"0", "1 ms"}, std::pair{"20000", "10000 ms"}}) {
    ASSERT_TRUE(W().SelectItem(kRecordList, 1));
    ASSERT_TRUE(W().TypeText(kEditorField, typed));
    ASSERT_TRUE(W().EndEdit(kEditorField));
    EXPECT_EQ(StoredTexts(id)[1], stored);
  }
}

struct MoveCase {
  const char* name;
  int selected;
  int command;
  Texts order;
};

class MoveEvents : public MacroPageTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveEvents, TheSelectedEventMovesAndTheListIsStored) {
  const MoveCase& c = GetParam();
  Open();
  const std::int32_t id =
      Seed("m", {Row(1, 1), Row(1, 2), Row(1, 3), Row(1, 4)});  // "1 ms" … "4 ms"
  ASSERT_TRUE(W().SelectItem(kRecordList, c.selected));
  // Up and Down use the page's buttons; the other commands go through the record list's context
  // menu.
  if (c.command == macro_cmd::kMoveUp)
    ASSERT_TRUE(W().Click(kMoveUp));
  else if (c.command == macro_cmd::kMoveDown)
    ASSERT_TRUE(W().Click(kMoveDown));
  else
    Menu(kRecordList, c.command);
  EXPECT_EQ(Shown(), c.order);
  EXPECT_EQ(StoredTexts(id), c.order);
}

// Moving the first row up or to the top, or the last row down, leaves the order unchanged.
// DeleteAll empties the list whatever row is selected.
INSTANTIATE_TEST_SUITE_P(
    Commands, MoveEvents,
    ::testing::Values(
        MoveCase{"Top", 2, macro_cmd::kMoveTop, {"3 ms", "1 ms", "2 ms", "4 ms"}},
        MoveCase{"TopOfFirst", 0, macro_cmd::kMoveTop, {"1 ms", "2 ms", "3 ms", "4 ms"}},
        MoveCase{"Up", 1, macro_cmd::kMoveUp, {"2 ms", "1 ms", "3 ms", "4 ms"}},
        MoveCase{"UpOfFirst", 0, macro_cmd::kMoveUp, {"1 ms", "2 ms", "3 ms", "4 ms"}},
        MoveCase{"Down", 1, macro_cmd::kMoveDown, {"1 ms", "3 ms", "2 ms", "4 ms"}},
        MoveCase{"DownOfLast", 3, macro_cmd::kMoveDown, {"1 ms", "2 ms", "3 ms", "4 ms"}},
        MoveCase{"Bottom", 0, macro_cmd::kMoveBottom, {"2 ms", "3 ms", "4 ms", "1 ms"}},
        MoveCase{"DeleteAll", 1, macro_cmd::kDeleteAll, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The mouse takes 101 events: the page counts what the macro would send and refuses an
// insert beyond it, before a macro that cannot be sent exists.
TEST_F(MacroPageTest, TheCountOfDeviceEventsIsShownAndAnInsertBeyondTheMouseIsRefused) {
  Open();
  std::vector<MacroRecord> rows;
  // Fifty press-release pairs make 100 device events out of the 101 allowed.
  for (int i = 0; i < 50; ++i) {
    rows.push_back(Row(macros::kKeyDown, 'A'));
    rows.push_back(Row(macros::kKeyUp, 'A'));
  }
  const std::int32_t id = Seed("long", rows);
  EXPECT_EQ(Control<DUI::MText>(kEventCount).GetTitle(), "100 / 101 events");
  host_.AnswerMessageBox(DUI::kIdOk);
  // A left click would add two device events, making 102 > 101, so it is refused with a box naming
  // 101 and the rows stay at 100.
  Menu(kInsert, macro_cmd::kInsertLeftClick);
  ASSERT_EQ(host_.message_boxes().size(), 1u);
  EXPECT_THAT(host_.message_boxes()[0].text, HasSubstr("101"));
  EXPECT_EQ(Stored(id).size(), 100u);
  // A delay adds no event.
  Menu(kInsert, macro_cmd::kInsertDelay);
  EXPECT_EQ(Stored(id).size(), 101u);
  EXPECT_EQ(Control<DUI::MText>(kEventCount).GetTitle(), "100 / 101 events");
}

// ---- the macro list -----------------------------------------------------------------------

TEST_F(MacroPageTest, RenameReachesTheButtonsOfEveryProfileAndAnEmptyNameRestores) {
  Open();
  // Buttons on two profiles play this macro, and a third button plays another macro.
  const std::int32_t id = Seed("Custom 1", {});
  const std::int32_t other = store_.CreateMacro("other");
  AssignToButton(Profile(), 3, id, "Custom 1");
  AssignToButton(Profile() == 1 ? 2 : 1, 4, id, "Custom 1");
  AssignToButton(3, 5, other, "other");

  // The rename changes the macro and the text of both buttons that play it; the other macro's
  // button keeps "other".
  ASSERT_TRUE(W().EditItemText(kMacroList, List().GetCurSel(), "Burst"));
  EXPECT_EQ(StoredMacro(id).name, "Burst");
  for (const auto& [profile, key, desc] :
       {std::tuple{Profile(), 3, "Burst"}, std::tuple{Profile() == 1 ? 2 : 1, 4, "Burst"},
        std::tuple{3, 5, "other"}}) {
    KeyAssignment a;
    ASSERT_TRUE(store_.ReadAssignment(profile, key, a));
    EXPECT_EQ(a.macro_desc, desc) << profile;
  }
  // An empty name is refused, so both the list and the store keep "Burst".
  ASSERT_TRUE(W().EditItemText(kMacroList, List().GetCurSel(), ""));
  EXPECT_EQ(List().GetItemText(List().GetCurSel()), "Burst");
  EXPECT_EQ(StoredMacro(id).name, "Burst");
}

TEST_F(MacroPageTest, DeleteAsksFirstAndCopyKeepsTheEvents) {
  Open();
  const std::int32_t first = Seed("Custom 1", {Row(1, 5)});
  const std::int32_t id = Seed("Burst", {Row(macros::kKeyDown, 'A'), Row(macros::kKeyUp, 'A')});

  // The copy becomes the selection, is named "Burst Copy", and has the same event texts.
  Menu(kMacroList, macro_cmd::kCopy);
  const std::int32_t copy = page_->SelectedMacro();
  ASSERT_NE(copy, id);
  EXPECT_EQ(StoredMacro(copy).name, "Burst Copy");
  EXPECT_EQ(StoredTexts(copy), StoredTexts(id));

  // Cancel leaves the macro in place; the box names the selected macro, which is the copy.
  host_.AnswerMessageBox(DUI::kIdCancel);
  ASSERT_TRUE(W().Click(kDeleteMacro));
  ASSERT_EQ(host_.message_boxes().size(), 1u);
  EXPECT_EQ(host_.message_boxes()[0].kind, 4);
  EXPECT_THAT(host_.message_boxes()[0].text, HasSubstr("Burst Copy"));
  Macro m;
  EXPECT_TRUE(store_.ReadMacro(copy, m));
  EXPECT_EQ(List().GetItemCount(), 3);

  host_.AnswerMessageBox(DUI::kIdOk);
  ASSERT_TRUE(W().Click(kDeleteMacro));
  EXPECT_FALSE(store_.ReadMacro(copy, m));
  EXPECT_EQ(List().GetItemCount(), 2);
  EXPECT_EQ(page_->SelectedMacro(), id);  // the one before it
  EXPECT_THAT(Shown(), ElementsAre("↓  A", "↑  A"));
  (void)first;
}

// The Buttons page's macro menu and its buttons follow what this page does to the macros.
TEST_F(MacroPageTest, TheButtonsPageFollowsNewRenamedAndDeletedMacros) {
  // Both pages share one window, the Buttons page first, on the kLance model, with the same clock
  // set-up as Open.
  key_page_ = std::make_unique<KeyPage>();
  g_now = 1'000'000;
  page_->SetClock(&FakeClock);
  ASSERT_TRUE(mouse_->PlugCable(kLance, true));
  MainWindowOptions options = Options();
  options.pages = {key_page_.get(), page_.get()};
  Start(std::move(options));
  ASSERT_TRUE(WaitIdle());
  window_->SelectTab(kMacrosTab);
  Pump();
  auto menu = [&] {
    Texts out;
    for (const auto& item : Control<DUI::MComboBox>(key_ctl::kMacroMenu).GetItems())
      out.push_back(item.text);
    return out;
  };
  const std::int32_t id = NewMacro();
  NewMacro();
  EXPECT_THAT(menu(), ElementsAre("Custom 1", "Custom 2"));
  // Key code 4 plays the first new macro, so its text must follow the rename.
  AssignToButton(Profile(), 4, id, "Custom 1");
  ASSERT_TRUE(W().SelectItem(kMacroList, 0));
  ASSERT_TRUE(W().EditItemText(kMacroList, 0, "Burst"));
  EXPECT_THAT(menu(), ElementsAre("Burst", "Custom 2"));
  auto& buttons = Control<DUI::MouseKeyCtrl>(key_ctl::kButtonList);
  bool shown = false;
  for (const auto& item : buttons.GetItems())
    shown = shown || (item.key_code == 4 && item.desc == "Burst");
  EXPECT_TRUE(shown) << "the button that plays it shows the new name";
  host_.AnswerMessageBox(DUI::kIdOk);
  ASSERT_TRUE(W().SelectItem(kMacroList, 1));
  ASSERT_TRUE(W().Click(kDeleteMacro));
  // Deleting the second macro also removes it from the Buttons page's menu.
  EXPECT_THAT(menu(), ElementsAre("Burst"));
}

// ---- files --------------------------------------------------------------------------------

TEST_F(MacroPageTest, ExportThenImportGivesTheSameMacroInBothLayouts) {
  Open();
  const std::int32_t id =
      Seed("Burst", {Row(macros::kKeyDown, 'A', 7), Row(1, 30, 8), Row(macros::kKeyUp, 'A', 7)});
  // Fixed delay and the second loop option are set before export. Each imported copy must carry
  // this play type, delay type 2 and delay time 10.
  ASSERT_TRUE(W().Click(kFixedDelay));
  ASSERT_TRUE(W().Click(kPlayLoop2));
  const Macro original = StoredMacro(id);
  for (const auto& [export_cmd, import_cmd, file] :
       {std::tuple{macro_cmd::kExportOne, macro_cmd::kImportOne, "one"},
        std::tuple{macro_cmd::kExportAll, macro_cmd::kImportAll, "all"}}) {
    SCOPED_TRACE(file);
    // The file dialog answer has no extension. The export adds ".xml", and the import is then
    // given that full name.
    const std::string path = home_.path() + file;  // ".xml" is added
    ASSERT_TRUE(W().SelectItem(kMacroList, 0));
    host_.AnswerFileDialog(path);
    Menu(kMacroList, export_cmd);
    ASSERT_TRUE(std::filesystem::exists(path + ".xml"));
    const int before = List().GetItemCount();
    host_.AnswerFileDialog(path + ".xml");
    Menu(kMacroList, import_cmd);
    ASSERT_GT(List().GetItemCount(), before);
    // The imported macro is appended at the old count and ends up selected as the last item.
    const std::int32_t imported = List().GetItemData(before);
    EXPECT_EQ(page_->SelectedMacro(), List().GetItemData(List().GetItemCount() - 1));
    const Macro m = StoredMacro(imported);
    EXPECT_EQ(m.name, "Burst");
    EXPECT_EQ(m.play_type, original.play_type);
    EXPECT_EQ(m.delay_type, 2);
    EXPECT_EQ(m.delay_time, 10);
    const std::vector<MacroRecord> a = Stored(id);
    const std::vector<MacroRecord> b = Stored(imported);
    ASSERT_EQ(a.size(), b.size());
    // Rows must match in type, value, text and timestamp, so the timestamps 7, 8 and 7 survive the
    // round trip through the file.
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].type, b[i].type);
      EXPECT_EQ(a[i].value, b[i].value);
      EXPECT_EQ(a[i].desc, b[i].desc);
      EXPECT_EQ(a[i].delay_time, b[i].delay_time);
    }
  }
  EXPECT_TRUE(host_.message_boxes().empty());
}

TEST_F(MacroPageTest, AFailedImportOrExportSaysWhy) {
  Open();
  Seed("Burst", {Row(1, 30)});
  const std::string garbage = home_.path() + "garbage.xml";
  // A cut-off XML file for the import to reject.
  std::ofstream(garbage) << "<macro><macroinfo";
  const std::string folder = home_.path() + "folder.xml";
  // A folder with a file-like name, so the export has no file it can write there.
  std::filesystem::create_directory(folder);
  const struct {
    int command;
    std::string path;
    const char* caption;
  } cases[] = {
      {macro_cmd::kImportOne, garbage, "Import"},
      {macro_cmd::kImportOne, home_.path() + "missing.xml", "Import"},
      {macro_cmd::kExportOne, home_.path() + "no/such/folder/m.xml", "Export"},
      {macro_cmd::kExportAll, folder, "Export"},
  };
  const int macros_before = List().GetItemCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each failure adds exactly one box, captioned Import or Export, whose text contains "could
    // not"; no macro is added.
    const std::size_t boxes = host_.message_boxes().size();
    host_.AnswerFileDialog(c.path);
    host_.AnswerMessageBox(DUI::kIdOk);
    Menu(kMacroList, c.command);
    ASSERT_EQ(host_.message_boxes().size(), boxes + 1);
    EXPECT_EQ(host_.message_boxes().back().caption, c.caption);
    EXPECT_THAT(host_.message_boxes().back().text, HasSubstr("could not"));
  }
  EXPECT_EQ(List().GetItemCount(), macros_before);
  // A cancelled dialog says nothing.
  host_.AnswerFileDialog(std::nullopt);
  Menu(kMacroList, macro_cmd::kExportOne);
  EXPECT_EQ(host_.message_boxes().size(), std::size(cases));
}

// ---- the mouse ----------------------------------------------------------------------------

// A macro that a button of the profile plays is sent again after an edit, so the mouse never
// plays the old version: its 0x08 packets carry exactly the events the rows make.
TEST_F(MacroPageTest, AnEditOfAnAssignedMacroReachesTheMouseByteForByte) {
  // This test uses kLance; 6 × (press, delay, release) makes 18 rows.
  Open(kLance);
  std::vector<MacroRecord> rows;
  for (int i = 0; i < 6; ++i) {
    rows.push_back(Row(macros::kKeyDown, 'A' + i));
    rows.push_back(Row(1, 20 + i));
    rows.push_back(Row(macros::kKeyUp, 'A' + i));
  }
  const std::int32_t id = Seed("Burst", rows);
  AssignToButton(Profile(), 4, id, "Burst");
  // Created after the seed, this macro is absent from the list until RefreshMacros below.
  const std::int32_t unused = store_.CreateMacro("unused");
  backend_->ClearWrites();

  ASSERT_TRUE(W().SelectItem(kRecordList, 0));
  // A right click inserted after row 0 adds 4 rows, 22 in all. Button 4 plays the macro, so the
  // page sends it again.
  Menu(kInsert, macro_cmd::kInsertRightClick);
  ASSERT_TRUE(WaitIdle());
  const std::vector<MacroRecord> stored = Stored(id);
  ASSERT_EQ(stored.size(), rows.size() + 4);
  // The expected packets come from the same protocol builders, fed with the stored rows; there
  // must be more than one packet.
  const std::vector<std::uint8_t> block =
      protocol::BuildMacroBlock(4, macros::BuildDeviceEvents(stored));
  const std::vector<protocol::Request> expected = protocol::BuildSetMacro(block);
  const std::vector<protocol::Frame> sent = backend_->FramesOf(protocol::kSetMacro);
  ASSERT_EQ(sent.size(), expected.size());
  ASSERT_GT(sent.size(), 1u);  // several packets
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto want = expected[i].Sent();
    // Byte 0 of each packet is left out; every later byte must match.
    EXPECT_TRUE(std::equal(want.begin() + 1, want.end(), sent[i].begin() + 1)) << "packet " << i;
  }
  const auto memory = mouse_->Memory(type_);
  ASSERT_TRUE(memory.has_value());
  // The mouse memory for button 4 holds the whole block.
  EXPECT_EQ(memory->macros.at(4), block);

  // A macro no button plays is only stored.
  page_->RefreshMacros();
  for (int i = 0; i < List().GetItemCount(); ++i)
    if (List().GetItemData(i) == unused) {
      ASSERT_TRUE(W().SelectItem(kMacroList, i));
    }
  backend_->ClearWrites();
  // A delay added to the unused macro is stored, but no kSetMacro frame is written.
  Menu(kInsert, macro_cmd::kInsertDelay);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Stored(unused).size(), 1u);
  EXPECT_TRUE(backend_->FramesOf(protocol::kSetMacro).empty());
}

// The play count field keeps the range of the model.
TEST_F(MacroPageTest, ThePlayCountIsBroughtIntoTheRangeOfTheModel) {
  Open();
  const std::int32_t id = NewMacro();
  // 999 is kept, while 0 and an empty field become 1; the field is rewritten to the stored number.
  for (const auto& [typed, expected] :
       {std::pair{"999", 999}, std::pair{"0", 1}, std::pair{"", 1}}) {
    ASSERT_TRUE(W().TypeText(kCountField, typed));
    ASSERT_TRUE(W().EndEdit(kCountField));
    EXPECT_EQ(StoredMacro(id).play_times, expected) << typed;
    EXPECT_EQ(Control<DUI::MEdit>(kCountField).GetEditText(), std::to_string(expected));
  }
}

}  // namespace
}  // namespace qv::test
