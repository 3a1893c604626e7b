#pragma once
// The lighting page (tab 5): the light modes the model offers, and for the chosen mode its
// brightness, speed, seven colour slots and a colour picker, each shown only when the mode uses
// it. Every change is stored at once for the current profile and sent by the device worker
// (task 8); the reset button restores the default rows and lets the mouse settle its own light
// state (task 17). The page reloads from the store whenever the session says the light rows
// changed (read-back, profile switch, reset) and when the language changes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "pages/lighting/colour_fields.h"
#include "pages/page.h"
#include "store/store_records.h"
#include "ui/dui.h"

namespace qv {

// Control ids of the page.
namespace light_ctl {
inline constexpr int kMode = 197;
inline constexpr int kReset = 201;
inline constexpr int kBrightnessText = 203;
inline constexpr int kBrightness = 204;
inline constexpr int kSpeedText = 206;
inline constexpr int kSpeed = 207;
inline constexpr int kPresetFirst = 209;  // 209 … 216
inline constexpr int kPresetCount = 8;
inline constexpr int kSlotFirst = 218;  // 218 … 224
inline constexpr int kSlotCount = 7;
inline constexpr int kPalette = 226;
inline constexpr int kPreview = 227;
inline constexpr int kRed = 231;
inline constexpr int kGreen = 232;
inline constexpr int kBlue = 233;
// The page's own parts, which nothing else refers to.
inline constexpr int kPanel = 5001;
inline constexpr int kTitle = 5002;              // text 265
inline constexpr int kModeCaption = 5003;        // 266
inline constexpr int kSettingsCaption = 5004;    // 267
inline constexpr int kBrightnessCaption = 5005;  // 268
inline constexpr int kSpeedCaption = 5006;       // 269
inline constexpr int kPickerCaption = 5007;      // 270
inline constexpr int kPaletteCaption = 5008;     // 271
inline constexpr int kSlotsCaption = 5009;       // 272
inline constexpr int kRedLabel = 5010;           // 5010 … 5012: "R", "G", "B"
inline constexpr int kBrightnessGroup = 5020;
inline constexpr int kSpeedGroup = 5021;
inline constexpr int kSlotsGroup = 5022;
inline constexpr int kPickerGroup = 5023;
inline constexpr int kSwatchGroup = 5024;
inline constexpr int kSwatchFirst = 5030;  // 5030 … 5036: the mode's colours as they are now
}  // namespace light_ctl

// "%s: 0%" … "%s: 100%" of the brightness position 0 … 4 (4 and above: 100 %).
std::string BrightnessValueText(int position);
// "%s: %d" of the speed; while the slider moves, with a full-width colon.
std::string SpeedValueText(int position, bool moving);

class LightPage final : public Page {
 public:
  LightPage();
  ~LightPage() override;

  PageId Id() const override { return PageId::kLight; }
  void Build(PageHost& host) override;
  void Layout(const DUI::Rect& area) override;
  void Close() override;
  int OnControl(int id, int code, int value) override;
  void ApplyTexts() override;

  // The light rows changed behind the page: reload on the UI thread.
  void StoredDataChanged(StoredData what) override;

  // Loads the page for the current profile: the default rows when it has none, the mode list,
  // then the active mode. UI thread.
  void Reload();

 private:
  class UiLink;

  DUI::MDialog& Window() { return host_.load()->Window(); }
  DeviceContext& Context() { return host_.load()->Session().Context(); }
  template <class T>
  T* Control(int id) {
    return Window().GetControlAs<T>(id);
  }

  // Shows the mode's row with the controls its settings mask uses; false without a row.
  bool ShowMode(std::int32_t mode);
  void SetTexts();
  void Place();
  void ShowSwatch(const LightSetting& row);
  void ShowPicked(std::uint32_t colour, bool palette, bool fields);
  // The colour chosen with the picker, for the current mode: into color_value1, or into the
  // checked colour slot of a mode with slots.
  void ApplyColour(std::uint32_t colour);
  // A row with `colour` applied as ApplyColour would store it (the swatch while dragging).
  bool PreviewRow(std::uint32_t colour, LightSetting& row);
  void OnBrightness(int code);
  void OnSpeed(int code);
  void Reset();
  void Store(const LightSetting& row);
  int CheckedSlot();

  // Set while the window lives: from Build to Close. The worker's events read it.
  std::atomic<PageHost*> host_{nullptr};
  std::unique_ptr<UiLink> link_;
  std::atomic<bool> reload_posted_{false};
  DUI::Rect area_{};
  std::int32_t mask_ = 0;  // config_func of the mode shown
};

}  // namespace qv
