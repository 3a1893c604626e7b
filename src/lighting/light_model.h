#pragma once
// The light settings of a profile: one LightSetting row per light mode the model offers, each
// with its own brightness, speed and colours, and one of them marked active (status 1). This
// file holds the rules on those rows; it touches neither the store nor the mouse.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/commands.h"
#include "store/store_records.h"

namespace qv::lighting {

inline constexpr int kModeCount = 6;      // modes 0 (off) to 5
inline constexpr int kMaxBrightness = 4;  // 0 %, 25 %, 50 %, 75 %, 100 %
// Speed and brightness travel as one nibble each; the page's slider covers 0 to 4 of it.
inline constexpr int kMaxSpeed = 15;
inline constexpr int kNibbleMax = 15;
inline constexpr int kColourSlots = 7;
inline constexpr int kDefaultBrightness = 4;
inline constexpr int kDefaultSpeed = 2;

// config_func: which settings a mode uses.
inline constexpr std::int32_t kUsesBrightness = 0x1;
inline constexpr std::int32_t kUsesSpeed = 0x2;
inline constexpr std::int32_t kUsesColour = 0x10;        // the colour picker (color_value1)
inline constexpr std::int32_t kUsesColourSlots = 0x800;  // all seven colours

struct LightMode {
  int mode;
  std::string_view name;     // stored in the row, never shown
  int text_id;               // language text of the display name
  std::int32_t config_func;  // kUses… flags
  std::string_view keyword;  // what quorvexctl takes and prints
};

// The modes in the order of the mode list: 1, 2, 3, 4, 5, 0.
std::span<const LightMode> LightModes();
// nullptr for a number outside 0 to 5.
const LightMode* FindMode(int mode);
// By keyword, ignoring ASCII case; nullptr when none.
const LightMode* FindModeByKeyword(std::string_view keyword);

// Colours of a new row (COLORREF: red in the low byte): red, green, blue, cyan, yellow,
// magenta, white.
inline constexpr std::array<std::int32_t, kColourSlots> kDefaultColours{
    255, 65280, 16711680, 16776960, 65535, 16711935, 16777215};
// The picker's preset colours.
inline constexpr std::array<std::int32_t, 8> kPresetColours{255,    16711920, 16714752, 16580352,
                                                            458496, 57087,    18687,    16777215};

// The default rows of a profile, one per offered mode in list order, brightness 4, speed 2,
// the default colours; mode 1's row is the active one (a model without mode 1 has none
// active until a mode is chosen).
std::vector<LightSetting> DefaultLightSettings(std::int32_t profile,
                                               const std::function<bool(int)>& offered);

// Colour slot 0 to 6 of a row (color_value1 … color_value7).
std::int32_t SlotColour(const LightSetting& setting, int slot);
void SetSlotColour(LightSetting& setting, int slot, std::int32_t colour);
// A picked colour: a mode with colour slots puts it into the chosen slot (0 to 6), any other
// mode into color_value1. The other colours are kept.
void ApplyColour(LightSetting& setting, int slot, std::int32_t colour);

// The light report of a row. Brightness and speed share one byte, so each is clamped into
// 0 to 15 first: a value from an imported or damaged row cannot wrap into a small one or
// spill into the other. Colours keep their low 24 bits.
protocol::LightEffect EffectOf(const LightSetting& setting);

// The mode of the first row with status 1; nullopt when none is active.
std::optional<std::int32_t> ActiveMode(std::span<const LightSetting> rows);

}  // namespace qv::lighting
