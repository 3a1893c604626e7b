// The lighting page in the headless main window on the virtual mouse: what each control shows
// and stores for the current profile, and the light report that reaches the mouse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/main_window_fixture.h"
#include "lighting/light_jobs.h"
#include "lighting/light_model.h"
#include "pages/lighting/light_page.h"
#include "profiles/profile_manager.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace lc = light_ctl;
using Bytes = std::vector<std::uint8_t>;

// Position of the lighting tab in the window's tab bar. StartWith selects it, and the last test
// expects it hidden for a model without lights.
constexpr int kLightTabIndex = 4;

// The fixture gives the window only page_, so each test drives the lighting page alone. The
// helpers read the store for the current profile when they are given profile 0, and they read
// controls by their ids.
class LightPageTest : public MainWindowTest {
 protected:
  // The mouse by cable, the window up and idle with the light tab chosen, nothing written yet.
  void StartWith(std::int32_t model = kStrixPro) {
    // The mouse is plugged before Start, so the window comes up with the model already present.
    // The last test calls PlugCable with false to unplug it again.
    mouse_->PlugCable(model, true);
    MainWindowOptions options = Options();
    options.pages = {&page_};
    Start(std::move(options));
    ASSERT_TRUE(WaitIdle());
    window_->SelectTab(kLightTabIndex);
    // Every report sent while the window started is dropped here, so LightReports sees only what
    // the test itself causes.
    backend_->ClearWrites();
  }

  std::int32_t Profile() { return window_->State().current_profile(); }
  LightSetting Row(std::int32_t mode, std::int32_t profile = 0) {
    LightSetting row;
    // A profile of 0 stands for the current one, so profile 0 itself can't be read through this
    // helper. A missing row records a failure naming the mode and returns a default-built row.
    EXPECT_TRUE(store_.ReadLightSetting(profile ? profile : Profile(), mode, row)) << mode;
    return row;
  }
  std::vector<LightSetting> Rows(std::int32_t profile) {
    std::vector<LightSetting> rows;
    store_.ReadLightSettings(profile, rows);
    return rows;
  }
  std::optional<std::int32_t> Active(std::int32_t profile = 0) {
    // Reads all rows of the profile and lets lighting::ActiveMode pick the active mode. Profile 0
    // again means the current profile.
    return lighting::ActiveMode(Rows(profile ? profile : Profile()));
  }

  DUI::MComboBox& Modes() { return *window_->GetControlAs<DUI::MComboBox>(lc::kMode); }
  std::string Title(int id) { return window_->GetControlAs<DUI::MControlFont>(id)->GetTitle(); }
  std::uint32_t Colour(int id) { return window_->GetControlAs<DUI::CColorButton>(id)->GetColor(); }
  int Checked(int id) { return window_->GetControlAs<DUI::MButton>(id)->GetCheck(); }
  // The mode test compares this with 80 plus each mode's panel height.
  int PanelBottom() { return window_->GetControl(lc::kPanel)->GetRect().bottom; }

  // Chooses a mode in the list as the user does, and waits for its report.
  void Choose(std::int32_t mode) {
    // Items are matched on their data, not their position. The list holds the modes in the order
    // 1, 2, 3, 4, 5, 0, so mode 0 sits at index 5.
    const std::vector<DUI::MComboBox::Item> items = Modes().GetItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].data != mode) continue;
      ASSERT_TRUE(window_->SelectItem(lc::kMode, static_cast<int>(i)));
      ASSERT_TRUE(WaitIdle());
      return;
    }
    // This is reached only when no item carries the mode.
    FAIL() << "mode " << mode << " is not in the list";
  }

  // The light reports written since the recording was cleared, bytes 1 to `n`.
  std::vector<Bytes> LightReports(std::size_t n = 9) {
    std::vector<Bytes> out;
    // Byte 0 of each frame is skipped and the next n bytes are kept, so every light frame must be
    // longer than n. With the default of 9, bytes 1 to 9 come back.
    for (const protocol::Frame& f : backend_->FramesOf(protocol::kSetLight))
      out.emplace_back(f.begin() + 1, f.begin() + 1 + static_cast<std::ptrdiff_t>(n));
    return out;
  }
  // The report the mouse got last, and its memory: the report arrived whole.
  Bytes LastLightReport(std::size_t n) {
    const std::vector<Bytes> reports = LightReports(n);
    // An empty vector stands for no report at all, so the comparison fails instead of indexing
    // into nothing.
    return reports.empty() ? Bytes{} : reports.back();
  }

  // The window gets this page by address in StartWith, so it must outlive the window inside each
  // test.
  LightPage page_;
};

// Profile 3 has no stored rows before the switch, so this message is its first load; the page then
// inserts one row per offered mode and marks mode 1 active.
TEST_F(LightPageTest, FirstLoadOfANewProfileInsertsEveryOfferedModeAndSendsMode1) {
  StartWith();
  // The switch below is the first load only because profile 3 starts with no rows at all.
  ASSERT_TRUE(Rows(3).empty());
  window_->PostMessage(kMsgProfileResult, kProfileSwitch, 3);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Profile(), 3);

  const std::vector<LightSetting> rows = Rows(3);
  std::vector<int> modes;
  for (const LightSetting& r : rows) modes.push_back(r.mode);
  // Six rows come in the list's own order, with mode 0 last.
  EXPECT_THAT(modes, ElementsAre(1, 2, 3, 4, 5, 0));
  EXPECT_EQ(Active(3), 1);

  std::vector<std::string> names;
  std::vector<int> data;
  for (const auto& item : Modes().GetItems()) {
    names.push_back(item.text);
    data.push_back(item.data);
  }
  EXPECT_THAT(names,
              ElementsAre("Flowing light", "Breathing", "Steady", "Neon", "Rainbow wave", "Off"));
  EXPECT_THAT(data, ElementsAre(1, 2, 3, 4, 5, 0));
  EXPECT_EQ(Modes().GetCurData(), 1);
  // A newly inserted row starts at full brightness and speed 2.
  EXPECT_EQ(Title(lc::kBrightnessText), "Brightness: 100%");
  EXPECT_EQ(Title(lc::kSpeedText), "Speed: 2");
  // The session sends the profile's light once; the page only showed it.
  EXPECT_THAT(LightReports(7), ElementsAre(Bytes{0x05, 0x00, 0x01, 0x03, 0x01, 0x42, 0x00}));
  EXPECT_EQ(mouse_->Memory(kStrixPro)->light.mode, 1);
}

// What each mode shows, how high the panel is, and the report choosing it sends.
TEST_F(LightPageTest, EachModeShowsTheGroupsItUsesAndIsSentWhenChosen) {
  // One row per mode: which control groups are visible, the panel height, and bytes 1 to 6 of the
  // report that choosing the mode sends.
  struct Case {
    std::int32_t mode;
    bool brightness, speed, slots, picker;
    int panel_height;
    Bytes head;  // bytes 1 to 6
  };
  const Case cases[] = {
      {3, true, false, false, true, 658, {0x05, 0x00, 0x01, 0x05, 0x03, 0x42}},
      {0, false, false, false, false, 170, {0x05, 0x00, 0x01, 0x02, 0x00, 0x42}},
      {2, true, true, true, true, 658, {0x05, 0x00, 0x01, 0x18, 0x02, 0x42}},
      {5, true, true, false, false, 430, {0x05, 0x00, 0x01, 0x02, 0x05, 0x42}},
      {1, true, true, false, false, 430, {0x05, 0x00, 0x01, 0x03, 0x01, 0x42}},
  };
  StartWith();
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // Writes are cleared for each case, so each case sees exactly the one report its own Choose
    // caused.
    backend_->ClearWrites();
    Choose(c.mode);
    EXPECT_EQ(Shown(lc::kBrightness), c.brightness);
    EXPECT_EQ(Shown(lc::kBrightnessText), c.brightness);
    EXPECT_EQ(Shown(lc::kSpeed), c.speed);
    EXPECT_EQ(Shown(lc::kSlotFirst), c.slots);
    // The first and seventh colour slots stand for the whole row of seven.
    EXPECT_EQ(Shown(lc::kSlotFirst + 6), c.slots);
    for (int id : {lc::kPalette, lc::kPreview, lc::kPresetFirst, lc::kRed, lc::kBlue})
      EXPECT_EQ(Shown(id), c.picker) << id;
    // For example, mode 0 with a 170 panel gives a bottom of 250, and modes 2 and 3 give 738.
    EXPECT_EQ(PanelBottom(), 80 + c.panel_height);
    // One choice updates three places together: the stored active mode, the window state and the
    // mouse's memory.
    EXPECT_EQ(Active(), c.mode);
    EXPECT_EQ(window_->State().light_mode(), c.mode);
    EXPECT_THAT(LightReports(6), ElementsAre(c.head));
    EXPECT_EQ(mouse_->Memory(kStrixPro)->light.mode, c.mode);
  }
  // Mode 2 starts with its first slot checked and the stored colours in the slots.
  Choose(2);
  EXPECT_EQ(Checked(lc::kSlotFirst), 1);
  // Each of the seven slots shows the default colour with the same index.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(Colour(lc::kSlotFirst + i),
              static_cast<std::uint32_t>(lighting::kDefaultColours[static_cast<std::size_t>(i)]));
}

TEST_F(LightPageTest, SlidersShowTheirValueWhileMovingAndStoreAndSendOnRelease) {
  StartWith();
  Choose(1);
  backend_->ClearWrites();

  // Moving to position 1 rewrites the text at once but neither stores nor sends.
  ASSERT_TRUE(window_->MoveSlider(lc::kBrightness, 1));
  EXPECT_EQ(Title(lc::kBrightnessText), "Brightness: 25%");
  ASSERT_TRUE(WaitIdle());
  // The row still holds the default 4 after the move, because the store changes only on release.
  EXPECT_EQ(Row(1).brightness, 4);
  EXPECT_TRUE(LightReports().empty());

  // Releasing at position 0 stores 0 and sends one report, whose bytes 1 to 7 are compared.
  ASSERT_TRUE(window_->ReleaseSlider(lc::kBrightness, 0));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(lc::kBrightnessText), "Brightness: 0%");
  EXPECT_EQ(Row(1).brightness, 0);
  EXPECT_EQ(LastLightReport(7), (Bytes{0x05, 0x00, 0x01, 0x03, 0x01, 0x02, 0x00}));

  ASSERT_TRUE(window_->MoveSlider(lc::kSpeed, 3));
  EXPECT_EQ(Title(lc::kSpeedText), "Speed\uFF1A3");  // a full-width colon while it moves
  ASSERT_TRUE(window_->ReleaseSlider(lc::kSpeed, 4));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(lc::kSpeedText), "Speed: 4");
  EXPECT_EQ(Row(1).speed, 4);
  EXPECT_EQ(LastLightReport(7), (Bytes{0x05, 0x00, 0x01, 0x03, 0x01, 0x04, 0x00}));
  const auto memory = mouse_->Memory(kStrixPro);
  EXPECT_EQ(memory->light.brightness, 0);
  EXPECT_EQ(memory->light.speed, 4);

  // Every position of the brightness text.
  const char* texts[] = {"Brightness: 0%", "Brightness: 25%", "Brightness: 50%", "Brightness: 75%",
                         "Brightness: 100%"};
  // Position p shows 25 × p percent, from 0% at 0 to 100% at 4. These are moves only, so nothing
  // here waits for a report.
  for (int p = 0; p <= 4; ++p) {
    window_->MoveSlider(lc::kBrightness, p);
    EXPECT_EQ(Title(lc::kBrightnessText), texts[p]);
  }
}

TEST_F(LightPageTest, APresetInMode2GoesIntoTheCheckedSlotOnly) {
  StartWith();
  Choose(2);
  // Checking slot 4 unchecks slot 1, which mode 2 had checked on entry.
  ASSERT_TRUE(window_->Click(lc::kSlotFirst + 3));  // slot 4
  EXPECT_EQ(Checked(lc::kSlotFirst), 0);
  backend_->ClearWrites();

  ASSERT_TRUE(window_->Click(lc::kPresetFirst + 2));  // 16714752: green 12, blue 255
  ASSERT_TRUE(WaitIdle());
  // Only color_value4 takes the preset; every other slot keeps its default.
  const LightSetting row = Row(2);
  EXPECT_EQ(row.color_value4, 16714752);
  EXPECT_EQ(row.color_value1, lighting::kDefaultColours[0]);  // slot 1's colour
  EXPECT_EQ(row.color_value2, lighting::kDefaultColours[1]);
  EXPECT_EQ(row.color_value3, lighting::kDefaultColours[2]);
  EXPECT_EQ(row.color_value5, lighting::kDefaultColours[4]);
  EXPECT_EQ(row.color_value7, lighting::kDefaultColours[6]);
  EXPECT_EQ(Colour(lc::kSlotFirst + 3), 16714752u);
  EXPECT_EQ(Title(lc::kRed), "0");
  EXPECT_EQ(Title(lc::kGreen), "12");
  EXPECT_EQ(Title(lc::kBlue), "255");
  EXPECT_EQ(window_->GetControlAs<DUI::CArea>(lc::kPreview)->GetFillColor(), 16714752u);
  // The live swatch shows the seven colours as stored.
  EXPECT_EQ(window_->GetControlAs<DUI::CArea>(lc::kSwatchFirst + 3)->GetFillColor(), 16714752u);
  EXPECT_EQ(window_->GetControlAs<DUI::CArea>(lc::kSwatchFirst)->GetFillColor(), 255u);

  // Bytes 7 to 28: seven colours as red, green, blue.
  Bytes expected{0x05, 0x00, 0x01, 0x18, 0x02, 0x42, 0x07};
  // Each colour is split with red in the low byte. For example, 16714752 is 0xFF0C00, which gives
  // 0x00, 0x0C and 0xFF for red, green and blue.
  for (std::int32_t c : {255, 65280, 16711680, 16714752, 65535, 16711935, 16777215}) {
    expected.push_back(static_cast<std::uint8_t>(c & 0xFF));
    expected.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    expected.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
  }
  // One report of 28 bytes: the seven fixed head bytes, then 7 × 3 colour bytes in slot order.
  EXPECT_THAT(LightReports(28), ElementsAre(expected));
  // The mouse memory keeps the same 24-bit value, 0xFF0C00 == 16714752.
  EXPECT_EQ(mouse_->Memory(kStrixPro)->light.colours[3], 0xFF0C00u);
}

TEST_F(LightPageTest, ColourFieldsArePinnedTo0To255AndThePaletteStoresOnRelease) {
  StartWith();
  Choose(3);
  // The picker shows the mode's colour.
  EXPECT_EQ(Title(lc::kRed), "255");
  EXPECT_EQ(Title(lc::kGreen), "0");
  backend_->ClearWrites();

  // 300 is out of range, so the field is rewritten to 255. The colour becomes red 255 plus green
  // 255, which is 0x00FFFF.
  ASSERT_TRUE(window_->TypeText(lc::kGreen, "300"));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(lc::kGreen), "255");
  EXPECT_EQ(Row(3).color_value1, 0x00FFFF);
  // Bytes 7 to 9 carry red, green and blue: 0xFF, 0xFF, 0x00.
  EXPECT_EQ(LastLightReport(9), (Bytes{0x05, 0x00, 0x01, 0x05, 0x03, 0x42, 0xFF, 0xFF, 0x00}));

  // Black is a colour too.
  for (int id : {lc::kRed, lc::kGreen}) ASSERT_TRUE(window_->TypeText(id, "0"));
  ASSERT_TRUE(WaitIdle());
  // Blue was already 0, so zeroing red and green stores 0 and sends three zero bytes.
  EXPECT_EQ(Row(3).color_value1, 0);
  EXPECT_EQ(LastLightReport(9), (Bytes{0x05, 0x00, 0x01, 0x05, 0x03, 0x42, 0x00, 0x00, 0x00}));

  // Dragging over the palette shows the colour; releasing stores and sends it.
  ASSERT_TRUE(window_->Click(lc::kPresetFirst));
  ASSERT_TRUE(WaitIdle());
  // After the click the first preset is checked, and the row holds its colour 255, as the check
  // after the drag shows.
  EXPECT_EQ(Checked(lc::kPresetFirst), 1);
  backend_->ClearWrites();
  // This is a drag, not a release. Read with red in the low byte, 0x20C040 gives red 0x40 = 64,
  // green 0xC0 = 192 and blue 0x20 = 32.
  ASSERT_TRUE(window_->PickColor(lc::kPalette, 0x20C040, false));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(lc::kRed), "64");
  EXPECT_EQ(Title(lc::kGreen), "192");
  EXPECT_EQ(Title(lc::kBlue), "32");
  EXPECT_EQ(window_->GetControlAs<DUI::CArea>(lc::kSwatchFirst)->GetFillColor(), 0x20C040u);
  // The store still holds the preset's 255 and nothing is sent, yet the preset is already
  // unchecked.
  EXPECT_EQ(Row(3).color_value1, 255);
  EXPECT_TRUE(LightReports().empty());
  EXPECT_EQ(Checked(lc::kPresetFirst), 0);
  // Releasing with the same colour stores it and sends it in the same byte order.
  ASSERT_TRUE(window_->PickColor(lc::kPalette, 0x20C040, true));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Row(3).color_value1, 0x20C040);
  EXPECT_EQ(LastLightReport(9), (Bytes{0x05, 0x00, 0x01, 0x05, 0x03, 0x42, 0x40, 0xC0, 0x20}));
}

TEST_F(LightPageTest, ResetAsksThenRestoresTheDefaultsOfProfiles1To5AndReadsTheMouseBack) {
  StartWith();
  // Profiles 1 and 3 get rows of their own, so the reset has stored rows to remove outside the
  // current profile.
  for (std::int32_t p : {1, 3}) lighting::LoadLights(window_->Context(), p);
  window_->PostMessage(kMsgProfileResult, kProfileSwitch, 2);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Profile(), 2);
  Choose(3);
  // Brightness 1 for mode 3 of profile 2 is a value the reset must undo.
  ASSERT_TRUE(window_->ReleaseSlider(lc::kBrightness, 1));
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Row(3).brightness, 1);

  // "No" leaves everything as it is.
  host_.AnswerMessageBox(DUI::kIdCancel);
  backend_->ClearWrites();
  ASSERT_TRUE(window_->Click(lc::kReset));
  ASSERT_TRUE(WaitIdle());
  // The answer is primed as cancel, so the single box of kind 4 leaves every row unchanged and
  // sends nothing.
  ASSERT_EQ(host_.message_boxes().size(), 1u);
  EXPECT_EQ(host_.message_boxes()[0].kind, 4);
  EXPECT_EQ(host_.message_boxes()[0].caption, "Reset lighting");
  EXPECT_EQ(host_.message_boxes()[0].text, "Restore the default lighting of all profiles?");
  EXPECT_EQ(Row(3).brightness, 1);
  EXPECT_EQ(Rows(1).size(), 6u);
  EXPECT_TRUE(backend_->Writes().empty());

  // This time the answer is OK: profiles 1 and 3 lose their rows, and the current profile 2 gets
  // six rows back with the default brightness 4.
  host_.AnswerMessageBox(DUI::kIdOk);
  ASSERT_TRUE(window_->Click(lc::kReset));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(Rows(1).empty());
  EXPECT_TRUE(Rows(3).empty());
  ASSERT_EQ(Rows(2).size(), 6u);
  EXPECT_EQ(Row(3).brightness, 4);
  // Task 17: the light control, then the light state asked back and shown.
  EXPECT_EQ(Sent(protocol::kSetLightControl), 1u);
  // The mode is compared with the mode in the mouse's memory rather than a fixed number, because
  // the page takes it from the mouse after the reset.
  const std::int32_t mouse_mode = mouse_->Memory(kStrixPro)->light.mode;
  EXPECT_EQ(Active(), mouse_mode);
  EXPECT_EQ(Modes().GetCurData(), mouse_mode);
}

TEST_F(LightPageTest, ALanguageChangeReloadsTheModeNamesAndTexts) {
  StartWith();
  Choose(1);
  // Language 2052 is set on the shared context. The message makes the page reload its texts while
  // keeping mode 1 selected.
  AppContext::Get().SetCurrentLanguage(2052);
  window_->PostMessage(kMsgLanguageChanged);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Modes().GetItemText(0), "流光");
  EXPECT_EQ(Modes().GetCurData(), 1);
  EXPECT_EQ(Title(lc::kBrightnessText), "亮度: 100%");
  EXPECT_EQ(Title(lc::kTitle), "灯光");
}

TEST_F(LightPageTest, TheLightTabIsThereOnlyForAModelWithLights) {
  // One model with lights and one without, each tested in a window of its own.
  for (const auto& [model, lights] : {std::pair{kStrixPro, true}, std::pair{kShade, false}}) {
    SCOPED_TRACE(model);
    StartWith(model);
    auto* tabs = window_->GetControlAs<DUI::MTabCtrl>(ctl::kTabBar);
    EXPECT_EQ(tabs->GetItems()[kLightTabIndex].visible, lights);
    window_->SelectTab(1);
    // Starting from tab 1, selecting the light tab succeeds only when that tab is visible.
    EXPECT_EQ(window_->SelectItem(ctl::kTabBar, kLightTabIndex), lights);
    // The window is destroyed, the cable pulled and events pumped, so the next model starts from
    // no window and no mouse.
    window_.reset();
    mouse_->PlugCable(model, false);
    Pump();
  }
}

}  // namespace
}  // namespace qv::test
