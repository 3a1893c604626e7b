/*
 * Builds and runs the colour-picking dialog: LayoutFor computes every control rectangle from the
 * client size, and both InitUI (which creates the controls) and UISize (which moves them) use it,
 * so the two never disagree. Show is the one path by which the current colour changes: it masks
 * the colour to 24 bits in colour_, then updates the palette, the R, G and B fields and the
 * preview, leaving out the control the change came from. OnMessage sends palette, field, preset,
 * OK and close events to Show, DoOK or DoCancel. PickColour centres the dialog, runs it modally
 * and returns colour_ only when it ended with OK.
 */
#include "pages/lighting/palette_dlg.h"

#include "core/app_codes.h"
#include "i18n/language_text.h"

namespace qv {
namespace {

constexpr int kOkTextId = 22;
constexpr const char* kChannelLabels[] = {"R:", "G:", "B:"};

struct Layout {
  DUI::Rect close;
  DUI::Rect palette;
  DUI::Rect preview;
  DUI::Rect label[3];
  DUI::Rect field[3];
  DUI::Rect preset[MousePaletteDlg::kPresetCount];
  DUI::Rect ok;
};

// Fixed design coordinates; only the close and OK buttons follow the right and bottom edges. At
// the 330 × 320 size the close button spans x 280 to 310 and OK spans x 210 to 310, y 270 to 300.
Layout LayoutFor(const DUI::Rect& client) {
  const int w = client.Width();
  const int h = client.Height();
  Layout l{};
  l.close = {w - 50, 15, w - 20, 45};
  l.palette = {30, 60, 200, 220};
  l.preview = {210, 60, 300, 110};
  // The label and field of channel i share one row, 30 pixels below the row before: tops 120, 150
  // and 180, with the label at x 210 to 240 and the field at x 240 to 300.
  for (int i = 0; i < 3; ++i) {
    const int top = 120 + 30 * i;
    l.label[i] = {210, top, 240, top + 25};
    l.field[i] = {240, top, 300, top + 25};
  }
  for (int i = 0; i < MousePaletteDlg::kPresetCount; ++i) {
    // Buttons 26 wide on a 35 pixel step from x 30, so the eighth one spans x 275 to 301.
    const int left = 30 + 35 * i;
    l.preset[i] = {left, 230, left + 26, 256};
  }
  l.ok = {w - 120, h - 50, w - 20, h - 20};
  return l;
}

}  // namespace

void MousePaletteDlg::InitUI() {
  const Layout l = LayoutFor(GetClientRect());
  CreateControl("CImageButton", kCloseId, l.close, "sysbtn_close.png");
  CreateControl("MPalette", kPaletteId, l.palette);
  CreateControl("CArea", kPreviewId, l.preview);
  for (int i = 0; i < 3; ++i) {
    if (auto* label = CreateControlAs<DUI::MText>("MText", kRedLabelId + i, l.label[i]))
      label->SetTitle(kChannelLabels[i]);
    if (auto* field =
            CreateControlAs<DUI::MEdit>("MEdit", kRedId + i, l.field[i], "img_edit.png")) {
      // Only digits can be typed, so ReadChannels reads nothing but numbers from these fields.
      field->SetNumberOnly(true);
      field->SetAlignment(1);
    }
  }
  for (int i = 0; i < kPresetCount; ++i) {
    if (auto* preset =
            CreateControlAs<DUI::CColorButton>("CColorButton", kPresetFirst + i, l.preset[i])) {
      // The shared group name makes the eight preset buttons one group.
      preset->SetGroupName("DEFAULTCOLOR");
      preset->SetColor(kPresets[i]);
    }
  }
  if (auto* ok = CreateControlAs<DUI::MButton>("MButton", kOkId, l.ok, "img_button.png"))
    ok->SetTitle(LookupText(kOkTextId));

  // The palette takes the preset; what it holds then is the colour shown.
  auto* palette = GetControlAs<DUI::MPalette>(kPaletteId);
  if (palette != nullptr) {
    palette->SetSelectColor(colour_);
    // colour_ is read back from the palette, because the colour the palette holds after
    // SetSelectColor is the one shown.
    colour_ = palette->GetSelectColor();
  }
  // The palette already holds colour_, so only the fields and the preview are filled.
  Show(colour_, false, true);
}

void MousePaletteDlg::UISize() {
  const Layout l = LayoutFor(GetClientRect());
  // A control that is missing is skipped, not created.
  auto place = [this](int id, const DUI::Rect& rect) {
    if (DUI::MControl* c = GetControl(id)) c->SetRect(rect);
  };
  place(kCloseId, l.close);
  place(kPaletteId, l.palette);
  place(kPreviewId, l.preview);
  for (int i = 0; i < 3; ++i) {
    place(kRedLabelId + i, l.label[i]);
    place(kRedId + i, l.field[i]);
  }
  for (int i = 0; i < kPresetCount; ++i) place(kPresetFirst + i, l.preset[i]);
  place(kOkId, l.ok);
}

void MousePaletteDlg::Show(std::uint32_t colour, bool palette, bool fields) {
  // Only the low 24 bits are kept, as in the constructor, so whatever colour arrives, colour_
  // never carries anything above them.
  colour_ = colour & 0xFFFFFFu;
  if (palette)
    if (auto* p = GetControlAs<DUI::MPalette>(kPaletteId)) p->SetSelectColor(colour_);
  if (fields) ShowChannels(*this, kFields, colour_);
  if (auto* preview = GetControlAs<DUI::CArea>(kPreviewId)) preview->SetTransparent(0, 0, colour_);
}

int MousePaletteDlg::OnMessage(int id, int code, int) {
  if (id == kPaletteId) {
    // Dragging and releasing both choose; nothing is stored until OK.
    if (code != DUI::kNotifyPalette && code != DUI::kNotifyActivate) return 0;
    if (auto* p = GetControlAs<DUI::MPalette>(kPaletteId)) Show(p->GetSelectColor(), false, true);
    return 1;
  }
  if (id >= kRedId && id <= kBlueId) {
    if (code != DUI::kNotifyTextChanged) return 0;
    // Typing changes the palette and the preview but not the fields, so the text being typed is
    // never rewritten under the cursor.
    Show(ReadChannels(*this, kFields), true, false);
    return 1;
  }
  // Every control below acts only on activation.
  if (code != DUI::kNotifyActivate) return 0;
  if (id >= kPresetFirst && id < kPresetFirst + kPresetCount) {
    // A preset replaces the whole colour, so the palette, the fields and the preview all follow.
    if (auto* preset = GetControlAs<DUI::CColorButton>(id)) Show(preset->GetColor(), true, true);
    return 1;
  }
  if (id == kOkId) {
    DoOK();
    return 1;
  }
  if (id == kCloseId) {
    DoCancel();
    return 1;
  }
  return 0;
}

std::optional<std::uint32_t> PickColour(DUI::MWindow& owner, std::uint32_t preset) {
  // Centred on the owner from the start: the window is visible as soon as it is created.
  const DUI::Rect around = owner.GetWindowRect();
  const int left = around.left + (around.Width() - MousePaletteDlg::kWidth) / 2;
  const int top = around.top + (around.Height() - MousePaletteDlg::kHeight) / 2;
  MousePaletteDlg dialog(preset);
  dialog.Create(&owner, MousePaletteDlg::kTitle, kPopupStyle, 0,
                {left, top, left + MousePaletteDlg::kWidth, top + MousePaletteDlg::kHeight});
  const int result = dialog.ShowModal(DUI::kSwShow);
  // The colour is read before DestroyWindow, while the dialog still holds it.
  const std::uint32_t colour = dialog.Colour();
  dialog.DestroyWindow();
  // Any result other than OK gives no colour, even when the user changed colour_ before closing.
  if (result != DUI::kIdOk) return std::nullopt;
  return colour;
}

}  // namespace qv
