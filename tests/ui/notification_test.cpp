// A renderer (or a test) acts as the user on a control; the dialog hears the id, the code and
// the value, after the control's state has changed.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "ui/dui.h"
#include "support/ui_test_support.h"

namespace {

using qv::test::Notification;
using qv::test::RecordingDialog;

// One row of the parameterised suite: the control class to create under id 7, an optional step
// that fills it before the action, the simulated user action (which must report that it was
// taken), and the single notification the dialog should receive as id, code and value.
struct ActionCase {
  const char* name;
  const char* class_name;
  std::function<void(DUI::MControl&)> prepare;
  std::function<bool(DUI::MDialog&)> act;
  Notification expected;
};

// What a failure prints for GetParam(): the case's name, not its bytes.
void PrintTo(const ActionCase& c, std::ostream* os) {
  *os << c.name << " on " << c.class_name;
}

class UserActionTest : public ::testing::TestWithParam<ActionCase> {};

// Every case creates its control with id 7, so each act lambda and each expected notification name
// 7; the act must succeed and exactly one notification may arrive, so an action that notifies
// twice also fails here.
TEST_P(UserActionTest, NotifiesTheDialogWithIdCodeAndValue) {
  const ActionCase& c = GetParam();
  RecordingDialog dlg;
  DUI::MControl* control = dlg.CreateControl(c.class_name, 7, {0, 0, 100, 20});
  ASSERT_NE(control, nullptr);
  // prepare is empty for controls that need no items; the check keeps an empty std::function from
  // being called.
  if (c.prepare) c.prepare(*control);
  ASSERT_TRUE(c.act(dlg));
  ASSERT_EQ(dlg.notifications.size(), 1u);
  EXPECT_EQ(dlg.notifications[0], c.expected);
}

// Throws std::bad_cast if the case's class_name did not create an MComboBox, which fails the test
// instead of acting on the wrong control.
DUI::MComboBox& Combo(DUI::MControl& c) {
  return dynamic_cast<DUI::MComboBox&>(c);
}

// The last argument names each test after ActionCase::name, so the names must be unique and valid
// identifiers. The value carries the control's new state: the check box goes from 0 to 1, the
// combo reports index 1 of item "b" rather than its data 20, a slider released at 9 reports 4, the
// palette passes the colour through, and the record list reports the row that was right-clicked.
INSTANTIATE_TEST_SUITE_P(
    Actions, UserActionTest,
    ::testing::Values(
        ActionCase{
            "ButtonClick", "MButton", {}, [](DUI::MDialog& d) { return d.Click(7); }, {7, 2, 0}},
        ActionCase{"CheckBoxClickTogglesOn",
                   "CCheckButton",
                   {},
                   [](DUI::MDialog& d) { return d.Click(7); },
                   {7, 2, 1}},
        ActionCase{"ToggleButtonClick",
                   "MButton3",
                   {},
                   [](DUI::MDialog& d) { return d.Click(7); },
                   {7, 2, 1}},
        ActionCase{"ComboSelect",
                   "MComboBox",
                   [](DUI::MControl& c) {
                     // Two items make index 1 valid for the SelectItem below; with only one item
                     // the selection would be out of range and the action would return false.
                     Combo(c).AddItem("a", 10);
                     Combo(c).AddItem("b", 20);
                   },
                   [](DUI::MDialog& d) { return d.SelectItem(7, 1); },
                   {7, 2, 1}},
        ActionCase{"SliderMoving",
                   "LightSlider",
                   {},
                   [](DUI::MDialog& d) { return d.MoveSlider(7, 3); },
                   {7, 8, 3}},
        ActionCase{"SliderReleasedIsClamped",
                   "LightSlider",
                   {},
                   [](DUI::MDialog& d) { return d.ReleaseSlider(7, 9); },
                   {7, 2, 4}},
        ActionCase{"RightClick",
                   "MButton",
                   {},
                   [](DUI::MDialog& d) { return d.RightClick(7); },
                   {7, 9, 0}},
        ActionCase{"EditTyped",
                   "MEdit",
                   {},
                   [](DUI::MDialog& d) { return d.TypeText(7, "12"); },
                   {7, 26, 0}},
        ActionCase{
            "EditFocused", "MEdit", {}, [](DUI::MDialog& d) { return d.Focus(7); }, {7, 30, 0}},
        ActionCase{
            "EditEnded", "MEdit", {}, [](DUI::MDialog& d) { return d.EndEdit(7); }, {7, 29, 0}},
        ActionCase{"PaletteMoving",
                   "MPalette",
                   {},
                   [](DUI::MDialog& d) { return d.PickColor(7, 0x00FF00, false); },
                   {7, 27, 0x00FF00}},
        ActionCase{"PaletteReleased",
                   "MPalette",
                   {},
                   [](DUI::MDialog& d) { return d.PickColor(7, 0x00FF00, true); },
                   {7, 2, 0x00FF00}},
        ActionCase{"MacroListMore",
                   "MacroList",
                   [](DUI::MControl& c) { dynamic_cast<DUI::MacroList&>(c).AddString("m", 3); },
                   [](DUI::MDialog& d) { return d.ClickMore(7, 0); },
                   {7, 5, 0}},
        ActionCase{"ListRename",
                   "DListBox",
                   [](DUI::MControl& c) { dynamic_cast<DUI::DListBox&>(c).AddString("p", 1); },
                   [](DUI::MDialog& d) { return d.EditItemText(7, 0, "new"); },
                   {7, 29, 0}},
        ActionCase{"RecordRightClick",
                   "CRecordList",
                   [](DUI::MControl& c) {
                     // Two rows so that the right-click on row 1 hits an existing row; the
                     // expected value is that row index.
                     auto& l = dynamic_cast<DUI::CRecordList&>(c);
                     l.AddString("a", 2, 4, 1);
                     l.AddString("b", 3, 4, 1);
                   },
                   [](DUI::MDialog& d) { return d.RightClick(7, 1); },
                   {7, 9, 1}},
        ActionCase{"ColourSwatch",
                   "CColorButton",
                   [](DUI::MControl& c) { dynamic_cast<DUI::CColorButton&>(c).SetColor(255); },
                   [](DUI::MDialog& d) { return d.Click(7); },
                   {7, 2, 255}}),
    [](const ::testing::TestParamInfo<ActionCase>& p) { return std::string(p.param.name); });

// The handler reads the edit's text while the text-changed notification is being delivered; seeing
// "1600" shows that TypeText stores the text before it notifies.
TEST(UserAction, StateIsChangedBeforeTheDialogHears) {
  struct Dlg : DUI::MDialog {
    std::string seen;
    int OnMessage(int id, int code, int) override {
      if (id == 5 && code == DUI::kNotifyTextChanged)
        seen = GetControlAs<DUI::MEdit>(5)->GetEditText();
      return 0;
    }
  } dlg;
  dlg.CreateControl("MEdit", 5, {});
  ASSERT_TRUE(dlg.TypeText(5, "1600"));
  EXPECT_EQ(dlg.seen, "1600");
}

// Each refused action returns false and leaves the state as it was; the final check shows that
// none of them notified either.
TEST(UserAction, DisabledHiddenOrMissingControlsDoNothing) {
  RecordingDialog dlg;
  auto* button = dlg.CreateControl("MButton", 1, {});
  DUI::CArea* area = dlg.CreateArea(2, {});
  auto* inside = dlg.CreateControlAs<DUI::CCheckButton>("CCheckButton", 3, {}, {}, area);
  auto* combo = dlg.CreateControlAs<DUI::MComboBox>("MComboBox", 4, {});
  combo->AddItem("only", 1);

  button->SetEnabled(false);
  EXPECT_FALSE(dlg.Click(1));
  area->SetVisible(false);  // hiding the area hides what is inside it
  EXPECT_FALSE(inside->IsShown());
  // A control inside a hidden area counts as not shown, so the click is refused and the check box
  // stays at 0.
  EXPECT_FALSE(dlg.Click(3));
  EXPECT_EQ(inside->GetCheck(), 0);
  // 99 names no control in this dialog.
  EXPECT_FALSE(dlg.Click(99));
  EXPECT_FALSE(dlg.SelectItem(4, 1));  // out of range
  EXPECT_FALSE(dlg.TypeText(1, "x"));  // not an edit
  EXPECT_TRUE(dlg.notifications.empty());
}

// The handler writes to another control and to the slider that is notifying; the test finishing at
// all shows the notification is delivered without holding a lock that these calls need again.
TEST(UserAction, HandlerMayCallBackIntoControlsWithoutDeadlock) {
  struct Dlg : DUI::MDialog {
    int OnMessage(int id, int code, int value) override {
      if (id == 1 && code == DUI::kNotifySliderMoving) {
        GetControlAs<DUI::MText>(2)->SetTitle(std::to_string(value));
        GetControlAs<DUI::LightSlider>(1)->SetProgress(value);
      }
      return 0;
    }
  } dlg;
  dlg.CreateControl("LightSlider", 1, {});
  dlg.CreateControl("MText", 2, {});
  ASSERT_TRUE(dlg.MoveSlider(1, 2));
  EXPECT_EQ(dlg.GetControlAs<DUI::MText>(2)->GetTitle(), "2");
}

// Expected trace: focusing edit 1 gives {1,30}; moving to edit 2 ends 1 with {1,29} and starts 2
// with {2,30}; losing focus on 2 gives {2,29} and clears the focus control; the second
// OnFocus(false) adds nothing.
TEST(Focus, MovingTheFocusEndsTheOldEditAndStartsTheNew) {
  RecordingDialog dlg;
  dlg.CreateControl("MEdit", 1, {});
  dlg.CreateControl("MEdit", 2, {});
  dlg.SetFocusControl(1);
  dlg.SetFocusControl(2);
  dlg.GetControl(2)->OnFocus(false);
  dlg.GetControl(1)->OnFocus(false);  // has no focus: nothing to end
  EXPECT_EQ(dlg.notifications,
            (std::vector<Notification>{{1, 30, 0}, {1, 29, 0}, {2, 30, 0}, {2, 29, 0}}));
  EXPECT_EQ(dlg.GetFocusControl(), nullptr);
}

}  // namespace
