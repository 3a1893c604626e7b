#pragma once
// A small modal dialog that picks one colour: from a palette, from eight preset colours, or by
// typing red, green and blue. Other pages call PickColour; the lighting page has the same
// elements built in.

#include <cstdint>
#include <optional>

#include "pages/lighting/colour_fields.h"
#include "ui/dui.h"

namespace qv {

class MousePaletteDlg : public DUI::MDialog {
 public:
  static constexpr int kWidth = 330;
  static constexpr int kHeight = 320;
  // The title the window is found by when the device state is reloaded.
  static constexpr const char* kTitle = "PaletteDlg";

  static constexpr int kCloseId = 31;
  static constexpr int kPaletteId = 32;
  static constexpr int kPreviewId = 33;
  static constexpr int kRedLabelId = 34;  // 34, 35, 36: "R:", "G:", "B:"
  static constexpr int kRedId = 37;
  static constexpr int kGreenId = 38;
  static constexpr int kBlueId = 39;
  static constexpr int kPresetFirst = 40;  // 40 … 47
  static constexpr int kPresetCount = 8;
  static constexpr int kOkId = 48;
  static constexpr ChannelFields kFields{kRedId, kGreenId, kBlueId};

  // COLORREF presets, in button order.
  static constexpr std::uint32_t kPresets[kPresetCount] = {255,      16711680, 65280,    65535,
                                                           16711935, 16776960, 16711935, 16777215};

  explicit MousePaletteDlg(std::uint32_t colour) : colour_(colour & 0xFFFFFFu) {}

  void InitUI() override;
  void UISize() override;
  int OnMessage(int id, int code, int value) override;

  // The colour shown now; the result when the dialog ends with OK.
  std::uint32_t Colour() const { return colour_; }

 private:
  // The colour changed: palette (unless it was the source), fields and preview follow.
  void Show(std::uint32_t colour, bool palette, bool fields);

  std::uint32_t colour_;
};

// Shows the dialog modally, centred on `owner`, with `preset` chosen. Returns the colour when
// the user confirms with OK; nothing when the dialog was closed, cancelled or ended because the
// device was reloaded. Black (0) is a colour like any other.
std::optional<std::uint32_t> PickColour(DUI::MWindow& owner, std::uint32_t preset);

}  // namespace qv
