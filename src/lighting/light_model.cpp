/*
 * Holds the rules on LightSetting rows with no store or device access: a fixed table of six modes,
 * lookups into it, creation of default rows, colour-slot access and turning a row into a light
 * effect. The seven colour fields are reached by slot index through SlotColour and SetSlotColour,
 * so callers can loop over slots, and both DefaultLightSettings and EffectOf do.
 */
#include "lighting/light_model.h"

#include <algorithm>

namespace qv::lighting {
namespace {

// Table order is list order 1 to 5 then 0; mode numbers are not indexes, so FindMode searches.
constexpr std::array<LightMode, kModeCount> kModes{{
    {1, "流光", 280, kUsesBrightness | kUsesSpeed, "flowing"},
    {2, "呼吸", 281, kUsesBrightness | kUsesSpeed | kUsesColour | kUsesColourSlots, "breathing"},
    {3, "常亮", 282, kUsesBrightness | kUsesColour, "steady"},
    {4, "霓虹", 283, kUsesBrightness | kUsesSpeed, "neon"},
    {5, "七彩波浪", 284, kUsesBrightness | kUsesSpeed, "wave"},
    {0, "关闭", 285, 0, "off"},
}};

// Lowers only ASCII letters, independent of any locale.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A slot outside 0 to 6 gives nullptr, which turns SetSlotColour into a no-op.
std::int32_t* SlotField(LightSetting& s, int slot) {
  switch (slot) {
    case 0:
      return &s.color_value1;
    case 1:
      return &s.color_value2;
    case 2:
      return &s.color_value3;
    case 3:
      return &s.color_value4;
    case 4:
      return &s.color_value5;
    case 5:
      return &s.color_value6;
    case 6:
      return &s.color_value7;
    default:
      return nullptr;
  }
}

// For example, 20 becomes 15 and -3 becomes 0, so a value cannot wrap when packed into a nibble.
std::uint8_t Nibble(std::int32_t value) {
  return static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, 0, kNibbleMax));
}

}  // namespace

std::span<const LightMode> LightModes() {
  return kModes;
}

const LightMode* FindMode(int mode) {
  for (const LightMode& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

const LightMode* FindModeByKeyword(std::string_view keyword) {
  for (const LightMode& m : kModes) {
    // Only the caller's keyword is lowered; the table's keywords are lower case, so "Wave" matches
    // "wave".
    if (m.keyword.size() != keyword.size()) continue;
    if (std::equal(keyword.begin(), keyword.end(), m.keyword.begin(),
                   [](char a, char b) { return Lower(a) == b; }))
      return &m;
  }
  return nullptr;
}

std::vector<LightSetting> DefaultLightSettings(std::int32_t profile,
                                               const std::function<bool(int)>& offered) {
  std::vector<LightSetting> rows;
  for (const LightMode& m : kModes) {
    // Rows follow table order; a model without mode 1 gets rows with none active.
    if (!offered(m.mode)) continue;
    LightSetting& r = rows.emplace_back();
    r.profile = profile;
    r.name = std::string(m.name);
    r.mode = m.mode;
    r.brightness = kDefaultBrightness;
    r.speed = kDefaultSpeed;
    r.direction = 0;
    r.colorful = 1;
    r.colorindex = 0;
    for (int slot = 0; slot < kColourSlots; ++slot)
      SetSlotColour(r, slot, kDefaultColours[static_cast<std::size_t>(slot)]);
    r.config_func = m.config_func;
    // reserved holds the mode's language text number.
    r.reserved = m.text_id;
    // Only mode 1's row starts active.
    r.status = m.mode == 1 ? 1 : 0;
  }
  return rows;
}

std::int32_t SlotColour(const LightSetting& setting, int slot) {
  const std::array<std::int32_t, kColourSlots> colours{
      setting.color_value1, setting.color_value2, setting.color_value3, setting.color_value4,
      setting.color_value5, setting.color_value6, setting.color_value7};
  // A slot outside 0 to 6 reads as 0.
  return slot >= 0 && slot < kColourSlots ? colours[static_cast<std::size_t>(slot)] : 0;
}

void SetSlotColour(LightSetting& setting, int slot, std::int32_t colour) {
  if (std::int32_t* field = SlotField(setting, slot)) *field = colour;
}

void ApplyColour(LightSetting& setting, int slot, std::int32_t colour) {
  // For example, breathing has kUsesColourSlots, so slot 3 sets color_value4; steady ignores the
  // slot and sets color_value1.
  if ((setting.config_func & kUsesColourSlots) != 0)
    SetSlotColour(setting, slot, colour);
  else
    setting.color_value1 = colour;
}

protocol::LightEffect EffectOf(const LightSetting& setting) {
  protocol::LightEffect e;
  // A number that does not fit the byte must not alias a real mode.
  e.mode =
      static_cast<std::uint8_t>(setting.mode >= 0 && setting.mode <= 0xFF ? setting.mode : 0xFF);
  e.brightness = Nibble(setting.brightness);
  e.speed = Nibble(setting.speed);
  for (int slot = 0; slot < kColourSlots; ++slot)
    e.colours[static_cast<std::size_t>(slot)] =
        static_cast<std::uint32_t>(SlotColour(setting, slot)) & 0xFFFFFFu;
  return e;
}

std::optional<std::int32_t> ActiveMode(std::span<const LightSetting> rows) {
  // If several rows are marked active, the first in row order wins.
  for (const LightSetting& r : rows)
    if (r.status == 1) return r.mode;
  return std::nullopt;
}

}  // namespace qv::lighting
