/*
 * The lighting page: one panel with the mode list, a reset button, a colour bar, brightness and
 * speed sliders, colour slots and a colour picker. Reload loads the profile's light rows and fills
 * the mode list. ShowMode then takes the mode's stored row, and its config_func bits (kept in
 * mask_) decide which groups are visible and how tall the panel is; Place lays out only the
 * visible ones. Each edit reads the current mode's stored row, changes one field and goes through
 * Store, which updates the store and queues the light task. The worker's store reports come back
 * to the UI thread as one posted reload. Build comes before everything else; after Close, host_ is
 * null and every entry point returns at once.
 */
#include "pages/lighting/light_page.h"

#include <algorithm>
#include <cmath>

#include "i18n/language_text.h"
#include "lighting/light_jobs.h"
#include "lighting/light_model.h"
#include "store/config_store.h"

namespace qv {
namespace {

using namespace light_ctl;

// The field ids in red, green, blue order, the order ShowChannels and ReadChannels use.
constexpr ChannelFields kFields{kRed, kGreen, kBlue};
constexpr const char* kChannelLabels[] = {"R", "G", "B"};
constexpr std::uint32_t kCaptionColour = 0xFF939CADu;

// Texts of the page.
constexpr int kTitleText = 265;
constexpr int kModeCaptionText = 266;
constexpr int kSettingsCaptionText = 267;
constexpr int kBrightnessCaptionText = 268;
constexpr int kSpeedCaptionText = 269;
constexpr int kPickerCaptionText = 270;
constexpr int kPaletteCaptionText = 271;
constexpr int kSlotsCaptionText = 272;
constexpr int kResetQuestionText = 275;
constexpr int kResetCaptionText = 276;
constexpr int kBrightnessValueText = 278;
constexpr int kSpeedValueText = 279;

// Pairs a control id with its text id; SetTexts sets the title of each pair, so a new caption
// needs a row here.
struct Caption {
  int id;
  int text;
};
constexpr Caption kCaptions[] = {
    {kTitle, kTitleText},
    {kModeCaption, kModeCaptionText},
    {kSettingsCaption, kSettingsCaptionText},
    {kBrightnessCaption, kBrightnessCaptionText},
    {kSpeedCaption, kSpeedCaptionText},
    {kPickerCaption, kPickerCaptionText},
    {kPaletteCaption, kPaletteCaptionText},
    {kSlotsCaption, kSlotsCaptionText},
};

// Heights of the panel (at the window's design height) and of its parts.
constexpr int kPanelWithPicker = 658;
constexpr int kPanelWithBrightness = 430;
constexpr int kPanelPlain = 170;
// Place scales only the panel height by client height / 788. Every other position is in fixed
// pixels from the panel's top-left corner.
constexpr int kDesignHeight = 788;
// Groups stack from top + 150. Each visible slider group adds 74 and the slots group adds 82; the
// picker group is last and 230 high.
constexpr int kGroupsTop = 150;
constexpr int kSliderGroupHeight = 74;
constexpr int kSlotsGroupHeight = 82;
constexpr int kPickerGroupHeight = 230;

}  // namespace

// Each slider position is 25%, and any position at or above kMaxBrightness is 100%. For example,
// position 2 gives 50%, and a negative position gives 0%.
std::string BrightnessValueText(int position) {
  const int percent = position >= lighting::kMaxBrightness ? 100 : std::max(0, position) * 25;
  return LookupText(kBrightnessValueText) + ": " + std::to_string(percent) + "%";
}

// While the slider is dragged, the label uses the full-width colon instead of ": ", so the moving
// state shows in the text.
std::string SpeedValueText(int position, bool moving) {
  return LookupText(kSpeedValueText) + (moving ? "\uFF1A" : ": ") + std::to_string(position);
}

// Takes the session's reload requests over to the UI thread: the page's own message target,
// never shown.
class LightPage::UiLink final : public DUI::MWindow {
 public:
  // The flag is cleared before Reload runs, so a report that arrives during the reload posts a new
  // message and is not lost.
  static constexpr unsigned kReload = 0x8001;
  explicit UiLink(LightPage& page) : page_(page) {}
  std::int64_t OnWindowMessage(unsigned msg, std::int64_t, std::int64_t) override {
    if (msg == kReload) {
      page_.reload_posted_.store(false);
      page_.Reload();
    }
    return 0;
  }

 private:
  LightPage& page_;
};

// link_ exists from construction on, so StoredDataChanged always has a target to post to.
LightPage::LightPage() : link_(std::make_unique<UiLink>(*this)) {}

LightPage::~LightPage() = default;

// Every control is created with an empty rect; Place gives the sizes later. Groups are CArea
// children of the panel, so hiding a group hides its caption, value text and controls with it.
void LightPage::Build(PageHost& host) {
  host_ = &host;
  DUI::MDialog& w = Window();
  const DUI::Rect none{};
  DUI::MControl* panel =
      w.CreateControl("CRoundArea", kPanel, none, {}, host.PageArea(PageId::kLight));
  auto caption = [&w, &none](int id, DUI::MControl* parent) {
    if (auto* text = w.CreateControlAs<DUI::MText>("MText", id, none, {}, parent))
      text->SetTextColor(kCaptionColour);
  };
  if (auto* title = w.CreateControlAs<DUI::MText>("MText", kTitle, none, {}, panel))
    title->SetFontWidth(18);
  caption(kModeCaption, panel);
  caption(kSettingsCaption, panel);
  w.CreateControl("MComboBox", kMode, none, "img_combobox.png", panel);
  w.CreateControl("CImageButton", kReset, none, "btn_reset.png", panel);

  DUI::CArea* swatch = w.CreateArea(kSwatchGroup, none, {}, panel);
  for (int i = 0; i < kSlotCount; ++i) w.CreateControl("CArea", kSwatchFirst + i, none, {}, swatch);

  // The value text is created with alignment 2 and the slider with range 0 … kMaxBrightness. The
  // speed slider also starts at lighting::kDefaultSpeed, so the row values shown later must fit
  // that range.
  auto slider_group = [&](int group_id, int caption_id, int slider_id, int text_id, int start) {
    DUI::CArea* group = w.CreateArea(group_id, none, {}, panel);
    caption(caption_id, group);
    if (auto* text = w.CreateControlAs<DUI::MText>("MText", text_id, none, {}, group))
      text->SetAlignment(2);
    // Both sliders have the brightness slider's five positions.
    if (auto* slider = w.CreateControlAs<DUI::LightSlider>("LightSlider", slider_id, none,
                                                           "img_slider_bar.png", group)) {
      slider->SetRange(0, lighting::kMaxBrightness);
      slider->SetProgress(start);
    }
  };
  slider_group(kBrightnessGroup, kBrightnessCaption, kBrightness, kBrightnessText,
               lighting::kDefaultBrightness);
  slider_group(kSpeedGroup, kSpeedCaption, kSpeed, kSpeedText, lighting::kDefaultSpeed);

  // Slot i and preset i both start with kPresetColours[i], so that table must hold at least as
  // many entries as the larger of kSlotCount and kPresetCount. Slots and presets get different
  // group names.
  auto colour_button = [&w, &none](int id, const char* group_name, std::size_t preset,
                                   DUI::MControl* parent) {
    if (auto* b = w.CreateControlAs<DUI::CColorButton>("CColorButton", id, none, {}, parent)) {
      b->SetGroupName(group_name);
      b->SetColor(static_cast<std::uint32_t>(lighting::kPresetColours[preset]));
    }
  };
  DUI::CArea* slots = w.CreateArea(kSlotsGroup, none, {}, panel);
  caption(kSlotsCaption, slots);
  for (int i = 0; i < kSlotCount; ++i)
    colour_button(kSlotFirst + i, "COLORVALUE", static_cast<std::size_t>(i), slots);

  DUI::CArea* picker = w.CreateArea(kPickerGroup, none, {}, panel);
  caption(kPickerCaption, picker);
  caption(kPaletteCaption, picker);
  for (int i = 0; i < kPresetCount; ++i)
    colour_button(kPresetFirst + i, "DEFAULTCOLOR", static_cast<std::size_t>(i), picker);
  w.CreateControl("MPalette", kPalette, none, {}, picker);
  w.CreateControl("CArea", kPreview, none, {}, picker);
  // kRedLabel + i and kRed + i assume that the label ids and the field ids run red, green, blue
  // one after another.
  for (int i = 0; i < 3; ++i) {
    if (auto* label = w.CreateControlAs<DUI::MText>("MText", kRedLabel + i, none, {}, picker)) {
      label->SetTitle(kChannelLabels[i]);
      label->SetAlignment(1);
    }
    if (auto* field =
            w.CreateControlAs<DUI::MEdit>("MEdit", kRed + i, none, "img_edit.png", picker)) {
      field->SetNumberOnly(true);
      field->SetAlignment(1);
      field->SetEditText("255");
    }
  }
  SetTexts();
  // Nothing to show before the first load.
  for (int id : {kBrightnessGroup, kSpeedGroup, kSlotsGroup, kPickerGroup, kSwatchGroup})
    if (DUI::MControl* c = w.GetControl(id)) c->SetVisible(false);
}

// Place, ApplyTexts, StoredDataChanged, Reload and OnControl all check host_ first. Clearing it
// here turns each of them into a no-op.
void LightPage::Close() {
  // A reload still queued finds no window and does nothing.
  host_ = nullptr;
}

// area_ is kept so that ShowMode can call Place again after a mode change without a new layout
// pass.
void LightPage::Layout(const DUI::Rect& area) {
  area_ = area;
  Place();
}

void LightPage::Place() {
  if (host_ == nullptr) return;
  DUI::MDialog& w = Window();
  auto place = [&w](int id, DUI::Rect rect) {
    if (DUI::MControl* c = w.GetControl(id)) c->SetRect(rect);
  };
  const int h = w.GetClientRect().Height();
  const double scale = h > 0 ? h / static_cast<double>(kDesignHeight) : 1.0;
  // The picker bit wins over the brightness bit. A mode with colour and brightness gets the 658
  // height, a brightness-only mode 430, and any other mode 170.
  const int panel_height = (mask_ & lighting::kUsesColour) != 0       ? kPanelWithPicker
                           : (mask_ & lighting::kUsesBrightness) != 0 ? kPanelWithBrightness
                                                                      : kPanelPlain;
  const int left = area_.left;
  const int top = area_.top;
  const int right = area_.right;
  // Example: at a client height of 591 the scale is 0.75, so a picker panel is lround(493.5) = 494
  // high.
  place(kPanel, {left, top, right, top + static_cast<int>(std::lround(panel_height * scale))});

  const int x = left + 28;
  place(kTitle, {x, top + 16, x + 500, top + 46});
  place(kModeCaption, {x, top + 62, x + 150, top + 94});
  place(kMode, {x + 150, top + 60, x + 470, top + 96});
  place(kReset, {x + 482, top + 60, x + 518, top + 96});
  place(kSettingsCaption, {x, top + 116, x + 500, top + 140});

  // The mode's colours, in one bar for a one-colour mode or seven for the slots.
  const DUI::Rect swatch{x + 560, top + 66, right - 28, top + 90};
  place(kSwatchGroup, swatch);
  // A 300-pixel bar in 7 segments gives (300 − 36) / 7 = 37 pixels each, with the segments
  // starting 43 apart. Segments beyond the count are hidden and get an empty rect.
  const int segments = (mask_ & lighting::kUsesColourSlots) != 0 ? kSlotCount : 1;
  const int gap = 6;
  const int width = (swatch.Width() - gap * (segments - 1)) / segments;
  for (int i = 0; i < kSlotCount; ++i) {
    DUI::MControl* c = w.GetControl(kSwatchFirst + i);
    if (c == nullptr) continue;
    c->SetVisible(i < segments);
    const int l = swatch.left + i * (width + gap);
    c->SetRect(i < segments ? DUI::Rect{l, swatch.top, l + width, swatch.bottom} : DUI::Rect{});
  }

  // The groups the mode uses, one under the other.
  int y = top + kGroupsTop;
  // Every group gets its rects, but y moves on only past visible ones, so hidden groups close up.
  // This relies on ShowMode having set visibility before it calls Place.
  auto slider_group = [&](int group, int caption, int text, int slider) {
    place(group, {x, y, x + 600, y + kSliderGroupHeight});
    place(caption, {x, y, x + 300, y + 24});
    place(text, {x + 300, y, x + 600, y + 24});
    place(slider, {x, y + 28, x + 600, y + 64});
    if (w.GetControl(group)->IsVisible()) y += kSliderGroupHeight;
  };
  slider_group(kBrightnessGroup, kBrightnessCaption, kBrightnessText, kBrightness);
  slider_group(kSpeedGroup, kSpeedCaption, kSpeedText, kSpeed);

  place(kSlotsGroup, {x, y, x + 600, y + kSlotsGroupHeight});
  place(kSlotsCaption, {x, y, x + 500, y + 24});
  for (int i = 0; i < kSlotCount; ++i)
    place(kSlotFirst + i, {x + 52 * i, y + 30, x + 52 * i + 40, y + 70});
  if (w.GetControl(kSlotsGroup)->IsVisible()) y += kSlotsGroupHeight;

  place(kPickerGroup, {x, y, right - 28, y + kPickerGroupHeight});
  place(kPickerCaption, {x, y, x + 500, y + 24});
  place(kPaletteCaption, {x, y + 28, x + 420, y + 50});
  place(kPalette, {x, y + 54, x + 420, y + 224});
  place(kPreview, {x + 450, y + 54, x + 590, y + 114});
  for (int i = 0; i < 3; ++i) {
    const int row = y + 126 + 34 * i;
    place(kRedLabel + i, {x + 450, row, x + 474, row + 28});
    place(kRed + i, {x + 478, row, x + 590, row + 28});
  }
  // Presets sit in rows of four to the right of the fields. Preset 5 goes to column 1, row 1: left
  // x + 682, top y + 106.
  for (int i = 0; i < kPresetCount; ++i) {
    const int l = x + 630 + 52 * (i % 4);
    const int t = y + 54 + 52 * (i / 4);
    place(kPresetFirst + i, {l, t, l + 40, t + 40});
  }
}

void LightPage::SetTexts() {
  for (const Caption& c : kCaptions)
    if (auto* text = Control<DUI::MControlFont>(c.id)) text->SetTitle(LookupText(c.text));
  if (DUI::MControl* reset = Window().GetControl(kReset))
    reset->SetTooltip(LookupText(kResetCaptionText));
}

// The mode names come from the text ids of the rows, so Reload is needed to fill the list in the
// new language.
void LightPage::ApplyTexts() {
  if (host_ == nullptr) return;
  SetTexts();
  // The mode names and the value texts are in the new language too.
  Reload();
}

// exchange returns the old flag, so only the first report of a burst posts a message. The rest are
// covered by that reload.
void LightPage::StoredDataChanged(StoredData what) {
  if (what != StoredData::kLight || host_ == nullptr) return;
  // The job reports on the worker; the page's controls and the mode list change on the UI
  // thread, one reload for a burst of reports.
  if (!reload_posted_.exchange(true)) link_->PostMessage(UiLink::kReload);
}

// Clearing and refilling the list makes each item's data its mode number. The stored current mode
// is then selected and shown.
void LightPage::Reload() {
  if (host_ == nullptr) return;
  DeviceContext& context = Context();
  if (!context.state.has_light()) return;
  const lighting::LightView view = lighting::LoadLights(context, context.profile());
  if (auto* modes = Control<DUI::MComboBox>(kMode)) {
    modes->DelAllItems();
    for (const LightSetting& row : view.rows) modes->AddItem(LookupText(row.reserved), row.mode);
    modes->SelectData(view.current_mode);
  }
  ShowMode(view.current_mode);
}

// mask_ is set from the row before the groups are shown and placed. Showing the slots checks slot
// 0, so later colour picks go to the first slot until another one is checked.
bool LightPage::ShowMode(std::int32_t mode) {
  DeviceContext& context = Context();
  LightSetting row;
  // A mode without a row shows nothing and stores nothing.
  if (!lighting::SelectLightMode(context, context.profile(), mode, &row)) return false;
  mask_ = row.config_func;
  DUI::MDialog& w = Window();
  auto show = [&w](int id, bool visible) {
    if (DUI::MControl* c = w.GetControl(id)) c->SetVisible(visible);
  };
  const bool brightness = (mask_ & lighting::kUsesBrightness) != 0;
  const bool speed = (mask_ & lighting::kUsesSpeed) != 0;
  const bool slots = (mask_ & lighting::kUsesColourSlots) != 0;
  const bool picker = (mask_ & lighting::kUsesColour) != 0;
  show(kBrightnessGroup, brightness);
  if (brightness) {
    if (auto* slider = Control<DUI::LightSlider>(kBrightness)) slider->SetProgress(row.brightness);
    if (auto* text = Control<DUI::MText>(kBrightnessText))
      text->SetTitle(BrightnessValueText(row.brightness));
  }
  show(kSpeedGroup, speed);
  if (speed) {
    if (auto* slider = Control<DUI::LightSlider>(kSpeed)) slider->SetProgress(row.speed);
    if (auto* text = Control<DUI::MText>(kSpeedText))
      text->SetTitle(SpeedValueText(row.speed, false));
  }
  show(kSlotsGroup, slots);
  if (slots) {
    for (int i = 0; i < kSlotCount; ++i) {
      if (auto* slot = Control<DUI::CColorButton>(kSlotFirst + i)) {
        // The mask drops the high byte of the stored value, so the buttons get only the red, green
        // and blue bytes.
        slot->SetColor(static_cast<std::uint32_t>(lighting::SlotColour(row, i)) & 0xFFFFFFu);
        slot->SetCheck(i == 0 ? 1 : 0);
      }
    }
  }
  show(kPickerGroup, picker);
  if (picker) ShowPicked(static_cast<std::uint32_t>(row.color_value1) & 0xFFFFFFu, true, true);
  show(kSettingsCaption, mask_ != 0);
  show(kSwatchGroup, picker || slots);
  ShowSwatch(row);
  Place();
  return true;
}

void LightPage::ShowSwatch(const LightSetting& row) {
  for (int i = 0; i < kSlotCount; ++i) {
    if (auto* segment = Control<DUI::CArea>(kSwatchFirst + i))
      segment->SetTransparent(0, 0,
                              static_cast<std::uint32_t>(lighting::SlotColour(row, i)) & 0xFFFFFFu);
  }
}

// The flags let a caller skip the control the change came from. For example, a palette drag passes
// palette = false so the palette is not set again while it moves.
void LightPage::ShowPicked(std::uint32_t colour, bool palette, bool fields) {
  if (palette)
    if (auto* p = Control<DUI::MPalette>(kPalette)) p->SetSelectColor(colour);
  if (fields) ShowChannels(Window(), kFields, colour);
  if (auto* preview = Control<DUI::CArea>(kPreview)) preview->SetTransparent(0, 0, colour);
}

// Every path answers 1.
int LightPage::OnControl(int id, int code, int) {
  if (host_ == nullptr) return 1;
  switch (id) {
    case kMode:
      // The combo's current data is the mode number; -1 means there is no combo. When ShowMode
      // finds no row, no task is queued.
      if (code == DUI::kNotifyActivate) {
        auto* modes = Control<DUI::MComboBox>(kMode);
        const int mode = modes != nullptr ? modes->GetCurData() : -1;
        if (mode < 0 || !ShowMode(mode)) return 1;
        Context().QueueTask(task::kLight);
        host_.load()->ShowSaveWait();
      }
      return 1;
    case kReset:
      if (code == DUI::kNotifyActivate) Reset();
      return 1;
    case kBrightness:
      OnBrightness(code);
      return 1;
    case kSpeed:
      OnSpeed(code);
      return 1;
    case kPalette:
      // Either palette notification clears every preset check mark. Only kNotifyActivate stores
      // and sends the colour.
      if (code == DUI::kNotifyPalette || code == DUI::kNotifyActivate) {
        for (int i = 0; i < kPresetCount; ++i)
          if (auto* preset = Control<DUI::CColorButton>(kPresetFirst + i)) preset->SetCheck(0);
        auto* palette = Control<DUI::MPalette>(kPalette);
        if (palette == nullptr) return 1;
        const std::uint32_t colour = palette->GetSelectColor();
        if (code == DUI::kNotifyActivate) {
          ShowChannels(Window(), kFields, colour);
          ApplyColour(colour);
        } else {
          // While the pick moves only what is shown follows; nothing is stored or sent.
          ShowPicked(colour, false, true);
          LightSetting row;
          if (PreviewRow(colour, row)) ShowSwatch(row);
        }
      }
      return 1;
    case kRed:
    case kGreen:
    case kBlue:
      // Each text change stores and queues the light task. ReadChannels may rewrite the field with
      // its clamped value first.
      if (code == DUI::kNotifyTextChanged) {
        const std::uint32_t colour = ReadChannels(Window(), kFields);
        if (auto* palette = Control<DUI::MPalette>(kPalette)) palette->SetSelectColor(colour);
        ApplyColour(colour);
      }
      return 1;
    default:
      break;
  }
  if (id >= kPresetFirst && id < kPresetFirst + kPresetCount && code == DUI::kNotifyActivate) {
    if (auto* preset = Control<DUI::CColorButton>(id)) {
      const std::uint32_t colour = preset->GetColor();
      ShowChannels(Window(), kFields, colour);
      if (auto* palette = Control<DUI::MPalette>(kPalette)) palette->SetSelectColor(colour);
      ApplyColour(colour);
    }
  }
  return 1;
}

// A moving slider changes only the label. Only activation stores the value. Without a stored row
// for the current mode, neither the label nor the store changes.
void LightPage::OnBrightness(int code) {
  auto* slider = Control<DUI::LightSlider>(kBrightness);
  auto* text = Control<DUI::MText>(kBrightnessText);
  if (slider == nullptr || text == nullptr) return;
  const int position = slider->GetProgress();
  if (code == DUI::kNotifySliderMoving) {
    text->SetTitle(BrightnessValueText(position));
    return;
  }
  if (code != DUI::kNotifyActivate) return;
  DeviceContext& context = Context();
  LightSetting row;
  if (!context.store.ReadLightSetting(context.profile(), context.state.light_mode(), row)) return;
  row.brightness = position;
  text->SetTitle(BrightnessValueText(position));
  Store(row);
}

void LightPage::OnSpeed(int code) {
  auto* slider = Control<DUI::LightSlider>(kSpeed);
  auto* text = Control<DUI::MText>(kSpeedText);
  if (slider == nullptr || text == nullptr) return;
  const int position = slider->GetProgress();
  if (code == DUI::kNotifySliderMoving) {
    text->SetTitle(SpeedValueText(position, true));
    return;
  }
  if (code != DUI::kNotifyActivate) return;
  DeviceContext& context = Context();
  LightSetting row;
  if (!context.store.ReadLightSetting(context.profile(), context.state.light_mode(), row)) return;
  row.speed = position;
  text->SetTitle(SpeedValueText(position, false));
  Store(row);
}

// Gives the first checked slot, or -1 when none is checked.
int LightPage::CheckedSlot() {
  for (int i = 0; i < kSlotCount; ++i)
    if (auto* slot = Control<DUI::CColorButton>(kSlotFirst + i); slot && slot->GetCheck() != 0)
      return i;
  return -1;
}

// Builds the row that would be stored, without storing it. In a slot mode each slot takes its
// button's colour, except the checked one, which takes `colour`. Because slot 0 is color_value1,
// with slot 2 checked color_value1 ends up as slot 0's button colour, not `colour`.
bool LightPage::PreviewRow(std::uint32_t colour, LightSetting& row) {
  DeviceContext& context = Context();
  if (!context.store.ReadLightSetting(context.profile(), context.state.light_mode(), row))
    return false;
  row.color_value1 = static_cast<std::int32_t>(colour);
  if ((row.config_func & lighting::kUsesColourSlots) != 0) {
    // What the slots show is what is stored: slot 1 is color_value1, and so on.
    const int checked = CheckedSlot();
    for (int i = 0; i < kSlotCount; ++i) {
      auto* slot = Control<DUI::CColorButton>(kSlotFirst + i);
      if (slot == nullptr) continue;
      const std::uint32_t c = i == checked ? colour : slot->GetColor();
      lighting::SetSlotColour(row, i, static_cast<std::int32_t>(c));
    }
  }
  return true;
}

// The high byte is cleared first, so the preview, the slot button and the stored row all get the
// same 24-bit colour.
void LightPage::ApplyColour(std::uint32_t colour) {
  colour &= 0xFFFFFFu;
  if (auto* preview = Control<DUI::CArea>(kPreview)) preview->SetTransparent(0, 0, colour);
  LightSetting row;
  if (!PreviewRow(colour, row)) return;
  if ((row.config_func & lighting::kUsesColourSlots) != 0) {
    const int checked = CheckedSlot();
    if (auto* slot = Control<DUI::CColorButton>(kSlotFirst + checked)) slot->SetColor(colour);
  }
  ShowSwatch(row);
  Store(row);
}

// When the store update fails, no task is queued and no wait is shown.
void LightPage::Store(const LightSetting& row) {
  DeviceContext& context = Context();
  if (!context.store.UpdateLightSetting(context.profile(), row.mode, row)) return;
  context.QueueTask(task::kLight);
  host_.load()->ShowSaveWait();
}

// Nothing is reset unless the user answers OK.
void LightPage::Reset() {
  DUI::MessageBoxRequest request;
  request.owner = &Window();
  request.kind = 4;
  request.caption = LookupText(kResetCaptionText);
  request.text = LookupText(kResetQuestionText);
  if (DUI::Manager::Host().MessageBox(request) != DUI::kIdOk) return;
  DeviceContext& context = Context();
  if (!context.state.has_light()) return;
  lighting::ResetLights(context, context.profile());
  // The mouse settles its light state and the page is loaded again with what it reports.
  context.QueueTask(task::kLightControl);
  host_.load()->ShowSaveWait();
  // This reload shows what the store holds right after the reset. The next light report from the
  // worker posts another reload.
  Reload();
}

}  // namespace qv
