// The Buttons page in the headless main window on the virtual mouse: what each control stores,
// the key table that reaches the mouse for it byte for byte, the key capture of the
// combination field, the fire fields, the primary-button lock and the resets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/main_window_fixture.h"
#include "i18n/language_text.h"
#include "keys/key_codes.h"
#include "macros/macro_model.h"
#include "pages/keys/key_page.h"
#include "protocol/commands.h"
#include "protocol/key_table.h"
#include "sim/mouse_memory.h"

namespace qv::test {
namespace {

using namespace key_ctl;
using KeyBytes = protocol::KeyEntry;
// Index passed to SelectTab in Open so the window shows the Buttons page before each test acts.
constexpr int kKeysTab = 1;

// XKB keycodes (evdev + 8) of a few keys.
constexpr std::uint32_t kXkbA = 38;
// Together with the layout name "Z", it shows that capture goes by key position: the code stored
// is 'Y', the US letter at that place, while the field shows the layout's "Z".
constexpr std::uint32_t kXkbY = 29;  // the key labelled Z on a German keyboard
// Shift, Ctrl and right Alt are the keys the capture refuses; the Windows key below is accepted
// and gets its own name.
constexpr std::uint32_t kXkbLeftShift = 50;
constexpr std::uint32_t kXkbLeftCtrl = 37;
constexpr std::uint32_t kXkbRightAlt = 108;
constexpr std::uint32_t kXkbLeftWin = 133;
// F5 has no printable name, so the capture shows the US name "F5" and stores code 0x74.
constexpr std::uint32_t kXkbF5 = 71;

// Builds one key event for DeliverKey. The defaults give a press with no layout name and no
// auto-repeat, as used for modifiers and F5; up marks a release, which also sets the captured key.
DUI::MWindow::KeyInput Key(std::uint32_t xkb, std::string layout_name = {}, bool up = false,
                           bool repeat = false) {
  DUI::MWindow::KeyInput k;
  k.native_scan_code = xkb;
  k.layout_name = std::move(layout_name);
  k.up = up;
  k.auto_repeat = repeat;
  return k;
}

// Fixture that drives the Buttons page inside the headless main window. It checks what reaches the
// page's store, list and menus and what the virtual mouse receives, through the helpers below and
// the backend's recorded writes.
class KeyPageTest : public MainWindowTest {
 protected:
  // The window gets page_ only as a raw pointer in Open, so the page is destroyed after the base
  // TearDown has run, not before.
  void TearDown() override {
    MainWindowTest::TearDown();
    page_.reset();
  }

  // The window on the model, on its cable, read back, with the Buttons tab shown.
  void Open(std::int32_t type = kLance) {
    // An ASSERT in this void helper returns only from Open, so a failed plug or start ends Open
    // early while the calling test goes on.
    ASSERT_TRUE(mouse_->PlugCable(type, true));
    MainWindowOptions options = Options();
    options.pages = {page_.get()};
    Start(std::move(options));
    // The window must finish its first read of the mouse before the device type can be checked.
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(window_->CurrentDeviceType(), type);
    // Pump processes the tab change. type_ is kept for ReportWith and MouseEntry. The writes of
    // the opening are cleared so later checks count only what the test caused.
    window_->SelectTab(kKeysTab);
    Pump();
    type_ = type;
    backend_->ClearWrites();
  }

 public:
  DUI::MDialog& W() { return *window_; }
  template <class T>
  T& Control(int id) {
    T* c = window_->GetControlAs<T>(id);
    EXPECT_NE(c, nullptr) << id;
    return *c;
  }
  DUI::MouseKeyCtrl& List() { return Control<DUI::MouseKeyCtrl>(kButtonList); }
  DUI::MComboBox& Menu(int id) { return Control<DUI::MComboBox>(id); }
  std::string Field(int id) { return Control<DUI::MEdit>(id).GetTitle(); }
  std::int32_t Profile() { return window_->State().current_profile(); }
  // Reads the stored assignments of the window's current profile, so a profile change changes what
  // this returns.
  std::vector<KeyAssignment> Rows() {
    std::vector<KeyAssignment> rows;
    store_.ReadAssignments(Profile(), rows);
    return rows;
  }
  // The list index of a key code.
  int IndexOf(int key_code) {
    for (int i = 0; i < List().GetItemCount(); ++i)
      if (List().GetItemKeyValue(i) == key_code) return i;
    return -1;
  }
  void SelectButton(int key_code) {
    ASSERT_TRUE(W().SelectItem(kButtonList, IndexOf(key_code)));
    ASSERT_EQ(page_->CurrentKeyCode(), key_code);
  }
  std::string Desc(int key_code) { return List().GetItemKeyDesc(IndexOf(key_code)); }
  // Picks the menu entry with the value.
  void Pick(int menu, int value) {
    auto& m = Menu(menu);
    for (int i = 0; i < m.GetItemCount(); ++i) {
      if (m.GetItemData(i) == value) {
        ASSERT_TRUE(W().SelectItem(menu, i));
        return;
      }
    }
    FAIL() << "menu " << menu << " has no value " << value;
  }
  void Toggle(int id) { ASSERT_TRUE(W().Click(id)); }
  void Type(int id, const std::string& text) { ASSERT_TRUE(W().TypeText(id, text)); }
  void Capture(const DUI::MWindow::KeyInput& key) { W().DeliverKey(key); }
  // The ids that carry a check mark now.
  std::vector<int> Checked() {
    std::vector<int> out;
    for (int id : {kMouseMenu, kMediaMenu, kMacroMenu, kShortcutMenu, kDpiMenu, kModeMenu})
      if (Menu(id).GetCheck()) out.push_back(id);
    for (int id : {kComboButton, kFireButton, kDisabledButton})
      if (Control<DUI::MButton>(id).GetCheck()) out.push_back(id);
    return out;
  }

  // The last key table report as written, all 33 bytes.
  std::vector<std::uint8_t> LastKeyReport() {
    std::vector<std::uint8_t> out;
    for (std::size_t b = 0; b < protocol::kShortReport; ++b) {
      const std::vector<std::uint8_t> bytes = backend_->WritesOf(protocol::kSetKeyTable, b);
      if (bytes.empty()) return {};
      out.push_back(bytes.back());
    }
    return out;
  }
  // The report the model's factory table with `entry` at `key_code` makes.
  std::vector<std::uint8_t> ReportWith(int key_code, std::optional<KeyBytes> entry) {
    protocol::KeyTable table = protocol::DefaultKeyTable(type_);
    if (entry) table[static_cast<std::size_t>(key_code)] = *entry;
    const protocol::Request r = protocol::BuildSetKeyTable(table);
    const auto sent = r.Sent();
    return {sent.begin(), sent.end()};
  }
  // With no memory for the model, a default MouseMemory is used, so the entry read back is its
  // default and not a stale one.
  KeyBytes MouseEntry(int key_code) {
    return mouse_->Memory(type_)
        .value_or(sim::MouseMemory{})
        .keys[static_cast<std::size_t>(key_code)];
  }
  // Each press adds a key-down and a key-up of 'A' with record_index counting up from 0, so 3
  // presses give 6 records with indices 0 to 5.
  std::int32_t MakeMacro(const char* name, int presses) {
    Macro m;
    m.name = name;
    m.play_times = 1;
    m.delay_type = 1;
    const std::int32_t id = store_.CreateMacroWith(m);
    EXPECT_GT(id, 0);
    std::vector<MacroRecord> rows;
    for (int i = 0; i < presses; ++i) {
      for (std::int32_t t : {macros::kKeyDown, macros::kKeyUp}) {
        MacroRecord r;
        r.macro_id = id;
        r.type = t;
        r.record_index = static_cast<std::int32_t>(rows.size());
        r.value = 'A';
        rows.push_back(r);
      }
    }
    store_.InsertRecords(rows);
    return id;
  }

  std::unique_ptr<KeyPage> page_ = std::make_unique<KeyPage>();
  // Set by Open. 0 until then, so ReportWith and MouseEntry are only meaningful after Open.
  std::int32_t type_ = 0;
};

// ---- every control -------------------------------------------------------------------------

struct ControlCase {
  const char* name;
  std::function<void(KeyPageTest&)> act;
  // Expected macro_type of the stored row, e.g. 7 for the fire key and 9 for disabled.
  std::int32_t kind;
  // Stored macro_value and macro_value2. For the fire key these are interval then count (40, 7);
  // for a combination they are the key usage then the modifier bits.
  std::int32_t value;
  std::int32_t value2;
  std::string desc;   // as stored
  std::string shown;  // in the list
  // The single control expected to carry the check mark afterwards.
  int checked;
  KeyBytes entry;  // what the mouse holds for the button afterwards
};

TEST_F(KeyPageTest, EveryControlStoresItsFunctionAndTheMouseGetsTheTable) {
  Open();
  // Every case assigns to this one button, so each case replaces the previous row and Rows stays
  // at size one.
  const int key = 2;
  const std::vector<ControlCase> cases = {
      {"mouse function: forward",
       [](auto& t) { t.Pick(kMouseMenu, 5); },
       1,
       5,
       0,
       LookupText(109),
       LookupText(109),
       kMouseMenu,
       {0x10, 0x10, 0x00}},
      {"multimedia: mute",
       [](auto& t) { t.Pick(kMediaMenu, 8); },
       3,
       8,
       0,
       LookupText(119),
       LookupText(119),
       kMediaMenu,
       {0x80, 0xE2, 0x00}},
      {"system shortcut: copy",
       [](auto& t) { t.Pick(kShortcutMenu, 9); },
       8,
       9,
       0,
       LookupText(31),
       LookupText(31),
       kShortcutMenu,
       {0x70, 0x01, 0x06}},
      {"DPI +",
       [](auto& t) { t.Pick(kDpiMenu, 1); },
       5,
       1,
       0,
       "DPI +",
       "DPI +",
       kDpiMenu,
       {0x40, 0x02, 0x00}},
      {"mode: profile switch",
       [](auto& t) { t.Pick(kModeMenu, 2); },
       6,
       2,
       0,
       LookupText(181),
       LookupText(181),
       kModeMenu,
       {0x60, 0x01, 0x00}},
      {"key combination Ctrl + A",
       [](auto& t) {
         // Combo panel, focus the field, press and release A, add Ctrl, OK. A is stored as usage
         // 0x04 with modifier bit 1 for Ctrl, giving bytes {0x70, 0x01, 0x04}.
         t.Toggle(kComboButton);
         ASSERT_TRUE(t.W().Focus(kCaptureField));
         t.Capture(Key(kXkbA, "A"));
         t.Capture(Key(kXkbA, "A", true));
         t.Toggle(kCtrlToggle);
         t.Toggle(kComboOk);
       },
       2,
       0x04,
       1,
       "Ctrl + A",
       "Ctrl + A",
       kComboButton,
       {0x70, 0x01, 0x04}},
      {"fire key 7 shots every 40 ms",
       [](auto& t) {
         // The stored description (text 182) differs from what the list shows (text 161), which is
         // why ControlCase keeps desc and shown apart.
         t.Toggle(kFireButton);
         t.Type(kFireCount, "7");
         t.Type(kFireInterval, "40");
         t.Toggle(kFireOk);
       },
       7,
       40,
       7,
       LookupText(182),
       LookupText(161),
       kFireButton,
       {0x30, 40, 7}},
      {"disabled",
       [](auto& t) { t.Toggle(kDisabledButton); },
       9,
       1,
       0,
       LookupText(139),
       LookupText(139),
       kDisabledButton,
       {0x60, 0x00, 0x00}},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Reselecting before each case resets the panels and check marks. Clearing writes makes
    // LastKeyReport show only this case's table.
    SelectButton(key);
    backend_->ClearWrites();
    c.act(*this);
    ASSERT_TRUE(WaitIdle());
    const std::vector<KeyAssignment> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key_code, key);
    EXPECT_EQ(rows[0].macro_type, c.kind);
    EXPECT_EQ(rows[0].macro_value, c.value);
    EXPECT_EQ(rows[0].macro_value2, c.value2);
    EXPECT_EQ(rows[0].macro_desc, c.desc);
    EXPECT_EQ(Desc(key), c.shown);
    EXPECT_EQ(Checked(), std::vector<int>{c.checked});
    // Checks the whole report against the factory table with one entry changed, and separately the
    // mouse's memory, so both the sent bytes and their effect are covered.
    EXPECT_EQ(LastKeyReport(), ReportWith(key, c.entry));
    EXPECT_EQ(MouseEntry(key), c.entry);
    // Shown again from the store, the button's function has the same check mark.
    page_->RefreshButtons();
    SelectButton(key);
    EXPECT_EQ(Checked(), std::vector<int>{c.checked});
  }
}

// A macro assigned to key code 4 marks that button for the macro download; the key task sends
// the macro before the table and clears the mark.
TEST_F(KeyPageTest, AMacroAssignmentSendsTheMacroBeforeTheTable) {
  Open();
  const std::int32_t macro = MakeMacro("Build order", 3);
  // The macro menu is filled from the store, so it must be told about the new macro before the
  // macro can be picked.
  page_->StoredDataChanged(StoredData::kMacros);
  ASSERT_EQ(Menu(kMacroMenu).GetItemCount(), 1);
  EXPECT_EQ(Menu(kMacroMenu).GetItemText(0), "Build order");
  std::atomic<bool> pending_at_download{false};
  std::atomic<int> pending_key{-1};
  // Samples the window state at the first macro write only, since pending_key stays -1 until that
  // write. This records that the mark was still set and held key 4 while the macro was being
  // downloaded.
  backend_->on_write = [&](std::uint8_t command) {
    if (command == protocol::kSetMacro && pending_key.load() < 0) {
      pending_at_download = window_->State().pending_macro();
      pending_key = window_->State().pending_macro_key();
    }
  };
  SelectButton(4);
  backend_->ClearWrites();
  Pick(kMacroMenu, macro);
  ASSERT_TRUE(WaitIdle());
  // Dropped before the checks so no later write runs a hook that refers to this test's locals.
  backend_->on_write = nullptr;
  EXPECT_TRUE(pending_at_download);
  EXPECT_EQ(pending_key, 4);
  EXPECT_FALSE(window_->State().pending_macro());
  const std::vector<std::uint8_t> writes = backend_->Writes();
  // Exactly two writes, the macro first; the key table alone would leave the button pointing at a
  // macro the mouse lacks.
  ASSERT_EQ(writes, (std::vector<std::uint8_t>{protocol::kSetMacro, protocol::kSetKeyTable}));
  EXPECT_EQ(backend_->WritesOf(protocol::kSetMacro, 5).at(0), 4);  // the button's key code
  const std::vector<KeyAssignment> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].macro_type, 4);
  EXPECT_EQ(rows[0].macro_value, macro);
  EXPECT_EQ(Desc(4), "Build order");
  EXPECT_EQ(Checked(), std::vector<int>{kMacroMenu});
  // A macro entry has 0x90 as its first byte; the other two bytes are compared as the report
  // expects them.
  EXPECT_EQ(LastKeyReport(), ReportWith(4, KeyBytes{0x90, 0x24, 0x01}));
}

// ---- the combination field ---------------------------------------------------------------

TEST_F(KeyPageTest, TheFieldCapturesKeysByPositionAndRefusesShiftCtrlAlt) {
  Open();
  SelectButton(3);
  Toggle(kComboButton);
  // Not focused: no capture runs, keys go nowhere.
  EXPECT_FALSE(W().DeliverKey(Key(kXkbA, "A")));
  ASSERT_TRUE(W().Focus(kCaptureField));
  EXPECT_TRUE(W().HasKeyboardCapture());
  // Cases run in order on one capture. A refused or repeated key leaves the previous result, which
  // is why the refused rows still expect 'Y' and "Z".
  const struct {
    const char* name;
    DUI::MWindow::KeyInput key;
    int code;  // captured afterwards
    const char* shown;
  } cases[] = {
      {"German Z: the US Y position, the layout's name", Key(kXkbY, "Z"), 'Y', "Z"},
      {"left Shift refused", Key(kXkbLeftShift), 'Y', "Z"},
      {"left Ctrl refused", Key(kXkbLeftCtrl), 'Y', "Z"},
      {"right Alt refused", Key(kXkbRightAlt), 'Y', "Z"},
      {"auto-repeat dropped", Key(kXkbA, "A", false, true), 'Y', "Z"},
      {"Windows key accepted with its fixed name", Key(kXkbLeftWin, "X"), keys::kLeftWin,
       "Windows"},
      {"F5: no printable name, the US name", Key(kXkbF5), 0x74, "F5"},
      {"release sets it too", Key(kXkbA, "A", true), 'A', "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(W().DeliverKey(c.key));
    EXPECT_EQ(page_->CapturedKeyCode(), c.code);
    EXPECT_EQ(Field(kCaptureField), c.shown);
  }
  // Focus lost: the capture ends.
  W().SetFocusTo(nullptr);
  EXPECT_FALSE(W().HasKeyboardCapture());
  EXPECT_FALSE(W().DeliverKey(Key(kXkbY, "Z")));
  EXPECT_EQ(Field(kCaptureField), "A");

  // The German Z stores usage 0x1C.
  ASSERT_TRUE(W().Focus(kCaptureField));
  // Refocusing clears the previous capture, so the combination below contains only the German Z.
  EXPECT_EQ(Field(kCaptureField), "");  // focus starts a fresh capture
  Capture(Key(kXkbY, "Z"));
  Toggle(kShiftToggle);
  Toggle(kComboOk);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].macro_value, 0x1C);
  // Modifier bit 2 is Shift; Ctrl alone gives 1 in the cases above.
  EXPECT_EQ(Rows()[0].macro_value2, 2);
  EXPECT_EQ(Rows()[0].macro_desc, "Shift + Z");
  EXPECT_EQ(MouseEntry(3), (KeyBytes{0x70, 0x02, 0x1C}));
}

TEST_F(KeyPageTest, CombinationsOfModifiersOnlyAndNothing) {
  Open();
  const struct {
    const char* name;
    bool focus;  // the field was focused (and left empty)
    std::vector<int> toggles;
    bool stored;
    std::int32_t bits;
    const char* desc;
  } cases[] = {
      {"Shift only after focusing the empty field", true, {kShiftToggle}, true, 2, "Shift"},
      // The field was never focused and shows only its prompt: that is no key name.
      {"Ctrl only, field never focused", false, {kCtrlToggle}, true, 1, "Ctrl"},
      {"Shift, Ctrl, Win, Alt",
       true,
       {kShiftToggle, kCtrlToggle, kWinToggle, kAltToggle},
       true,
       15,
       "Shift+ Ctrl+ Win+ Alt"},
      {"no key and no toggle", true, {}, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the profile's rows makes each case start from the factory description, which
    // `before` records for the case that stores nothing.
    ASSERT_TRUE(store_.DeleteAssignments(Profile()));
    SelectButton(5);
    const std::string before = Desc(5);
    Toggle(kComboButton);
    if (c.focus) {
      ASSERT_TRUE(W().Focus(kCaptureField));
      EXPECT_EQ(Field(kCaptureField), "");
    } else {
      // Text no capture put there (the prompt, an input method's commit) is no key.
      W().TypeText(kCaptureField, LookupText(162));
    }
    for (int id : c.toggles) Toggle(id);
    backend_->ClearWrites();
    Toggle(kComboOk);
    ASSERT_TRUE(WaitIdle());
    const std::vector<KeyAssignment> rows = Rows();
    // With neither key nor modifier, OK stores nothing, keeps the description and sends no table.
    if (!c.stored) {
      EXPECT_TRUE(rows.empty());
      EXPECT_EQ(Desc(5), before);
      EXPECT_EQ(Sent(protocol::kSetKeyTable), 0u);
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].macro_type, 2);
    EXPECT_EQ(rows[0].macro_value, 0);
    // 15 means all four modifier bits set; Shift is 2 and Ctrl is 1.
    EXPECT_EQ(rows[0].macro_value2, c.bits);
    EXPECT_EQ(rows[0].macro_desc, c.desc);
    EXPECT_EQ(Desc(5), c.desc);
    EXPECT_EQ(MouseEntry(5), (KeyBytes{0x70, static_cast<std::uint8_t>(c.bits), 0x00}));
    // Unfocusing ends the capture so the next case's Focus starts a fresh, empty one.
    W().SetFocusTo(nullptr);
  }
}

// ---- the fire fields -------------------------------------------------------------------------

TEST_F(KeyPageTest, FireFieldsAreClampedWhenLeftAndAtOk) {
  Open();
  SelectButton(3);
  Toggle(kFireButton);
  EXPECT_TRUE(Control<DUI::MControl>(kFirePanel).IsShown());
  const struct {
    int field;
    const char* typed;
    const char* shown;
  } left[] = {
      {kFireInterval, "3", "5"},     {kFireInterval, "300", "255"}, {kFireInterval, "", "5"},
      {kFireInterval, "120", "120"}, {kFireCount, "300", "255"},    {kFireCount, "0", "0"},
  };
  // Leaving the field clamps it: the interval goes to 5..255 with empty becoming 5, the count caps
  // at 255 and keeps 0.
  for (const auto& c : left) {
    SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.field));
    ASSERT_TRUE(W().Focus(c.field));
    W().TypeText(c.field, c.typed);
    ASSERT_TRUE(W().EndEdit(c.field));
    EXPECT_EQ(Field(c.field), c.shown);
  }
  // Typed and confirmed without leaving the field: stored clamped, and shown so.
  const struct {
    const char* count;
    const char* interval;
    std::int32_t stored_count;
    std::int32_t stored_interval;
  } at_ok[] = {
      {"999", "2", 255, 5},
      {"", "700", 0, 255},
      {"12", "", 12, 5},
  };
  // Here the interval is still being edited when OK is clicked, so OK itself must clamp: "2"
  // becomes 5, "700" becomes 255, an empty count becomes 0.
  for (const auto& c : at_ok) {
    SCOPED_TRACE(std::string(c.count) + "/" + c.interval);
    Type(kFireCount, c.count);
    ASSERT_TRUE(W().Focus(kFireInterval));
    W().TypeText(kFireInterval, c.interval);
    backend_->ClearWrites();
    Toggle(kFireOk);
    ASSERT_TRUE(WaitIdle());
    const std::vector<KeyAssignment> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].macro_type, 7);
    EXPECT_EQ(rows[0].macro_value, c.stored_interval);
    EXPECT_EQ(rows[0].macro_value2, c.stored_count);
    EXPECT_EQ(Field(kFireInterval), std::to_string(c.stored_interval));
    EXPECT_EQ(MouseEntry(3), (KeyBytes{0x30, static_cast<std::uint8_t>(c.stored_interval),
                                       static_cast<std::uint8_t>(c.stored_count)}));
  }
  // Shown again: the panel opens with the stored values.
  page_->RefreshButtons();
  SelectButton(3);
  EXPECT_TRUE(Control<DUI::MControl>(kFirePanel).IsShown());
  EXPECT_EQ(Field(kFireCount), "12");
  EXPECT_EQ(Field(kFireInterval), "5");
}

// ---- the primary button --------------------------------------------------------------------

TEST_F(KeyPageTest, ThePrimaryButtonRefusesEveryAssignment) {
  Open();
  SelectButton(0);
  const std::vector<std::pair<const char*, std::function<void()>>> actions = {
      {"menu", [&] { Pick(kMediaMenu, 8); }},
      {"combination button", [&] { Toggle(kComboButton); }},
      {"combination OK", [&] { Toggle(kComboOk); }},
      {"fire button", [&] { Toggle(kFireButton); }},
      {"fire OK", [&] { Toggle(kFireOk); }},
      {"disabled", [&] { Toggle(kDisabledButton); }},
  };
  // The panels' OK buttons are reached with a panel opened on another button first.
  SelectButton(1);
  Toggle(kComboButton);
  Toggle(kShiftToggle);
  SelectButton(0);
  // Each action is answered OK in advance, and both panels are forced visible so their OK buttons
  // can be clicked on button 0. Exactly one message box of kind 0 with texts 175 and 177 must
  // follow.
  for (const auto& [name, act] : actions) {
    SCOPED_TRACE(name);
    const std::size_t boxes = host_.message_boxes().size();
    host_.AnswerMessageBox(DUI::kIdOk);
    W().GetControl(kComboPanel)->SetVisible(true);
    W().GetControl(kFirePanel)->SetVisible(true);
    act();
    ASSERT_EQ(host_.message_boxes().size(), boxes + 1);
    EXPECT_EQ(host_.message_boxes().back().text, LookupText(175));
    EXPECT_EQ(host_.message_boxes().back().caption, LookupText(177));
    EXPECT_EQ(host_.message_boxes().back().kind, 0);
  }
  ASSERT_TRUE(WaitIdle());
  // After all refusals no row exists, no table was sent, and button 0 keeps its factory
  // description.
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Sent(protocol::kSetKeyTable), 0u);
  EXPECT_EQ(Desc(0), LookupText(106));
  // The menu shows what the button does, not what was refused.
  EXPECT_EQ(Menu(kMediaMenu).GetCurSel(), 3);
  EXPECT_EQ(Checked(), std::vector<int>{kMouseMenu});
}

// ---- showing the buttons ----------------------------------------------------------------------

TEST_F(KeyPageTest, ShowsTheStoredFunctionOfTheSelectedButton) {
  Open();
  // A model whose list puts key code 1 third.
  ModelState model = window_->State().model();
  ASSERT_GE(model.buttons.size(), 3u);
  // Swapping makes list position 2 hold key code 1, so the checks below tell list positions apart
  // from key codes.
  std::swap(model.buttons[1], model.buttons[2]);
  KeyAssignment row;
  row.profile = Profile();
  row.key_code = 1;
  row.macro_type = 3;
  row.macro_value = 2;  // play/pause
  row.macro_desc = "stored text";
  // A multimedia row (kind 3, value 2) for key code 1, stored directly so the page learns of it
  // only through ModelChanged.
  ASSERT_GT(store_.StoreAssignment(row), 0);
  page_->ModelChanged(model);
  // After a refresh the first button is selected, with its factory function.
  EXPECT_EQ(List().GetSelectItem(), 0);
  EXPECT_EQ(page_->CurrentKeyCode(), 0);
  EXPECT_EQ(Control<DUI::MText>(kButtonName).GetTitle(), LookupText(700));
  EXPECT_EQ(Checked(), std::vector<int>{kMouseMenu});
  EXPECT_EQ(Menu(kMouseMenu).GetCurSel(), 0);
  EXPECT_EQ(List().GetItemKeyDesc(2), LookupText(121));  // the language's text, not the stored one
  EXPECT_EQ(List().GetItemKeyDesc(1), LookupText(108));

  ASSERT_TRUE(W().SelectItem(kButtonList, 2));
  EXPECT_EQ(page_->CurrentKeyCode(), 1);
  // Selecting in the list also moves the picture's selection to the same position.
  EXPECT_EQ(Control<DUI::MouseCtrl>(kPicture).GetSelectItem(), 2);
  EXPECT_EQ(Control<DUI::MText>(kButtonName).GetTitle(), LookupText(701));
  EXPECT_EQ(Checked(), std::vector<int>{kMediaMenu});
  EXPECT_EQ(Menu(kMediaMenu).GetCurData(), 2);
  EXPECT_EQ(Menu(kMouseMenu).GetCurSel(), 0);

  // A button without a row: the mouse-function menu, on its first entry.
  ASSERT_TRUE(W().SelectItem(kPicture, 1));
  EXPECT_EQ(List().GetSelectItem(), 1);
  EXPECT_EQ(page_->CurrentKeyCode(), 2);
  EXPECT_EQ(Checked(), std::vector<int>{kMouseMenu});
  EXPECT_EQ(Menu(kMouseMenu).GetCurSel(), 0);

  // Another profile's rows arrive with the profile change.
  row.key_code = 2;
  row.macro_type = 9;
  row.macro_value = 1;
  ASSERT_GT(store_.StoreAssignment(row), 0);
  // Reloading the stored keys updates the list: key code 2 now shows the disabled text.
  page_->StoredDataChanged(StoredData::kKeys);
  EXPECT_EQ(List().GetItemKeyDesc(1), LookupText(139));
}

// A language change shows the texts of the kinds with fixed menus in the new language; key
// combinations and DPI functions keep the text they were stored with.
TEST_F(KeyPageTest, ALanguageChangeRedescribesTheButtons) {
  Open();
  SelectButton(2);
  Pick(kMediaMenu, 8);
  SelectButton(3);
  Toggle(kComboButton);
  ASSERT_TRUE(W().Focus(kCaptureField));
  Capture(Key(kXkbA, "A"));
  Toggle(kCtrlToggle);
  Toggle(kComboOk);
  SelectButton(4);
  Pick(kDpiMenu, 1);
  ASSERT_TRUE(WaitIdle());
  const std::string english_mute = LookupText(119);
  AppContext::Get().SetCurrentLanguage(1031);
  W().SendMessage(kMsgLanguageChanged);
  // Guards the test: if the new language had the same mute text, the checks below would not show a
  // change.
  ASSERT_NE(LookupText(119), english_mute);
  EXPECT_EQ(Desc(2), LookupText(119));
  EXPECT_EQ(Desc(3), "Ctrl + A");
  EXPECT_EQ(Desc(4), "DPI +");
  EXPECT_EQ(Desc(5), LookupText(152));  // the factory text of the top button
  EXPECT_EQ(List().GetItemKeyName(0), LookupText(700));
  EXPECT_EQ(Menu(kMediaMenu).GetItemText(2), LookupText(119));
  EXPECT_EQ(W().GetControlAs<DUI::MText>(kMediaCaption)->GetTitle(), LookupText(116));
  EXPECT_EQ(W().GetControlAs<DUI::MEdit>(kCaptureField)->GetPrompt(), LookupText(162));
}

// ---- resets ---------------------------------------------------------------------------------

TEST_F(KeyPageTest, ResetsAskFirstAndRestoreTheFactoryFunctions) {
  Open();
  // Disabling three buttons gives three rows to reset.
  for (int key : {1, 2, 3}) {
    SelectButton(key);
    Toggle(kDisabledButton);
  }
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Rows().size(), 3u);

  // One button: "no" keeps it, "yes" resets only it.
  SelectButton(2);
  backend_->ClearWrites();
  // Answering Cancel to the reset question must leave every row and send no table.
  host_.AnswerMessageBox(DUI::kIdCancel);
  Toggle(kResetButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(Sent(protocol::kSetKeyTable), 0u);
  host_.AnswerMessageBox(DUI::kIdOk);
  Toggle(kResetButton);
  ASSERT_TRUE(WaitIdle());
  // The confirmation is a kind-4 box with texts 170 and 171.
  EXPECT_EQ(host_.message_boxes().back().text, LookupText(170));
  EXPECT_EQ(host_.message_boxes().back().caption, LookupText(171));
  EXPECT_EQ(host_.message_boxes().back().kind, 4);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Desc(2), LookupText(108));
  EXPECT_EQ(Desc(1), LookupText(139));
  EXPECT_EQ(Checked(), std::vector<int>{kMouseMenu});
  // Button 2's factory entry is back in the mouse while buttons 1 and 3 stay disabled.
  EXPECT_EQ(MouseEntry(2), (KeyBytes{0x10, 0x04, 0x00}));

  // All buttons.
  host_.AnswerMessageBox(DUI::kIdOk);
  // Resetting all buttons removes every row, selects the first button and sends the pure factory
  // table.
  Toggle(kResetAll);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(page_->CurrentKeyCode(), 0);
  EXPECT_EQ(List().GetSelectItem(), 0);
  for (int key : {1, 3}) EXPECT_EQ(Desc(key), LookupText(key == 1 ? 107 : 110));
  EXPECT_EQ(LastKeyReport(), ReportWith(0, std::nullopt));
}

}  // namespace
}  // namespace qv::test
