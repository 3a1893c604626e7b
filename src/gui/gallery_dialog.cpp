/*
 * Builds a demo window's whole control tree in InitUI from fixed rectangles in a 1300 by 788
 * logical space. The tree has a title bar, a device column with a tab strip, a footer and six page
 * areas, each handed to one tab. OnMessage logs every notification under a mutex so Messages() can
 * return a copy from any thread. It then reacts to a few of them: tab changes set the page title,
 * palette and preset colours feed the preview, and the DPI slider, stage list and stage count keep
 * each other in step. CreateGallery creates, centres and shows the window.
 */
#include "gui/gallery_dialog.h"

namespace qv::gui {
namespace {

// Logical width and height of the window; every rectangle below is placed in this space, and
// CreateGallery creates the window with exactly this size.
constexpr int kW = 1300;
constexpr int kH = 788;

DUI::Rect R(int l, int t, int r, int b) {
  return DUI::Rect{l, t, r, b};
}

}  // namespace

// Every page shares one content rectangle right of the tab column, x 200 to 1280 and y 80 to 738.
// Controls created with the returned area as parent belong to that page, and SetItemPage later
// ties the area to a tab.
DUI::CArea* GalleryDialog::Page(int id) {
  DUI::CArea* page = CreateArea(id, R(200, 80, kW - 20, kH - 50));
  return page;
}

void GalleryDialog::InitUI() {
  LoadBKImage("main_bkg.png");
  // Title bar.
  CreateControl("MPicture", kLogo, R(18, 11, 46, 39), "logo.png");
  auto* title = CreateControlAs<DUI::MText>("MText", kTitle, R(58, 10, 320, 40));
  title->SetFont({}, 17);
  title->SetTitle("Quorvex");
  auto* settings = CreateControlAs<DUI::MButton>("CImageButton", kSettingsButton,
                                                 R(kW - 114, 10, kW - 84, 40), "sysbtn_setting.png");
  settings->SetTooltip("Settings");
  CreateControlAs<DUI::MButton>("CImageButton", kMinButton, R(kW - 82, 10, kW - 52, 40),
                                "sysbtn_min.png")
      ->SetTooltip("Minimize");
  CreateControlAs<DUI::MButton>("CImageButton", kCloseButton, R(kW - 50, 10, kW - 20, 40),
                                "sysbtn_close.png")
      ->SetTooltip("Close");

  // Device column.
  auto* state = CreateControlAs<DUI::MText>("MText", kStateText, R(24, 64, 190, 86));
  state->SetFont({}, 12);
  state->SetTextColor(0xFF939CADu);
  state->SetTitle("Connected via receiver");
  auto* battery = CreateControlAs<DUI::BatteryCtrl>("BatteryCtrl", kBattery, R(24, 90, 120, 108));
  battery->SetBatteryInfo(76, 0);
  auto* tabs = CreateControlAs<DUI::MTabCtrl>("MTabCtrl", kTabs, R(1, 120, 191, 480),
                                              "img_tab_bkg.png");
  tabs->SetFont({}, 14);
  // The first AddItem argument is an item id that skips 6 (the last item uses 7). SetItemPage,
  // SetSelectItem and the activate value in OnMessage all work by position 0 to 5 instead.
  tabs->AddItem(1, "icon\\tab_home.png", "Home", 190, 60);
  tabs->AddItem(2, "icon\\tab_key.png", "Buttons", 190, 60);
  tabs->AddItem(3, "icon\\tab_dpi.png", "Performance", 190, 60);
  tabs->AddItem(4, "icon\\tab_macro.png", "Custom", 190, 60);
  tabs->AddItem(5, "icon\\tab_light.png", "Lighting", 190, 60);
  tabs->AddItem(7, "icon\\tab_set.png", "Settings", 190, 60);
  auto* profile = CreateControlAs<DUI::CIconButton>("CIconButton", kProfileButton,
                                                    R(20, kH - 110, 180, kH - 72), "img_button.png");
  profile->SetIconImage("icon\\icon_arrow_up.png", 1);
  profile->SetTitle("Profile 1");

  // Bottom bar.
  auto* version = CreateControlAs<DUI::MText>("MText", kVersionText, R(25, kH - 38, 225, kH - 12));
  version->SetFont({}, 12);
  version->SetTextColor(0xFF5A6270u);
  version->SetTitle("Software: v1.0.4");
  auto* footer = CreateControlAs<DUI::MText>("MText", kFooterText,
                                             R(kW / 2 - 400, kH - 38, kW / 2 + 400, kH - 12));
  footer->SetFont({}, 12);
  footer->SetAlignment(1);
  footer->SetTextColor(0xFF5A6270u);
  footer->SetTitle("Quorvex - configure your mouse on Linux");

  // This title sits outside every page, so it stays visible on all tabs; OnMessage rewrites it
  // when the tab changes.
  auto* page_title = CreateControlAs<DUI::MText>("MText", kPageTitle, R(220, 56, 700, 84));
  page_title->SetFont({}, 20);

  // ---- home: the device cards ----
  DUI::CArea* home = Page(kHomePage);
  auto* devices = CreateControlAs<DUI::CDeviceList>("CDeviceList", kDeviceList,
                                                    R(220, 150, kW - 40, 470), {}, home);
  devices->SetVersionDesc("Firmware");
  devices->AddDevice("Strix Pro", 120, "device\\strix_pro.png");
  devices->AddDevice("Lance", 111, "device\\lance.png");
  devices->AddDevice("Shade", 125, "device\\shade.png");
  devices->AddDevice("Vireo", 122, "device\\vireo.png");
  devices->AddDevice("Vireo Air", 121, "device\\vireo_air.png");
  // Later calls address a device by the number given to AddDevice, not by its position in the
  // list. Lance (111) and Shade (125) get no state, version or battery here.
  devices->SetDeviceState(120, 0, 1);
  devices->SetDeviceVersion(120, 0x0112);
  devices->SetDeviceState(121, 1, 1);
  devices->SetDeviceVersion(121, 0x0203);
  devices->SetDeviceBattery(121, 0, 76);
  devices->SetDeviceState(122, 1, 1);
  devices->SetDeviceVersion(122, 0x0105);
  devices->SetDeviceBattery(122, 1, 18);
  devices->SetSelectDevice(121);
  CreateControl("CImageButton", kPrevButton, R(640, 520, 676, 556), "img_btn_pre.png", home);
  CreateControl("CImageButton", kNextButton, R(700, 520, 736, 556), "img_btn_next.png", home);
  // Attaches the page area to the tab at position 0; the later calls use positions 1 to 5 in the
  // order the tabs were added.
  tabs->SetItemPage(0, home);

  // ---- keys ----
  DUI::CArea* keys = Page(kKeysPage);
  CreateControl("CRoundArea", 901, R(220, 100, 760, 700), {}, keys);
  auto* mouse = CreateControlAs<DUI::MouseCtrl>("MouseCtrl", kMousePicture, R(300, 150, 700, 640),
                                                "vireo_air_top.png", keys);
  mouse->SetFont({}, 13);
  mouse->AddItem("Left button", 0, 0, {40, 120}, {150, 120}, false);
  mouse->AddItem("Right button", 1, 1, {270, 120}, {380, 120}, false);
  mouse->AddItem("Wheel click", 2, 1, {210, 180}, {380, 180}, false);
  mouse->AddItem("DPI cycle", 5, 1, {215, 240}, {380, 240}, false);
  mouse->AddItem("Forward", 4, 0, {40, 270}, {120, 270}, true);
  mouse->AddItem("Back", 3, 0, {40, 330}, {120, 330}, true);
  mouse->SetSelectItem(1);
  auto* key_list = CreateControlAs<DUI::MouseKeyCtrl>("MouseKeyCtrl", kKeyList,
                                                      R(790, 100, 1270, 436), "img_list_bkg.png", keys);
  key_list->SetFont({}, 14);
  key_list->AddItem("Left button", "Left click", 0);
  key_list->AddItem("Right button", "Right click", 1);
  key_list->AddItem("Wheel click", "Middle click", 2);
  key_list->AddItem("Back", "Ctrl + Z", 3);
  key_list->AddItem("Forward", "Macro: Build order", 4);
  key_list->AddItem("DPI cycle", "DPI loop", 5);
  key_list->SetSelectItem(1);
  auto* function = CreateControlAs<DUI::MComboBox>("MComboBox2", kKeyFunction, R(790, 456, 1100, 494),
                                                   "img_combobox.png", keys);
  function->AddItem("Mouse function", 1);
  function->AddItem("Keyboard combination", 2);
  function->AddItem("Multimedia", 3);
  function->AddItem("Macro", 4);
  function->AddItem("Disabled", 9);
  function->SetCurSel(0);
  function->SetCheck(1);
  CreateControlAs<DUI::MButton>("CImageButton", kResetKey, R(1112, 456, 1150, 494), "btn_reset.png",
                                keys)
      ->SetTooltip("Reset this button");
  auto* combo_edit = CreateControlAs<DUI::MEdit>("MEdit", kKeyCombo, R(790, 512, 1150, 550),
                                                 "img_edit.png", keys);
  combo_edit->SetPrompt("Press a key combination");
  combo_edit->SetAlignment(1);
  const char* mods[] = {"Ctrl", "Alt", "Shift"};
  // Ids run kModCtrl + i, so the buttons get 47, 48 and 49, which match kModAlt and kModShift in
  // the header's enum. They are 86 wide on a 96 step, which leaves a 10 pixel gap.
  for (int i = 0; i < 3; ++i) {
    auto* b = CreateControlAs<DUI::MButton>("MButton3", kModCtrl + i,
                                            R(790 + i * 96, 566, 876 + i * 96, 600), {}, keys);
    b->SetTitle(mods[i]);
  }
  CreateControlAs<DUI::MButton>("MButton", kResetAllKeys, R(1100, 650, 1270, 690), "img_button.png",
                                keys)
      ->SetTitle("Reset all buttons");
  tabs->SetItemPage(1, keys);

  // ---- performance ----
  DUI::CArea* dpi = Page(kDpiPage);
  CreateControl("CRoundArea", 902, R(220, 100, 1270, 370), {}, dpi);
  auto* dpi_caption = CreateControlAs<DUI::MText>("MText", kDpiCaption, R(244, 116, 600, 144), {}, dpi);
  dpi_caption->SetFont({}, 15);
  dpi_caption->SetTitle("DPI stages");
  auto* count = CreateControlAs<DUI::MComboBox>("MComboBox", kStageCount, R(1030, 112, 1140, 146),
                                                "img_combobox.png", dpi);
  // The item text and item data are both the stage number 1 to 6. SelectData(6) picks by data, and
  // OnMessage later reads the same data back with GetCurData.
  for (int i = 1; i <= 6; ++i) count->AddItem(std::to_string(i), i);
  count->SelectData(6);
  CreateControlAs<DUI::MButton>("CImageButton", kDpiReset, R(1150, 112, 1184, 146), "btn_reset.png", dpi)
      ->SetTooltip("Restore the default stages");
  auto* stages = CreateControlAs<DUI::DPIControl>("DPIControl", kDpiStages, R(244, 160, 1246, 270), {}, dpi);
  const int values[] = {400, 800, 1600, 3200, 6400, 12800};
  const std::uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};
  // Six stages match the count of 6 selected above. Stage 2 is 1600, which is the value the
  // slider's progress of 30 stands for under OnMessage's 100 + value * 50 rule.
  for (int i = 0; i < 6; ++i) stages->AddItem(values[i], colours[i]);
  stages->SetSelectItem(2);
  auto* slider = CreateControlAs<DUI::DPISlider>("DPISlider", kDpiSlider, R(244, 296, 1100, 346),
                                                 "img_dpi_bar.png", dpi);
  slider->SetRange(0, 519);
  slider->SetProgress(30);
  slider->SetDPIDesc(100, 26000);
  CreateControlAs<DUI::MButton>("MButton", kApply, R(1126, 300, 1246, 338), "img_button.png", dpi)
      ->SetTitle("Apply");
  CreateControl("CRoundArea", 903, R(220, 390, 1270, 650), {}, dpi);
  auto* rate_caption = CreateControlAs<DUI::MText>("MText", kRateCaption, R(244, 406, 600, 434), {}, dpi);
  rate_caption->SetFont({}, 15);
  rate_caption->SetTitle("Report rate");
  auto* rates = CreateControlAs<DUI::ReporteCtrl>("ReporteCtrl", kRates, R(244, 442, 1000, 486), {}, dpi);
  const char* rate_text[] = {"125Hz", "250Hz", "500Hz", "1000Hz", "2000Hz", "4000Hz", "8000Hz"};
  // The second argument is 8 >> min(i, 3), so the seven rates get 8, 4, 2, 1, 1, 1, 1.
  for (int i = 0; i < 7; ++i) rates->AddItem(rate_text[i], 8 >> std::min(i, 3), 0);
  rates->SetSelectItem(3);
  auto* lod_caption = CreateControlAs<DUI::MText>("MText", kLodCaption, R(244, 506, 600, 534), {}, dpi);
  lod_caption->SetFont({}, 15);
  lod_caption->SetTitle("Lift-off distance");
  // Both radio buttons carry the same group name, and only the first starts checked.
  auto* lod1 = CreateControlAs<DUI::MButton>("CRadioButton", kLod1, R(244, 542, 360, 570), {}, dpi);
  lod1->SetTitle("1.0mm");
  lod1->SetGroupName("IDC_PER_STC_LOD");
  lod1->SetCheck(1);
  auto* lod2 = CreateControlAs<DUI::MButton>("CRadioButton", kLod2, R(380, 542, 500, 570), {}, dpi);
  lod2->SetTitle("2.0mm");
  lod2->SetGroupName("IDC_PER_STC_LOD");
  auto* wake = CreateControlAs<DUI::MButton>("CCheckButton", kWake, R(620, 542, 900, 570), {}, dpi);
  wake->SetTitle("Wake on movement");
  wake->SetCheck(1);
  auto* sleep = CreateControlAs<DUI::MEdit>("NumberEdit", kSleepEdit, R(620, 590, 740, 626),
                                            "img_edit.png", dpi);
  sleep->SetTitle("60");
  sleep->SetAlignment(1);
  tabs->SetItemPage(2, dpi);

  // ---- macros ----
  DUI::CArea* macro = Page(kMacroPage);
  auto* macros = CreateControlAs<DUI::MacroList>("MacroList", kMacroList, R(220, 100, 520, 640),
                                                 "img_list_bkg.png", macro);
  const char* names[] = {"Build order", "Quick scope", "Reload cancel", "Inventory sort",
                         "Burst fire", "Chat hello"};
  for (int i = 0; i < 6; ++i) macros->AddString(names[i], i + 1);
  macros->SetCurSel(0);
  const char* tools[] = {"icon_add.png", "icon_delete.png", "icon_import.png", "icon_export.png"};
  const char* tips[] = {"New macro", "Delete macro", "Import", "Export"};
  // Ids run kAddMacro + i, giving 87 to 90, which lines up with kDeleteMacro, kImportMacro and
  // kExportMacro. The tools and tips arrays must stay in that same order. Buttons are 36 wide on a
  // 44 step.
  for (int i = 0; i < 4; ++i) {
    CreateControlAs<DUI::MButton>("CImageButton", kAddMacro + i,
                                  R(220 + i * 44, 656, 256 + i * 44, 692), tools[i], macro)
        ->SetTooltip(tips[i]);
  }
  auto* name = CreateControlAs<DUI::MEdit>("MEdit", kMacroName, R(540, 100, 900, 138), "img_edit.png",
                                           macro);
  name->SetTitle("Build order");
  name->SetMaxLength(20);
  auto* rec = CreateControlAs<DUI::CIconButton>("CIconButton", kRecordButton, R(1110, 100, 1270, 138),
                                                "img_button.png", macro);
  rec->SetIconImage("icon\\icon_rec.png", 1);
  rec->SetTitle("Record");
  auto* events = CreateControlAs<DUI::CRecordList>("CRecordList", kRecordList, R(540, 156, 1210, 692),
                                                   "icon\\icon_list.png", macro);
  // The last AddString argument starts at 1 and goes up once per row, so the 18 rows get distinct
  // values 1 to 18 in table order.
  std::uint32_t ts = 1;
  const struct {
    const char* text;
    int type;
    int value;
  } rows[] = {{"Q", 2, 81}, {"Delay 35 ms", 1, 35}, {"Q", 3, 81}, {"Delay 120 ms", 1, 120},
              {"Left button", 4, 1}, {"Delay 60 ms", 1, 60}, {"Left button", 5, 1},
              {"Shift", 2, 16}, {"E", 2, 69}, {"Delay 20 ms", 1, 20}, {"E", 3, 69},
              {"Shift", 3, 16}, {"Delay 200 ms", 1, 200}, {"Space", 2, 32}, {"Space", 3, 32},
              {"Delay 50 ms", 1, 50}, {"R", 2, 82}, {"R", 3, 82}};
  for (const auto& r : rows) events->AddString(r.text, r.type, r.value, ts++);
  // Selects the fifth row, the first "Left button" entry.
  events->SetCurSel(4);
  CreateControlAs<DUI::MButton>("MButton", kMoveUp, R(1226, 156, 1262, 192), "img_recorditem_up.png", macro)
      ->SetTooltip("Move up");
  CreateControlAs<DUI::MButton>("MButton", kMoveDown, R(1226, 200, 1262, 236), "img_recorditem_down.png", macro)
      ->SetTooltip("Move down");
  tabs->SetItemPage(3, macro);

  // ---- lighting ----
  DUI::CArea* light = Page(kLightPage);
  CreateControl("CRoundArea", 904, R(220, 100, 760, 700), {}, light);
  auto* mode = CreateControlAs<DUI::MComboBox>("MComboBox", kLightMode, R(244, 124, 560, 160),
                                               "img_combobox.png", light);
  const char* modes[] = {"Breathing", "Steady", "Colour cycle", "Wave", "Reactive", "Off"};
  for (int i = 0; i < 6; ++i) mode->AddItem(modes[i], i + 1);
  mode->SelectData(1);
  CreateControlAs<DUI::MButton>("CImageButton", kLightReset, R(576, 124, 612, 160), "btn_reset.png", light)
      ->SetTooltip("Reset lighting");
  auto* bl = CreateControlAs<DUI::MText>("MText", 905, R(244, 186, 400, 210), {}, light);
  bl->SetTitle("Brightness");
  bl->SetTextColor(0xFF939CADu);
  auto* brightness = CreateControlAs<DUI::LightSlider>("LightSlider", kBrightness, R(244, 212, 736, 248),
                                                       "img_slider_bar.png", light);
  brightness->SetRange(0, 4);
  brightness->SetProgress(3);
  auto* sl = CreateControlAs<DUI::MText>("MText", 906, R(244, 268, 400, 292), {}, light);
  sl->SetTitle("Speed");
  sl->SetTextColor(0xFF939CADu);
  auto* speed = CreateControlAs<DUI::LightSlider>("LightSlider", kSpeed, R(244, 294, 736, 330),
                                                  "img_slider_bar.png", light);
  speed->SetRange(0, 4);
  speed->SetProgress(2);
  auto* cl = CreateControlAs<DUI::MText>("MText", 907, R(244, 356, 600, 380), {}, light);
  cl->SetTitle("Colours");
  cl->SetTextColor(0xFF939CADu);
  const std::uint32_t slots[] = {255, 16711920, 16714752, 16580352, 458496, 57087, 18687};
  for (int i = 0; i < 7; ++i) {
    // The slot ids run kSlotFirst to kSlotFirst + 6. All seven share one group name, and only the
    // first is checked afterwards.
    auto* b = CreateControlAs<DUI::CColorButton>("CColorButton", kSlotFirst + i,
                                                 R(244 + i * 52, 388, 284 + i * 52, 428), {}, light);
    b->SetGroupName("COLORVALUE");
    b->SetColor(slots[i]);
  }
  GetControlAs<DUI::MButton>(kSlotFirst)->SetCheck(1);
  auto* palette = CreateControlAs<DUI::MPalette>("MPalette", kPalette, R(800, 100, 1270, 440), {}, light);
  palette->SetSelectColor(0xFFA53D);
  auto* preview = CreateControlAs<DUI::CArea>("CArea", kPreview, R(800, 460, 960, 520), {}, light);
  preview->SetTransparent(0, 0, 0xFFA53D);
  // The first seven presets repeat the slot colours in the same order, and the eighth is added
  // only here.
  const std::uint32_t presets[] = {255, 16711920, 16714752, 16580352, 458496, 57087, 18687, 16777215};
  for (int i = 0; i < 8; ++i) {
    // The presets form a grid of 4 columns and 2 rows, with i % 4 as the column and i / 4 as the
    // row. For example i = 5 gives column 1 and row 1, so x 1028..1062 and y 500..534. OnMessage
    // recognises these buttons by the id range kPresetFirst to kPresetFirst + 7.
    auto* b = CreateControlAs<DUI::CColorButton>("CColorButton", kPresetFirst + i,
                                                 R(980 + (i % 4) * 48, 456 + (i / 4) * 44,
                                                   1014 + (i % 4) * 48, 490 + (i / 4) * 44),
                                                 {}, light);
    b->SetGroupName("DEFAULTCOLOR");
    b->SetColor(presets[i]);
  }
  tabs->SetItemPage(4, light);

  // ---- settings ----
  DUI::CArea* set = Page(kSettingsPage);
  CreateControl("CRoundArea", kVersionArea, R(220, 100, 760, 440), {}, set);
  auto* autorun = CreateControlAs<DUI::MButton>("CCheckButton", kAutorun, R(244, 124, 700, 152), {}, set);
  autorun->SetTitle("Start with the desktop session");
  autorun->SetCheck(1);
  auto* minimize = CreateControlAs<DUI::MButton>("CCheckButton", kMinimize, R(244, 164, 700, 192), {}, set);
  minimize->SetTitle("Start hidden in the tray");
  auto* language = CreateControlAs<DUI::MComboBox>("MComboBox", kLanguage, R(244, 212, 520, 248),
                                                   "img_combobox.png", set);
  language->AddItem("English", 1033);
  language->AddItem("Deutsch", 1031);
  language->AddItem("中文(简体)", 2052);
  // SelectData picks the item whose data equals the given value, not the item at that position.
  language->SelectData(1033);
  auto* mv = CreateControlAs<DUI::MText>("MText", kMouseVersion, R(244, 276, 740, 300), {}, set);
  mv->SetTitle("Mouse firmware: 203  -  a newer version is available");
  auto* progress = CreateControlAs<DUI::MProgress>("MProgress", kUpgradeProgress, R(244, 316, 736, 332), {}, set);
  progress->SetProgress(64);
  // Unlike the bar above with its fixed 64, this bar is only switched to running and given no
  // value.
  auto* saving = CreateControlAs<DUI::MProgress>("MProgress", kSaving, R(244, 344, 736, 352), {}, set);
  saving->SetRunning(true);
  CreateControlAs<DUI::MButton>("MButton", kUpgradeButton, R(244, 376, 404, 414), "img_button.png", set)
      ->SetTitle("Update firmware");
  auto* reset = CreateControlAs<DUI::MButton>("MButton", kFactoryReset, R(420, 376, 580, 414),
                                              "img_button.png", set);
  reset->SetTitle("Factory reset");
  reset->SetEnabled(false);
  auto* profiles = CreateControlAs<DUI::DListBox>("DListBox", kProfiles, R(800, 100, 1100, 300),
                                                  "img_list_bkg.png", set);
  for (int i = 1; i <= 4; ++i) profiles->AddString("Profile " + std::to_string(i), i);
  profiles->SetCurSel(0);
  tabs->SetItemPage(5, set);

  // The title is set directly to the same text OnMessage uses for tab 0, so the window opens with
  // a matching heading whether or not this selection sends a notification.
  tabs->SetSelectItem(0);
  page_title->SetTitle("Devices");
}

void GalleryDialog::ShowPage(int index) {
  // Goes through the dialog's SelectItem on the tab control with a position 0 to 5. The gallery
  // executable calls it before each page screenshot.
  SelectItem(kTabs, index);
}

// Returns 1 for every message, handled or not.
int GalleryDialog::OnMessage(int id, int code, int value) {
  {
    // The message is recorded before any handling and under mutex_. Messages() on another thread
    // therefore sees every notification in arrival order, including ones no branch below handles.
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(Message{id, code, value});
  }
  auto* tabs = GetControlAs<DUI::MTabCtrl>(kTabs);
  // The activate value is the tab position, so titles are indexed 0 to 5 in tab order. Values
  // outside that range leave the title as it is.
  if (id == kTabs && code == DUI::kNotifyActivate && tabs != nullptr) {
    static const char* kTitles[] = {"Devices", "Buttons", "Performance", "Custom", "Lighting",
                                    "Settings"};
    if (value >= 0 && value < 6) GetControlAs<DUI::MText>(kPageTitle)->SetTitle(kTitles[value]);
  } else if (id == kPalette) {
    // Any notification from the palette, whatever its code, copies the palette's current colour
    // into the preview area.
    GetControlAs<DUI::CArea>(kPreview)->SetTransparent(0, 0, GetControlAs<DUI::MPalette>(kPalette)->GetSelectColor());
  } else if (id >= kPresetFirst && id < kPresetFirst + 8 && code == DUI::kNotifyActivate) {
    // A preset click sets both the palette and the preview to that button's colour, so the two
    // stay in step without waiting for a palette notification.
    const std::uint32_t c = GetControlAs<DUI::CColorButton>(id)->GetColor();
    GetControlAs<DUI::MPalette>(kPalette)->SetSelectColor(c);
    GetControlAs<DUI::CArea>(kPreview)->SetTransparent(0, 0, c);
  } else if (id == kDpiStages && code == DUI::kNotifyEditEnded) {
    auto* stages = GetControlAs<DUI::DPIControl>(kDpiStages);
    const int v = std::atoi(stages->GetEditText().c_str());
    // The typed text is parsed with atoi, so text that is not a number gives 0. Values outside 100
    // to 26000 are ignored. Accepted values are rounded down to a multiple of 50, so 1234 becomes
    // 1200.
    if (v >= 100 && v <= 26000) stages->SetDPIValue(stages->GetSelectItem(), v / 50 * 50);
  } else if (id == kDpiSlider) {
    auto* stages = GetControlAs<DUI::DPIControl>(kDpiStages);
    // Slider progress maps to DPI as 100 + value * 50; for example progress 30 gives 1600. Nothing
    // changes when no stage is selected.
    if (stages->GetSelectItem() >= 0) stages->SetDPIValue(stages->GetSelectItem(), 100 + value * 50);
  } else if (id == kDpiStages && code == DUI::kNotifyActivate) {
    auto* stages = GetControlAs<DUI::DPIControl>(kDpiStages);
    // This is the inverse of the slider rule: picking a stage of 3200 moves the slider to (3200 -
    // 100) / 50 = 62.
    GetControlAs<DUI::DPISlider>(kDpiSlider)->SetProgress((stages->GetDPIValue(value) - 100) / 50);
  } else if (id == kStageCount && code == DUI::kNotifyActivate) {
    auto* stages = GetControlAs<DUI::DPIControl>(kDpiStages);
    const int n = GetControlAs<DUI::MComboBox>(kStageCount)->GetCurData();
    std::vector<DUI::DPIControl::Stage> all = stages->GetStages();
    const int values[] = {400, 800, 1600, 3200, 6400, 12800};
    const std::uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};
    stages->ClearList();
    // Rebuilds the list from the first n default stages, with n being the chosen item's data, 1 to
    // 6. Any DPI values changed earlier by the slider or the editor are dropped.
    for (int i = 0; i < n; ++i) stages->AddItem(values[i], colours[i]);
  } else if (id == kCloseButton && code == DUI::kNotifyActivate) {
    DoCancel();
  } else if (id == kMinButton && code == DUI::kNotifyActivate) {
    OnMinimize();
  }
  return 1;
}

std::vector<GalleryDialog::Message> GalleryDialog::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken while the lock is held, so the caller can read it while new messages keep
  // arriving.
  return messages_;
}

GalleryDialog* CreateGallery() {
  auto* gallery = new GalleryDialog();
  // The window gets no owner and is created at the origin with the full logical size; CenterWindow
  // moves it afterwards.
  gallery->Create(nullptr, "Quorvex", 0x96000000u, 0, DUI::Rect{0, 0, kW, kH});
  gallery->CenterWindow();
  gallery->ShowWindow(DUI::kSwShow);
  return gallery;
}

}  // namespace qv::gui
