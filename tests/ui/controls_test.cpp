// Per-class state of the controls whose behaviour is more than storing a value.
#include <gtest/gtest.h>

#include "ui/dui.h"
#include "support/ui_test_support.h"

namespace {

using qv::test::Notification;
using qv::test::RecordingDialog;

// Covers control creation by class name, lookup when several controls share an id, and checked
// downcasts.
TEST(Dialog, CreatesKnownClassesAndFindsControlsById) {
  RecordingDialog dlg;
  // An unknown class name yields null instead of a control.
  EXPECT_EQ(dlg.CreateControl("NoSuchControl", 1, {}), nullptr);
  // The key page puts a caption and a menu under one id; the first created is found.
  auto* caption = dlg.CreateControl("MText", 79, {});
  auto* menu = dlg.CreateControl("MComboBox2", 79, {});
  EXPECT_EQ(dlg.GetControl(79), caption);
  // GetControls returns every control with the id, in creation order; GetControl returns only the
  // first.
  EXPECT_EQ(dlg.GetControls(79), (std::vector<DUI::MControl*>{caption, menu}));
  EXPECT_NE(dynamic_cast<DUI::MComboBox*>(menu), nullptr);
  EXPECT_EQ(menu->GetClassName(), "MComboBox2");
  // Fails because the first control under 79 is the MText, not the combo box.
  EXPECT_EQ(dlg.GetControlAs<DUI::MComboBox>(79), nullptr);  // wrong class: null, not a crash
  auto* text = dynamic_cast<DUI::MControlFont*>(caption);
  // A newly created text control starts with the manager's font name.
  EXPECT_EQ(text->GetFontName(), DUI::Manager::GetFontName());
}

// Items pair shown text with a data value; selection can be made by either index or data.
TEST(ComboBox, SelectionByDataAndShownText) {
  RecordingDialog dlg;
  auto* combo = dlg.CreateControlAs<DUI::MComboBox>("MComboBox", 1, {});
  combo->AddItem("1 min", 6);
  combo->AddItem("2 min", 12);
  combo->AddItem("5 min", 30);
  // With nothing selected, the data reads as -1.
  EXPECT_EQ(combo->GetCurData(), -1);

  // Data 30 belongs to the third item, so the index becomes 2 and the title follows that item's
  // text.
  EXPECT_TRUE(combo->SelectData(30));
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(combo->GetTitle(), "5 min");

  // A value no item carries leaves nothing selected rather than a stale choice.
  EXPECT_FALSE(combo->SelectData(31));
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(combo->GetCurData(), -1);
  EXPECT_EQ(combo->GetTitle(), "");

  // Deleting index 0 shifts "5 min" from index 2 to index 1; the selection moves with it, so its
  // data is still 30.
  combo->SetCurSel(2);
  EXPECT_TRUE(combo->DeleteItem(0));  // selection follows its item
  EXPECT_EQ(combo->GetCurData(), 30);
  // Renaming the selected item changes the title at once.
  EXPECT_TRUE(combo->SetItemText(1, "5 minutes"));
  EXPECT_EQ(combo->GetTitle(), "5 minutes");
  // Index 5 is out of range, so the call fails and the previous selection of data 30 stays.
  EXPECT_FALSE(combo->SetCurSel(5));
  EXPECT_EQ(combo->GetCurData(), 30);
  // Clearing the items also clears the selection, back to data -1.
  combo->DelAllItems();
  EXPECT_EQ(combo->GetItemCount(), 0);
  EXPECT_EQ(combo->GetCurData(), -1);
}

// Radio and colour buttons uncheck the other members of their named group on a click; check boxes
// sharing an id do not interact.
TEST(Buttons, RadioAndColourGroupsCheckOneAtATime) {
  RecordingDialog dlg;
  auto* r1 = dlg.CreateControlAs<DUI::CRadioButton>("CRadioButton", 129, {});
  auto* r2 = dlg.CreateControlAs<DUI::CRadioButton>("CRadioButton", 130, {});
  auto* other = dlg.CreateControlAs<DUI::CRadioButton>("CRadioButton", 286, {});
  r1->SetGroupName("LOD");
  r2->SetGroupName("LOD");
  other->SetGroupName("EXIT");
  other->SetCheck(1);

  r1->SetCheck(1);
  // A click on id 130 checks r2 and clears r1, which shares the group "LOD".
  ASSERT_TRUE(dlg.Click(130));
  EXPECT_EQ(r1->GetCheck(), 0);
  EXPECT_EQ(r2->GetCheck(), 1);
  EXPECT_EQ(other->GetCheck(), 1);  // another group is untouched
  ASSERT_TRUE(dlg.Click(130));      // clicking the checked one keeps it checked
  EXPECT_EQ(r2->GetCheck(), 1);

  auto* c1 = dlg.CreateControlAs<DUI::CColorButton>("CColorButton", 209, {});
  auto* c2 = dlg.CreateControlAs<DUI::CColorButton>("CColorButton", 210, {});
  c1->SetGroupName("DEFAULTCOLOR");
  c2->SetGroupName("DEFAULTCOLOR");
  c2->SetColor(0xFF0000);
  c1->SetCheck(1);
  ASSERT_TRUE(dlg.Click(210));
  EXPECT_EQ(c1->GetCheck(), 0);
  EXPECT_EQ(c2->GetCheck(), 1);
  // The colour click notifies the owner with code 2, carrying the button's colour as the value.
  EXPECT_EQ(dlg.notifications.back(), (Notification{210, 2, 0xFF0000}));

  // Check boxes sharing an id are independent.
  auto* s1 = dlg.CreateControlAs<DUI::CCheckButton>("CCheckButton", 134, {});
  auto* s2 = dlg.CreateControlAs<DUI::CCheckButton>("CCheckButton", 134, {});
  s1->SetCheck(1);
  s2->SetCheck(1);
  EXPECT_EQ(s1->GetCheck() + s2->GetCheck(), 2);
}

// A device list keyed by model number; selecting a device that is not online falls back to one
// that is.
TEST(DeviceList, SelectsTheRememberedModelOnlyWhenOnline) {
  RecordingDialog dlg;
  auto* list = dlg.CreateControlAs<DUI::CDeviceList>("CDeviceList", 57, {});
  list->AddDevice("A", 111, "a.png");
  list->AddDevice("B", 117, "b.png");
  list->AddDevice("C", 120, "c.png");
  // With no selection, the selected device reads as 0.
  EXPECT_EQ(list->GetSelectDevice(), 0);

  // All devices go offline, then only model 120 comes online; an unknown model 999 is rejected and
  // changes nothing.
  list->SetAllDeviceState(0);
  EXPECT_TRUE(list->SetDeviceState(120, 1, 1));
  EXPECT_FALSE(list->SetDeviceState(999, 0, 1));
  EXPECT_EQ(list->GetOnlineDevCount(), 1);
  // The remembered model is not connected: another connected one is selected.
  EXPECT_TRUE(list->SetSelectDevice(111));
  EXPECT_EQ(list->GetSelectDevice(), 120);

  // Once 111 is online as well, selecting it sticks.
  list->SetDeviceState(111, 0, 1);
  list->SetSelectDevice(111);
  EXPECT_EQ(list->GetSelectDevice(), 111);

  list->SetDeviceBattery(120, 1, 80);
  list->SetDeviceVersion(120, 0x0102);
  // The battery and version updates fill the record while the mode set by the earlier state call
  // is kept.
  const auto c = list->FindDevice(120);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->battery_state, 1);
  EXPECT_EQ(c->battery_level, 80);
  EXPECT_EQ(c->version, 0x0102);
  EXPECT_EQ(c->mode, 1);

  // Index -1 clears the selection, and the selected device reads 0 again.
  list->SetSelectIndex(-1);
  EXPECT_EQ(list->GetSelectDevice(), 0);
  list->SetAllDeviceState(0);
  EXPECT_EQ(list->GetOnlineDevCount(), 0);
  list->ClearList();
  EXPECT_EQ(list->GetCount(), 0);
}

// Rows are text, type, value and timestamp; every edit must keep the selected row the same.
TEST(RecordList, EditingKeepsRowsAndSelectionConsistent) {
  RecordingDialog dlg;
  auto* list = dlg.CreateControlAs<DUI::CRecordList>("CRecordList", 166, {});
  using R = DUI::CRecordList::Record;
  // The selection is on row 1, "10 ms".
  list->AddString("down A", 2, 65, 100);
  list->AddString("10 ms", 1, 10, 101);
  list->AddString("up A", 3, 65, 100);
  list->SetCurSel(1);

  // Inserting before the selection keeps the same row selected; -1 and past the end append.
  EXPECT_EQ(list->InsertString(0, "5 ms", 1, 5, 7), 0);
  // The row inserted at 0 pushes "10 ms" to index 2, and the selection follows it.
  EXPECT_EQ(list->GetCurSel(), 2);
  EXPECT_EQ(list->InsertString(-1, "end", 1, 1, 8), 4);
  EXPECT_EQ(list->InsertString(50, "end2", 1, 1, 9), 5);
  // The rows are now 5 ms, down A, 10 ms, up A, end, end2, and the selection is still "10 ms".
  EXPECT_EQ(list->GetSelectEvent(), (R{"10 ms", 1, 10, 101}));

  // Rows sharing a timestamp and a type change together.
  EXPECT_EQ(list->SetRecordInfo(100u, 2, "down RB", 2), 1);
  EXPECT_EQ(list->SetRecordInfo(100u, 3, "up RB", 2), 1);
  EXPECT_EQ(list->GetRecordItems()[1], (R{"down RB", 2, 2, 100}));
  EXPECT_EQ(list->GetRecordItems()[3], (R{"up RB", 3, 2, 100}));

  // Rows are moved in three steps. Moving 10 ms to the top puts the selection at 0. The swap with
  // 5 ms puts it at 1. The move to the bottom puts it at 5, leaving 5 ms, down RB, up RB, end,
  // end2, 10 ms.
  EXPECT_TRUE(list->MoveTop(2));
  EXPECT_EQ(list->GetCurSel(), 0);
  EXPECT_EQ(list->GetRecordItems()[0].text, "10 ms");
  EXPECT_TRUE(list->SwapItem(0, 1));
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_TRUE(list->MoveBottom(1));
  EXPECT_EQ(list->GetCurSel(), 5);
  EXPECT_EQ(list->GetRecordItems()[5].text, "10 ms");
  // Index 6 is past the last row, so the swap fails and its timestamp reads as 0.
  EXPECT_FALSE(list->SwapItem(5, 6));
  EXPECT_EQ(list->GetRecrodTimeStamp(5), 101u);
  EXPECT_EQ(list->GetRecrodTimeStamp(6), 0u);

  EXPECT_EQ(list->GetItemCount(), 6);
  // Only the two type 2 and type 3 rows count as events.
  EXPECT_EQ(list->GetEventCount(), 2);  // delays are not events
  EXPECT_TRUE(list->DeleteItem(5));
  // Deleting the selected row leaves no selected event.
  EXPECT_FALSE(list->GetSelectEvent().has_value());
  list->DeleteAllItems();
  EXPECT_EQ(list->GetItemCount(), 0);
}

// Each tab item shows its own page; a hidden item can't be chosen by the user.
TEST(TabCtrl, SelectionShowsTheItemsPageAndSkipsHiddenItems) {
  RecordingDialog dlg;
  auto* tabs = dlg.CreateControlAs<DUI::MTabCtrl>("MTabCtrl", 48, {});
  DUI::CArea* pages[3];
  const int ids[3] = {1, 2, 5};
  for (int i = 0; i < 3; ++i) {
    tabs->AddItem(ids[i], "icon", "t", 190, 60);
    pages[i] = dlg.CreateArea(300 + i, {});
    tabs->SetItemPage(i, pages[i]);
  }
  // No item is selected until one is set.
  EXPECT_EQ(tabs->GetSelectItemId(), -1);
  // The programmatic select swaps pages but sends no notification; the only one recorded comes
  // from the user-level SelectItem below.
  tabs->SetSelectItem(0);
  EXPECT_TRUE(pages[0]->IsVisible());
  EXPECT_FALSE(pages[1]->IsVisible());

  tabs->SetItemVisible(2, false);
  // Index 2 is hidden, so the user select fails; index 1 carries item id 2.
  EXPECT_FALSE(dlg.SelectItem(48, 2));
  ASSERT_TRUE(dlg.SelectItem(48, 1));
  EXPECT_EQ(tabs->GetSelectItemId(), 2);
  EXPECT_FALSE(pages[0]->IsVisible());
  EXPECT_TRUE(pages[1]->IsVisible());
  EXPECT_EQ(dlg.notifications, (std::vector<Notification>{{48, 2, 1}}));
}

// Every slider clamps positions to its range, including positions left behind when the range
// shrinks.
TEST(Sliders, PositionsStayInsideTheRange) {
  RecordingDialog dlg;
  auto* light = dlg.CreateControlAs<DUI::LightSlider>("LightSlider", 204, {});
  // The light slider's default range is 0 to 4, so 7 clamps to 4 and -2 clamps to 0.
  EXPECT_EQ(light->GetMax(), 4);
  light->SetProgress(7);
  EXPECT_EQ(light->GetProgress(), 4);
  light->SetProgress(-2);
  EXPECT_EQ(light->GetProgress(), 0);

  auto* dpi = dlg.CreateControlAs<DUI::DPISlider>("DPISlider", 117, {});
  dpi->SetRange(0, 500);
  dpi->SetProgress(480);
  // The stored position of 480 exceeds the new maximum of 200, so it is pulled down to 200.
  dpi->SetMaxValue(200);  // shrinking the range pulls the position in
  EXPECT_EQ(dpi->GetProgress(), 200);
  dpi->SetDPIDesc(50, 26000);
  EXPECT_EQ(dpi->GetDescHigh(), 26000);

  auto* bar = dlg.CreateControlAs<DUI::MProgress>("MProgress", 33, {});
  bar->SetMaxValue(16000);
  // 26000 is above the maximum of 16000, so it clamps to 16000; -1 clamps to 0.
  bar->SetProgress(26000);
  EXPECT_EQ(bar->GetProgress(), 16000);
  bar->SetProgress(-1);
  EXPECT_EQ(bar->GetProgress(), 0);
}

// Code 30 reports focus loss on every call; code 29, the end of an edit, follows only when an edit
// is in progress.
TEST(DpiControl, EditEndsOnFocusLossAndOnlyThen) {
  RecordingDialog dlg;
  auto* stages = dlg.CreateControlAs<DUI::DPIControl>("DPIControl", 116, {});
  stages->AddItem(800, 0x0009F1);
  stages->AddItem(1600, 0xEF6B00);
  // With two stages, index 2 is out of range, so the set fails and the value reads as 0.
  EXPECT_FALSE(stages->SetDPIValue(2, 2400));  // outside the shown stages
  EXPECT_EQ(stages->GetDPIValue(2), 0);

  // Taking the focus away without an edit must not look like a typed value.
  dlg.SetFocusControl(116);
  stages->OnFocus(false);
  EXPECT_EQ(dlg.notifications, (std::vector<Notification>{{116, 30, 0}}));
  dlg.notifications.clear();

  ASSERT_TRUE(stages->UserEditStage(1, "10070"));
  EXPECT_EQ(stages->GetSelectItem(), 1);
  stages->OnFocus(false);  // as the device-change handling does
  // The edit now produces both codes: 30 first, then 29.
  EXPECT_EQ(dlg.notifications, (std::vector<Notification>{{116, 30, 0}, {116, 29, 0}}));
  EXPECT_EQ(stages->GetEditText(), "10070");  // still readable by the handler
  EXPECT_FALSE(stages->IsEditing());
  EXPECT_FALSE(dlg.EndEdit(116));  // nothing left to end

  // Clicking a stage's colour selects its colour index and notifies with code 9.
  ASSERT_TRUE(stages->UserClickColor(0));
  EXPECT_EQ(stages->GetColorIndex(), 0);
  EXPECT_EQ(dlg.notifications.back(), (Notification{116, 9, 0}));
}

// Key lists, report-rate lists and profile lists are addressed by index, key value or data.
TEST(Lists, KeyListsAndReportRates) {
  RecordingDialog dlg;
  auto* keys = dlg.CreateControlAs<DUI::MouseKeyCtrl>("MouseKeyCtrl", 68, {});
  keys->AddItem("Left", "Left click", 0);
  keys->AddItem("Right", "Right click", 1);
  // The description is set only for an existing index: 1 on success, 0 for index 9.
  EXPECT_EQ(keys->SetItemKeyDesc(1, "Disabled"), 1);
  EXPECT_EQ(keys->SetItemKeyDesc(9, "x"), 0);
  EXPECT_EQ(keys->GetItemKeyDesc(1), "Disabled");
  // Index 5 is out of range, so it reads as -1.
  EXPECT_EQ(keys->GetItemKeyValue(5), -1);

  auto* rates = dlg.CreateControlAs<DUI::ReporteCtrl>("ReporteCtrl", 125, {});
  rates->AddItem("125Hz", 8, 0x0108F1);
  rates->AddItem("500Hz", 2, 0x4DF600);
  // Selection is by key value, so 2 selects the 500Hz item.
  EXPECT_TRUE(rates->SetSelectItemValue(2));
  EXPECT_EQ(rates->GetItemKeyValue(rates->GetSelectItem()), 2);
  EXPECT_FALSE(rates->SetSelectItemValue(64));  // no such rate: nothing selected
  EXPECT_EQ(rates->GetSelectItem(), -1);

  auto* profiles = dlg.CreateControlAs<DUI::DListBox>("DListBox", 31, {});
  profiles->AddString("Profile 1", 11);
  profiles->AddString("Profile 2", 12);
  // Selection is by item data, so 12 selects "Profile 2".
  EXPECT_TRUE(profiles->SetCurData(12));
  EXPECT_EQ(profiles->GetCurData(), 12);
  ASSERT_TRUE(dlg.EditItemText(31, 0, "Work"));
  EXPECT_EQ(profiles->GetEditItem(), 0);
  EXPECT_EQ(profiles->GetItemText(0), "Work");
  EXPECT_EQ(profiles->GetCurData(), 12);  // renaming does not move the selection
}

// NumberEdit drops typed non-digits; MEdit's length limit counts code points, not bytes.
TEST(Edit, NumberFieldsAndLengthLimitCountCodePoints) {
  RecordingDialog dlg;
  auto* number = dlg.CreateControlAs<DUI::NumberEdit>("NumberEdit", 139, {});
  // The letter is dropped, so "1a5" becomes "15".
  ASSERT_TRUE(dlg.TypeText(139, "1a5"));
  EXPECT_EQ(number->GetEditText(), "15");
  auto* name = dlg.CreateControlAs<DUI::MEdit>("MEdit", 1, {});
  name->SetMaxLength(3);
  // Four code points arrive, the two accented ones two bytes each; a limit of 3 keeps the first
  // three, which is five bytes.
  ASSERT_TRUE(dlg.TypeText(1, "\xC3\xA9t\xC3\xA9s"));  // "étés"
  EXPECT_EQ(name->GetEditText(), "\xC3\xA9t\xC3\xA9");
}

}  // namespace
