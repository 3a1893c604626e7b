/*
 * Builds and drives the performance tab. A fixed DPI card holds the stage list, the slider and the
 * count box, and six groups below it hold controls recorded with rectangles relative to their
 * group; LayoutGroups flows the groups into rows and hides those the model lacks. The Refresh
 * functions read the profile's stored values into the controls; they run after Build and on
 * session events from the worker thread. Each control handler writes the store, queues a device
 * task and shows the save-wait popup. layout_mutex_ guards the groups' member rectangles, which
 * the UI thread and the worker both touch.
 */
#include "pages/performance/performance_page.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "catalog/device_description.h"
#include "i18n/language_text.h"
#include "performance/performance_commands.h"
#include "performance/performance_rules.h"
#include "platform/app_context.h"
#include "platform/desktop_settings.h"
#include "platform/number_text.h"
#include "store/config_keys.h"

namespace qv {
namespace {

using namespace perf_ctl;
namespace key = config_key;

// Texts of the language files.
constexpr int kTextDpiCaption = 250;
constexpr int kTextStagesCaption = 251;
constexpr int kTextDpiHelp = 252;
constexpr int kTextDpiReset = 253;
constexpr int kTextApply = 254;
constexpr int kTextRateCaption = 255;
constexpr int kTextRateHelp = 256;
constexpr int kTextRateReset = 257;
constexpr int kTextResetQuestion = 258;
constexpr int kTextCount = 260;
constexpr int kTextLodCaption = 501;
constexpr int kTextLodHelp = 502;
constexpr int kTextSensorCaption = 503;
// One text for each of the three sensor check boxes, in the order the boxes were created.
constexpr int kTextSensorOptions[3] = {515, 516, 517};
constexpr int kTextResponseCaption = 525;
constexpr int kTextSleepCaption = 531;
constexpr int kTextSleepLabel = 532;
constexpr int kTextWake = 533;
constexpr int kTextLightsOff = 534;
constexpr int kTextSystemCaption = 535;
constexpr int kTextSystemButton = 536;
constexpr int kTextMinutes = 537;

// The stored sensor-flag bit for each sensor check box, by creation order. RefreshOtherGroups
// reads these bits and OnSensorOptions writes them.
constexpr int kSensorBits[3] = {0x04, 0x08, 0x10};
// Indexed by a rate's position in performance::kReportRates, not by its place in the list, so a
// skipped rate does not shift the colours of the rates after it.
constexpr std::uint32_t kRateColours[7] = {0x0108F1, 0xED6B00, 0x4DF600, 0x20A3FF,
                                           0xC9012B, 0xFFFF00, 0xFFFFFF};
constexpr int kCaptionFont = 15;

// Page geometry, in window coordinates (the page area starts at x 200, y 80).
constexpr int kLeft = 220;
constexpr int kRight = 1260;
constexpr int kGap = 12;
constexpr DUI::Rect kDpiCardRect{kLeft, 90, kRight, 346};
// The groups start one kGap below the DPI card: 346 + 12 = 358.
constexpr int kGroupsTop = 358;

// Width of a caption as drawn, closely enough to put a help mark after it.
int CaptionWidth(const std::string& text) {
  // Walks the text by UTF-8 lead byte and counts 9 pixels for each one- or two-byte character and
  // 16 for each three- or four-byte one. "DPI" gives 27, and three three-byte characters give 48.
  int width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    width += n >= 3 ? 16 : 9;
    i += n;
  }
  return width;
}

std::string RemoveLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

DUI::Rect Offset(DUI::Rect r, int dx, int dy) {
  // Turns a rectangle relative to a group into window coordinates once the group's corner is
  // known.
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

PerformancePage::PerformancePage(PerformancePageOptions options) : options_(std::move(options)) {}

PerformancePage::~PerformancePage() {
  // The popup is destroyed with the page even if the window never called Close.
  Close();
}

template <class T>
T* PerformancePage::Get(int id) const {
  // Gives null before Build has set the window, so every handler's null check covers an unbuilt
  // page.
  return window_ != nullptr ? window_->GetControlAs<T>(id) : nullptr;
}

// ---- building -------------------------------------------------------------------------------

PerformancePage::Group* PerformancePage::AddGroup(int card_id, int width, int height) {
  // The card is created with an empty rectangle, and LayoutGroups gives it its place. The returned
  // pointer points into groups_ and stays valid while the vector does not grow past its capacity;
  // Build reserves room for the six groups.
  DUI::CArea* page = host_->PageArea(PageId::kPerformance);
  Group group;
  group.card = window_->CreateControl("CRoundArea", card_id, {}, {}, page);
  group.width = width;
  group.height = height;
  groups_.push_back(std::move(group));
  return &groups_.back();
}

void PerformancePage::Place(Group& group, DUI::MControl* control, DUI::Rect inside) {
  // A control whose creation failed is not recorded, so members never holds null.
  if (control != nullptr) group.members.emplace_back(control, inside);
}

DUI::MControl* PerformancePage::Make(Group& group, std::string_view class_name, int id,
                                     DUI::Rect inside, const std::string& image) {
  // Created with an empty rectangle; its place comes from `inside`, offset by the group's corner
  // in LayoutGroups.
  DUI::MControl* c =
      window_->CreateControl(class_name, id, {}, image, host_->PageArea(PageId::kPerformance));
  Place(group, c, inside);
  return c;
}

void PerformancePage::Build(PageHost& host) {
  host_ = &host;
  window_ = &host.Window();
  DUI::CArea* page = host.PageArea(PageId::kPerformance);
  DUI::MDialog& w = *window_;
  // A page built again (a new window) starts from nothing of the old one's.
  {
    std::lock_guard lock(layout_mutex_);
    groups_.clear();
    groups_.reserve(6);
  }
  // Forces FillCountBox to refill the new combo box instead of taking it for one already filled
  // for the current device type.
  count_box_type_ = -1;

  // DPI stages.
  w.CreateControl("CRoundArea", kDpiCard, kDpiCardRect, {}, page);
  if (auto* caption =
          w.CreateControlAs<DUI::MText>("MText", kDpiCaption, {244, 100, 600, 130}, {}, page))
    caption->SetFontWidth(kCaptionFont);
  w.CreateControl("CImageButton", kDpiHelp, {}, "icon/icon_info.png", page);
  w.CreateControl("MText", kStagesCaption, {244, 134, 700, 156}, {}, page);
  if (auto* label =
          w.CreateControlAs<DUI::MText>("MText", kCountLabel, {800, 100, 1060, 130}, {}, page))
    label->SetAlignment(2);
  w.CreateControl("MComboBox", kCount, {1070, 97, 1160, 133}, "img_combobox.png", page);
  w.CreateControl("CImageButton", kDpiReset, {1200, 97, 1236, 133}, "btn_reset.png", page);
  if (auto* stages = w.CreateControlAs<DUI::DPIControl>("DPIControl", kStages,
                                                        {244, 160, 1236, 260}, {}, page)) {
    // Six placeholder stages are shown until RefreshDpiPart lists the stored ones.
    for (int i = 0; i < 6; ++i) stages->AddItem(kPlaceholderValues[i], kPlaceholderColours[i]);
  }
  if (auto* slider = w.CreateControlAs<DUI::DPISlider>("DPISlider", kSlider, {244, 272, 1080, 332},
                                                       "img_dpi_bar.png", page)) {
    // The range and end labels set here are replaced by those of the current sensor's scale in
    // RefreshDpiPart.
    const DpiScale scale = DpiScale::For(0);
    slider->SetRange(0, scale.top_position());
    slider->SetDPIDesc(ParseDecimalInt32(scale.low_label()), ParseDecimalInt32(scale.high_label()));
  }
  w.CreateControl("MButton", kApply, {1100, 282, 1236, 320}, "img_button.png", page);
  FillCountBox();
  if (auto* count = Get<DUI::MComboBox>(kCount)) count->SelectData(6);

  // Report rate.
  Group* g = AddGroup(kRateCard, kRight - kLeft, 86);
  if (auto* c = dynamic_cast<DUI::MText*>(Make(*g, "MText", kRateCaption, {24, 10, 400, 38})))
    c->SetFontWidth(kCaptionFont);
  Make(*g, "CImageButton", kRateHelp, {}, "icon/icon_info.png");
  // The rate group is 1040 wide, so the reset button sits at {980, 8, 1016, 44} inside it.
  Make(*g, "CImageButton", kRateReset, {g->width - 60, 8, g->width - 24, 44}, "btn_reset.png");
  // Four items of 118 pixels each; FillReportRates resizes the list to the number of rates it
  // actually lists.
  Make(*g, "ReporteCtrl", kRates, {24, 44, 24 + 4 * 118, 78});

  // Lift-off distance.
  g = AddGroup(kLodCard, 250, 118);
  if (auto* c = dynamic_cast<DUI::MText*>(Make(*g, "MText", kLodCaption, {20, 10, 230, 38})))
    c->SetFontWidth(kCaptionFont);
  Make(*g, "CImageButton", kLodHelp, {}, "icon/icon_info.png");
  for (int id : {kLod1, kLod2}) {
    const int x = id == kLod1 ? 20 : 130;
    if (auto* radio =
            dynamic_cast<DUI::MButton*>(Make(*g, "CRadioButton", id, {x, 60, x + 104, 88}))) {
      // Both radios share one group name, so they form a single choice between 1.0 mm and 2.0 mm.
      radio->SetGroupName("IDC_PER_STC_LOD");
      radio->SetTitle(id == kLod1 ? "1.0mm" : "2.0mm");
    }
  }

  // Sensor options.
  g = AddGroup(kSensorCard, 420, 118);
  if (auto* c = dynamic_cast<DUI::MText*>(Make(*g, "MText", kSensorCaption, {20, 10, 400, 38})))
    c->SetFontWidth(kCaptionFont);
  Make(*g, "CImageButton", kSensorHelp, {}, "icon/icon_info.png");
  // All three boxes share one id; the page later finds them with GetControls and relies on their
  // creation order.
  for (int i = 0; i < 3; ++i)
    Make(*g, "CCheckButton", kSensorOption, {20, 42 + 24 * i, 400, 64 + 24 * i});

  // Button response time.
  g = AddGroup(kResponseCard, kRight - kLeft - 250 - 420 - 2 * kGap, 118);
  if (auto* c = dynamic_cast<DUI::MText*>(
          Make(*g, "MText", kResponseCaption, {20, 10, g->width - 20, 38})))
    c->SetFontWidth(kCaptionFont);
  if (auto* edit = dynamic_cast<DUI::MEdit*>(
          Make(*g, "NumberEdit", kResponseTime, {20, 56, 120, 90}, "img_edit.png"))) {
    edit->SetAlignment(1);
    edit->SetMaxLength(3);
  }

  // Sleep and movement.
  g = AddGroup(kSleepCard, 620, 118);
  if (auto* c = dynamic_cast<DUI::MText*>(Make(*g, "MText", kSleepCaption, {20, 10, 600, 38})))
    c->SetFontWidth(kCaptionFont);
  Make(*g, "MText", kSleepLabel, {20, 50, 200, 80});
  Make(*g, "MComboBox", kSleepTime, {210, 46, 370, 82}, "img_combobox.png");
  Make(*g, "CCheckButton", kWakeOnMove, {20, 88, 300, 112});
  Make(*g, "CCheckButton", kLightsOffOnMove, {310, 88, 600, 112});

  // The desktop's own mouse settings.
  g = AddGroup(kSystemCard, kRight - kLeft - 620 - kGap, 118);
  Make(*g, "MPicture", kSystemIcon, {20, 14, 44, 38}, "icon/icon_windows.png");
  if (auto* c =
          dynamic_cast<DUI::MText*>(Make(*g, "MText", kSystemCaption, {52, 10, g->width - 20, 38})))
    c->SetFontWidth(kCaptionFont);
  Make(*g, "MButton", kSystemSettings, {20, 58, 200, 94}, "img_button.png");

  // An empty command hides the system group in LayoutGroups and makes OnSystemSettings do nothing.
  settings_command_ =
      options_.find_mouse_settings ? options_.find_mouse_settings() : FindMouseSettingsCommand();

  ApplyTexts();  // texts, then the layout that follows their widths
  FillReportRates();
  // The popup is created here, hidden and owned by the main window, so later ShowDpiPopup calls
  // only fill it and show it.
  popup_.EnsureCreated(window_);
}

void PerformancePage::Close() {
  if (popup_.IsCreated()) popup_.CloseDialog();
}

void PerformancePage::PlaceHelpAfter(Group& group, int caption_id, int help_id) {
  // Places a group's help mark 8 pixels after its caption's drawn width, using the caption's
  // rectangle inside the group. The mark is never placed further right than 100 pixels before the
  // group's right edge. A 10-character ASCII caption at left 24 and top 10 puts the mark at {122,
  // 13, 144, 35}. A caption missing from the members leaves `at` as an all-zero rectangle.
  DUI::MControl* caption = Get<DUI::MControl>(caption_id);
  DUI::MControl* help = Get<DUI::MControl>(help_id);
  auto* font = dynamic_cast<DUI::MControlFont*>(caption);
  if (font == nullptr || help == nullptr) return;
  DUI::Rect at{};
  for (auto& [control, inside] : group.members)
    if (control == caption) at = inside;
  const int x = std::min(at.left + CaptionWidth(font->GetTitle()) + 8, group.width - 100);
  for (auto& [control, inside] : group.members)
    if (control == help) inside = {x, at.top + 3, x + 22, at.top + 25};
  // Adds the mark as a member if Make did not record it.
  if (std::none_of(group.members.begin(), group.members.end(),
                   [help](const auto& m) { return m.first == help; }))
    group.members.emplace_back(help, DUI::Rect{x, at.top + 3, x + 22, at.top + 25});
}

void PerformancePage::ApplyTexts() {
  // Before Build there are no controls to title.
  if (window_ == nullptr) return;
  auto title = [this](int id, int text) {
    if (auto* c = Get<DUI::MControlFont>(id)) c->SetTitle(LookupText(text));
  };
  title(kDpiCaption, kTextDpiCaption);
  title(kStagesCaption, kTextStagesCaption);
  title(kCountLabel, kTextCount);
  title(kApply, kTextApply);
  title(kRateCaption, kTextRateCaption);
  title(kLodCaption, kTextLodCaption);
  title(kSensorCaption, kTextSensorCaption);
  title(kResponseCaption, kTextResponseCaption);
  title(kSleepCaption, kTextSleepCaption);
  title(kSleepLabel, kTextSleepLabel);
  title(kWakeOnMove, kTextWake);
  title(kLightsOffOnMove, kTextLightsOff);
  title(kSystemCaption, kTextSystemCaption);
  title(kSystemSettings, kTextSystemButton);
  // The sensor boxes are matched to their texts by creation order.
  const std::vector<DUI::MControl*> boxes = window_->GetControls(kSensorOption);
  for (std::size_t i = 0; i < boxes.size() && i < 3; ++i)
    if (auto* box = dynamic_cast<DUI::MControlFont*>(boxes[i]))
      box->SetTitle(LookupText(kTextSensorOptions[i]));

  auto tip = [this](int id, const std::string& text) {
    if (auto* c = Get<DUI::MControl>(id)) c->SetTooltip(text);
  };
  tip(kDpiHelp, LookupText(kTextDpiHelp));
  tip(kDpiReset, LookupText(kTextDpiReset));
  tip(kRateHelp, LookupText(kTextRateHelp));
  tip(kRateReset, LookupText(kTextRateReset));
  tip(kLodHelp, LookupText(kTextLodHelp));
  std::string sensor_help;
  // The help is joined from several language texts, with single or double line ends between them.
  // RemoveLineEnd then drops any line end the last text itself carries.
  for (const auto& [text, separator] :
       std::initializer_list<std::pair<int, const char*>>{{503, "\n"},
                                                          {505, "\n"},
                                                          {506, "\n"},
                                                          {509, "\n\n"},
                                                          {507, "\n"},
                                                          {508, "\n\n"},
                                                          {511, "\n"},
                                                          {512, ""}})
    sensor_help += LookupText(text) + separator;
  tip(kSensorHelp, RemoveLineEnd(sensor_help));

  // The sleep times say their unit in the current language; the choice stays.
  if (auto* sleep = Get<DUI::MComboBox>(kSleepTime)) {
    // The data of the current choice is in minutes times units per minute. Because the items are
    // matched by that data, the choice survives the rebuild; a negative value leaves nothing
    // selected.
    const int chosen = sleep->GetCurData();
    sleep->DelAllItems();
    const std::string unit = LookupText(kTextMinutes);
    for (int minutes : performance::kSleepMinutes)
      sleep->AddItem(std::to_string(minutes) + " " + unit,
                     minutes * performance::kSleepUnitsPerMinute);
    if (chosen >= 0) sleep->SelectData(chosen);
  }

  // The help marks follow their captions, whose widths change with the language.
  if (auto* caption = Get<DUI::MControlFont>(kDpiCaption); caption != nullptr) {
    // The DPI caption is not in a group, so its help mark is placed directly in window
    // coordinates. A caption at left 244 that is 90 pixels wide puts the mark at x 342.
    const DUI::Rect at = caption->GetRect();
    const int x = at.left + CaptionWidth(caption->GetTitle()) + 8;
    if (auto* help = Get<DUI::MControl>(kDpiHelp))
      help->SetRect({x, at.top + 4, x + 22, at.top + 26});
  }
  if (groups_.size() == 6) {
    // The member rectangles are also changed from the worker thread (through ModelChanged and
    // FillReportRates), so they are edited under the layout lock.
    std::lock_guard lock(layout_mutex_);
    PlaceHelpAfter(groups_[kRateGroup], kRateCaption, kRateHelp);
    PlaceHelpAfter(groups_[kLodGroup], kLodCaption, kLodHelp);
    PlaceHelpAfter(groups_[kSensorGroup], kSensorCaption, kSensorHelp);
  }
  // Runs after the scoped lock above is released, because LayoutGroups takes layout_mutex_ itself.
  LayoutGroups();
}

void PerformancePage::LayoutGroups() {
  // Only lays out once Build has added all six groups.
  if (groups_.size() != 6 || window_ == nullptr) return;
  std::lock_guard lock(layout_mutex_);
  const ModelState model = State().model();
  // In group order; the lift-off, sensor and response groups follow the model's flags, and the
  // system group follows whether a settings command was found.
  const bool shown[6] = {true,
                         model.show_lod,
                         model.show_sensor,
                         model.show_respondtime,
                         true,
                         !settings_command_.empty()};
  // Left to right, then the next row: a hidden group leaves no gap, the rest move up, and the
  // last group of a row takes what is left of it.
  int x = kLeft;
  int y = kGroupsTop;
  int row_height = 0;
  Group* last_in_row = nullptr;
  // Only the card is widened; its members keep their offsets.
  auto stretch = [](Group* g) {
    if (g == nullptr) return;
    DUI::Rect r = g->card->GetRect();
    r.right = kRight;
    g->card->SetRect(r);
  };
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    Group& g = groups_[i];
    g.card->SetVisible(shown[i]);
    for (auto& [control, inside] : g.members) control->SetVisible(shown[i]);
    if (!shown[i]) continue;
    // The `x > kLeft` test puts a group at the start of an empty row even when it is wider than
    // the row, instead of starting a new row before it. With everything shown: rate {220..1260} at
    // y 358; lift-off, sensor and response at y 456, ending at 1260; sleep and system at y 586.
    // With the sensor group hidden, response ends at 828, and sleep wraps and stretches the
    // response card to 1260.
    if (x > kLeft && x + g.width > kRight) {
      stretch(last_in_row);
      x = kLeft;
      y += row_height + kGap;
      row_height = 0;
    }
    g.card->SetRect({x, y, x + g.width, y + g.height});
    for (auto& [control, inside] : g.members) control->SetRect(Offset(inside, x, y));
    x += g.width + kGap;
    // A row is as tall as its tallest group.
    row_height = std::max(row_height, g.height);
    last_in_row = &g;
  }
  stretch(last_in_row);
}

// ---- refresh --------------------------------------------------------------------------------

std::int32_t PerformancePage::StoredInt(std::string_view name) {
  // Values are read from and written to the current profile only.
  return Store().GetConfigInt(Profile(), name);
}

void PerformancePage::StoreInt(std::string_view name, std::int32_t value) {
  Store().SetConfigValue(Profile(), name, value);
}

void PerformancePage::Queue(DeviceTask code) {
  Session().QueueTask(code);
}

void PerformancePage::SaveWait() {
  host_->ShowSaveWait();
}

DpiScale PerformancePage::Scale() {
  // The scale depends on both the sensor code and the device type, so it can change when the mouse
  // changes.
  return DpiScale::For(State().sensor_code(), State().current_device_type());
}

int PerformancePage::RawPosition(int value) {
  const DpiScale scale = Scale();
  // Converts a DPI value to a slider position, shifted by the state's slider offset and clamped to
  // [0, top_position]. If SliderPosition gives 40 and the offset is 10, the slider shows 30; with
  // an offset of 50, it shows 0. ValueOfRaw adds the offset back.
  return std::clamp(scale.SliderPosition(value) - State().slider_offset(), 0, scale.top_position());
}

int PerformancePage::ValueOfRaw(int raw) {
  return Scale().ValueOfSliderPosition(raw + State().slider_offset());
}

void PerformancePage::SetSliderTo(int value) {
  if (auto* slider = Get<DUI::DPISlider>(kSlider)) slider->SetProgress(RawPosition(value));
}

void PerformancePage::ShowStage(int index) {
  auto* stages = Get<DUI::DPIControl>(kStages);
  if (stages == nullptr) return;
  stages->SetSelectItem(index);
  // The slider follows the selected stage's value.
  SetSliderTo(stages->GetDPIValue(index));
}

void PerformancePage::PopupIfEnabled(int value) {
  if (State().show_dpitips()) popup_.ShowDpiPopup(value);
}

int PerformancePage::MaxStages() {
  return performance::MaxDpiStages(State().current_device_type());
}

void PerformancePage::FillCountBox() {
  auto* count = Get<DUI::MComboBox>(kCount);
  if (count == nullptr) return;
  const std::int32_t type = State().current_device_type();
  // The box is refilled only when the device type changed or the box is empty, so an unchanged
  // model keeps the current selection.
  if (type == count_box_type_ && count->GetItemCount() > 0) return;
  count_box_type_ = type;
  count->DelAllItems();
  // Items read "1" up to the model's maximum, with data equal to the count; a maximum of 4 gives
  // four items.
  for (int i = 1; i <= MaxStages(); ++i) count->AddItem(std::to_string(i), i);
}

void PerformancePage::FillReportRates() {
  auto* rates = Get<DUI::ReporteCtrl>(kRates);
  if (rates == nullptr) return;
  const int step = State().rate_capability();
  rates->DeleteAllItems();
  int n = 0;
  for (std::size_t i = 0; i < std::size(performance::kReportRates); ++i) {
    const performance::ReportRate& rate = performance::kReportRates[i];
    // The fast rates need the highest step; every other value, including what a model's
    // defaults put there before the mouse answered, offers the four standard rates.
    if (rate.step >= performance::kHighRateStep && step < performance::kHighRateStep) continue;
    rates->AddItem(std::to_string(rate.hz) + "Hz", rate.code, kRateColours[i]);
    ++n;
  }
  // The list is as wide as its items.
  if (!groups_.empty()) {
    std::lock_guard lock(layout_mutex_);
    for (auto& [control, inside] : groups_[kRateGroup].members)
      if (control == rates) inside.right = inside.left + n * 118;
    const DUI::Rect card = groups_[kRateGroup].card->GetRect();
    const DUI::Rect r = rates->GetRect();
    rates->SetRect({r.left, r.top, card.left + 24 + n * 118, r.bottom});
  }
}

void PerformancePage::RefreshPerformancePage() {
  RefreshDpiPart();
  RefreshOtherGroups();
}

void PerformancePage::RefreshDpiPart() {
  if (window_ == nullptr) return;
  const DpiScale scale = Scale();
  if (auto* slider = Get<DUI::DPISlider>(kSlider)) {
    slider->SetRange(0, scale.top_position());
    slider->SetDPIDesc(ParseDecimalInt32(scale.low_label()), ParseDecimalInt32(scale.high_label()));
  }
  FillCountBox();
  if (auto* count = Get<DUI::MComboBox>(kCount)) {
    count->SelectData(6);
    // A stored count the model does not offer shows the most it does.
    if (!count->SelectData(StoredInt(key::kDpiCount))) count->SelectData(MaxStages());
  }
  RebuildDpiStageList();
  int index = StoredInt(key::kDpiIndex);
  // RebuildDpiStageList has just set shown_stage_count to the number of listed stages. A stored
  // index past the list, such as 5 with three stages, therefore falls back to 0.
  if (index < 0 || index >= State().shown_stage_count()) index = 0;
  ShowStage(index);
}

void PerformancePage::RebuildDpiStageList() {
  auto* stages = Get<DUI::DPIControl>(kStages);
  auto* count_box = Get<DUI::MComboBox>(kCount);
  if (stages == nullptr || count_box == nullptr) return;
  const int index = StoredInt(key::kDpiIndex);
  // A box with nothing selected, or a stored count above the model's maximum, is held to [0,
  // MaxStages()].
  const int count = std::clamp(count_box->GetCurData(), 0, MaxStages());
  stages->ClearList();
  for (int i = 0; i < count; ++i)
    stages->AddItem(StoredInt(DpiValueKey(i)), static_cast<std::uint32_t>(StoredInt(DpiRgbKey(i))));
  ShowStage(index);
  State().set_shown_stage_count(static_cast<std::uint8_t>(count));
  // The index is clamped to 0..255 to fit the state's byte.
  State().set_last_sent_stage_index(static_cast<std::uint8_t>(std::clamp(index, 0, 255)));
}

void PerformancePage::RefreshOtherGroups() {
  if (window_ == nullptr) return;
  if (auto* edit = Get<DUI::MEdit>(kResponseTime)) {
    std::string text;
    // The response time is shown as its stored text, not parsed.
    Store().GetConfigValue(Profile(), key::kButtonRespondTime, text);
    edit->SetEditText(text);
  }
  FillReportRates();
  if (auto* rates = Get<DUI::ReporteCtrl>(kRates))
    rates->SetSelectItemValue(StoredInt(key::kReportRate));
  const int flags = StoredInt(key::kSensorFlag);
  const std::vector<DUI::MControl*> boxes = window_->GetControls(kSensorOption);
  for (std::size_t i = 0; i < boxes.size() && i < 3; ++i)
    if (auto* box = dynamic_cast<DUI::MButton*>(boxes[i]))
      box->SetCheck((flags & kSensorBits[i]) != 0 ? 1 : 0);
  std::string lod;
  Store().GetConfigValue(Profile(), key::kLiftoffHeight, lod);
  // Any stored lift-off value other than "2", including an empty one, shows 1.0 mm.
  if (auto* lod1 = Get<DUI::MButton>(kLod1)) lod1->SetCheck(lod == "2" ? 0 : 1);
  if (auto* lod2 = Get<DUI::MButton>(kLod2)) lod2->SetCheck(lod == "2" ? 1 : 0);
  if (auto* sleep = Get<DUI::MComboBox>(kSleepTime)) {
    // A stored sleep time the list does not contain leaves nothing selected.
    if (!sleep->SelectData(StoredInt(key::kSleepLight))) sleep->SetCurSel(-1);
  }
  if (auto* wake = Get<DUI::MButton>(kWakeOnMove))
    wake->SetCheck(StoredInt(key::kMoveWakeup) == 1 ? 1 : 0);
  if (auto* off = Get<DUI::MButton>(kLightsOffOnMove))
    off->SetCheck(StoredInt(key::kMoveCloseLight) == 1 ? 1 : 0);
}

// ---- session events (worker) ---------------------------------------------------------------

void PerformancePage::StoredDataChanged(StoredData what) {
  // These run on the worker thread, which reports the event.
  if (what == StoredData::kDpiStages) RefreshDpiPart();
  if (what == StoredData::kPerformance) RefreshOtherGroups();
}

void PerformancePage::DpiStageCountChanged() {
  auto* count = Get<DUI::MComboBox>(kCount);
  if (count == nullptr) return;
  // The count comes from the session state, while the stages themselves are reread from the store.
  count->SelectData(State().dpi_stage_count());
  RebuildDpiStageList();
}

void PerformancePage::DpiStageChanged(int index) {
  ShowStage(index);
}

void PerformancePage::ShowDpiPopup(int value) {
  popup_.ShowDpiPopup(value);
}

void PerformancePage::ModelChanged(const ModelState&) {
  // The shown flags of the groups depend on the model, so the rows are flowed again.
  LayoutGroups();
}

void PerformancePage::ConnectionLost() {
  popup_.Hide();
}

// ---- notifications (UI thread) -------------------------------------------------------------

int PerformancePage::OnControl(int id, int code, int value) {
  // Every notification gets the answer 1, whether or not the page handled it.
  if (window_ == nullptr) return 1;
  const bool activate = code == DUI::kNotifyActivate;
  switch (id) {
    case kDpiReset:
      if (activate) OnDpiReset();
      break;
    case kStages:
      // A stage counts as chosen on a click or when it gains focus; a finished edit and a right
      // click go to the typed-value and colour handlers.
      if (code == DUI::kNotifyActivate || code == DUI::kNotifyFocusGained) OnStageSelected();
      if (code == DUI::kNotifyEditEnded) OnStageTyped();
      if (code == DUI::kNotifyRightClick) OnStageColour();
      break;
    case kSlider:
      // The slider handler gets every notification code and stores the value each time, but sends
      // only on activation.
      OnSlider(code);
      break;
    case kApply:
      if (activate) {
        // Apply sends the stage values as they are currently stored.
        Queue(task::kDpiValues);
        SaveWait();
      }
      break;
    case kCount:
      if (activate) OnCountChanged();
      break;
    case kRates:
      if (activate) OnReportRate();
      break;
    case kRateReset:
      if (activate) OnReportRateReset();
      break;
    case kLod1:
    case kLod2:
      if (activate) OnLiftOff();
      break;
    case kSensorOption:
      if (activate) OnSensorOptions();
      break;
    case kResponseTime:
      OnResponseTime(code);
      break;
    case kSleepTime:
      if (activate) OnSleepTime();
      break;
    case kWakeOnMove:
    case kLightsOffOnMove:
      if (activate) OnMoveOption(id);
      break;
    case kSystemSettings:
      if (activate) OnSystemSettings();
      break;
    default:
      break;
  }
  (void)value;
  return 1;
}

void PerformancePage::OnDpiReset() {
  DUI::MessageBoxRequest request;
  request.owner = window_;
  request.kind = 4;
  request.caption = LookupText(kTextDpiReset);
  request.text = LookupText(kTextResetQuestion);
  // Only an OK answer queues the restore.
  if (DUI::Manager::Host().MessageBox(request) != DUI::kIdOk) return;
  Queue(task::kDpiRestore);
  SaveWait();
}

void PerformancePage::OnStageSelected() {
  auto* stages = Get<DUI::DPIControl>(kStages);
  if (stages == nullptr) return;
  const int index = stages->GetSelectItem();
  if (index < 0) return;
  StoreInt(key::kDpiIndex, index);
  SetSliderTo(stages->GetDPIValue(index));
  // The index and slider are always updated. Reselecting the stage the mouse was last sent queues
  // no task and shows no popup.
  if (index == State().last_sent_stage_index()) return;
  State().set_last_sent_stage_index(static_cast<std::uint8_t>(index));
  State().set_dpi_stage_index(static_cast<std::uint8_t>(index));
  Queue(task::kDpiValues);
  PopupIfEnabled(stages->GetDPIValue(index));
  SaveWait();
}

void PerformancePage::OnStageTyped() {
  auto* stages = Get<DUI::DPIControl>(kStages);
  if (stages == nullptr) return;
  const int index = stages->GetSelectItem();
  if (index < 0) return;
  // Never refused: rounded down to the sensor's step and clamped; the result replaces the text.
  const int value = Scale().RoundTyped(ParseDecimalInt32(stages->GetEditText()));
  stages->SetDPIValue(index, value);
  SetSliderTo(value);
  StoreInt(DpiValueKey(index), value);
  if (index != State().last_sent_stage_index()) {
    State().set_last_sent_stage_index(static_cast<std::uint8_t>(index));
    State().set_dpi_stage_index(static_cast<std::uint8_t>(index));
    StoreInt(key::kDpiIndex, index);
    PopupIfEnabled(value);
  }
  Queue(task::kDpiValues);
  SaveWait();
}

void PerformancePage::OnStageColour() {
  auto* stages = Get<DUI::DPIControl>(kStages);
  if (stages == nullptr || !options_.pick_colour) return;
  // The colour index is the stage that was right-clicked and can differ from the selected stage.
  // Without a pick_colour option, a right click does nothing.
  const int index = stages->GetColorIndex();
  if (index < 0 || index >= stages->GetItemCount()) return;
  const std::optional<std::uint32_t> colour =
      options_.pick_colour(*window_, stages->GetDPIColorValue(index));
  // Black (0) is a colour like any other; only a cancelled dialog changes nothing.
  if (!colour) return;
  // Only the low 24 bits are kept, so 0xFF123456 becomes 0x123456.
  const std::uint32_t rgb = *colour & 0x00FFFFFFu;
  stages->SetDPIColorValue(index, rgb);
  StoreInt(DpiRgbKey(index), static_cast<std::int32_t>(rgb));
  SetSliderTo(stages->GetDPIValue(index));
  Queue(task::kDpiColours);
  PopupIfEnabled(stages->GetDPIValue(index));
  SaveWait();
}

void PerformancePage::OnSlider(int code) {
  auto* stages = Get<DUI::DPIControl>(kStages);
  auto* slider = Get<DUI::DPISlider>(kSlider);
  if (stages == nullptr || slider == nullptr) return;
  const int index = stages->GetSelectItem();
  // With no stage selected the value is not stored, but an activation still queues the stage
  // values.
  if (index >= 0) {
    const int value = ValueOfRaw(slider->GetProgress());
    stages->SetDPIValue(index, value);
    StoreInt(DpiValueKey(index), value);
  }
  if (code == DUI::kNotifyActivate) {
    Queue(task::kDpiValues);
    SaveWait();
  }
}

void PerformancePage::OnCountChanged() {
  auto* stages = Get<DUI::DPIControl>(kStages);
  auto* count_box = Get<DUI::MComboBox>(kCount);
  if (stages == nullptr || count_box == nullptr) return;
  const int count = count_box->GetCurData();
  // A count below 1 means nothing is chosen and is ignored.
  if (count < 1) return;
  int index = StoredInt(key::kDpiIndex);
  StoreInt(key::kDpiCount, count);
  stages->ClearList();
  for (int i = 0; i < count; ++i)
    stages->AddItem(StoredInt(DpiValueKey(i)), static_cast<std::uint32_t>(StoredInt(DpiRgbKey(i))));
  // A stored index past the new count is moved to the last stage: with a count of 3 and index 5,
  // index 2 is stored.
  if (index > count - 1) {
    index = count - 1;
    StoreInt(key::kDpiIndex, index);
  }
  index = std::max(index, 0);
  ShowStage(index);
  State().set_shown_stage_count(static_cast<std::uint8_t>(count));
  // What task 9 is about to send is what the mouse holds next.
  State().set_last_sent_stage_index(static_cast<std::uint8_t>(index));
  State().set_dpi_stage_index(static_cast<std::uint8_t>(index));
  State().set_dpi_stage_count(static_cast<std::uint8_t>(count));
  Queue(task::kDpiValues);
  SaveWait();
}

void PerformancePage::OnReportRate() {
  auto* rates = Get<DUI::ReporteCtrl>(kRates);
  if (rates == nullptr) return;
  const int selected = rates->GetSelectItem();
  if (selected < 0) return;
  const int code = rates->GetItemKeyValue(selected);
  StoreInt(key::kReportRate, code);
  // The wired and wireless rate keys always get the same code.
  StoreInt(key::kReportRateWireless, code);
  Queue(task::kReportRate);
  SaveWait();
}

void PerformancePage::OnReportRateReset() {
  // The model's description file supplies the factory rate. With no path, an unread file or no
  // factory rate, the store stays as it is, and the rate task below still sends what it holds.
  const std::string path =
      DescriptionPath(AppContext::Get().program_folder(), State().model().model_file);
  if (!path.empty()) {
    const DeviceDescription description = ReadDeviceDescription(path);
    if (description.loaded && description.factory.report_rate) {
      // The default rate is a rate code; the model's rate capability is not touched, so the
      // list keeps the rates the mouse offers.
      const int code = ParseDecimalInt32(*description.factory.report_rate);
      StoreInt(key::kReportRate, code);
      StoreInt(key::kReportRateWireless, code);
      if (auto* rates = Get<DUI::ReporteCtrl>(kRates)) rates->SetSelectItemValue(code);
    }
  }
  Queue(task::kReportRate);
  SaveWait();
}

void PerformancePage::OnLiftOff() {
  auto* lod2 = Get<DUI::MButton>(kLod2);
  // Stores 2 when the second radio is checked and 1 otherwise, which matches RefreshOtherGroups'
  // test for "2".
  StoreInt(key::kLiftoffHeight, lod2 != nullptr && lod2->GetCheck() != 0 ? 2 : 1);
  Queue(task::kSensorOptions);
  SaveWait();
}

void PerformancePage::OnSensorOptions() {
  int flags = 0;
  const std::vector<DUI::MControl*> boxes = window_->GetControls(kSensorOption);
  // The checked boxes' bits are combined; checking the first and third gives 0x04 | 0x10 = 0x14.
  for (std::size_t i = 0; i < boxes.size() && i < 3; ++i)
    if (auto* box = dynamic_cast<DUI::MButton*>(boxes[i]); box != nullptr && box->GetCheck() != 0)
      flags |= kSensorBits[i];
  StoreInt(key::kSensorFlag, flags);
  Queue(task::kSensorOptions);
  SaveWait();
}

void PerformancePage::OnResponseTime(int code) {
  auto* edit = Get<DUI::MEdit>(kResponseTime);
  if (edit == nullptr) return;
  if (code != DUI::kNotifyEditEnded && code != DUI::kNotifyActivate) return;
  // The box is clamped on every path that stores it, so the mouse never gets a time outside
  // the range it takes.
  const std::string typed = edit->GetEditText();
  const int value = std::clamp(ParseDecimalInt32(typed), performance::kMinResponseTime,
                               performance::kMaxResponseTime);
  // Text that differs from the clamped number's decimal form, such as an out-of-range value, is
  // replaced by that form.
  if (typed != std::to_string(value)) edit->SetEditText(std::to_string(value));
  // Compared before storing, so the check sees the old stored value.
  const bool changed = StoredInt(key::kButtonRespondTime) != value;
  StoreInt(key::kButtonRespondTime, value);
  // The renderer ends an edit with 29 only; an edit that changed the time is sent then.
  if (code == DUI::kNotifyActivate || changed) {
    Queue(task::kPowerOptions);
    SaveWait();
  }
}

void PerformancePage::OnSleepTime() {
  auto* sleep = Get<DUI::MComboBox>(kSleepTime);
  // Nothing chosen gives negative data and is ignored. The stored value is the item data, minutes
  // times units per minute.
  if (sleep == nullptr || sleep->GetCurData() < 0) return;
  StoreInt(key::kSleepLight, sleep->GetCurData());
  Queue(task::kPowerOptions);
  SaveWait();
}

void PerformancePage::OnMoveOption(int id) {
  auto* box = Get<DUI::MButton>(id);
  if (box == nullptr) return;
  // The box id chooses the store key: wake on movement or lights off on movement.
  StoreInt(id == kWakeOnMove ? key::kMoveWakeup : key::kMoveCloseLight,
           box->GetCheck() != 0 ? 1 : 0);
  Queue(task::kPowerOptions);
  SaveWait();
}

void PerformancePage::OnSystemSettings() {
  if (settings_command_.empty()) return;
  // An injected starter takes precedence; otherwise the command is started as a detached program.
  if (options_.start_program)
    options_.start_program(settings_command_);
  else
    StartDetachedProgram(settings_command_);
}

}  // namespace qv
