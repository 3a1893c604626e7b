#pragma once
// The red, green and blue fields beside a colour picker: what they show for a colour, and the
// colour they hold, each field kept to 0 … 255.

#include <cstdint>
#include <string>

namespace DUI {
class MDialog;
}

namespace qv {

struct ChannelFields {
  int red;
  int green;
  int blue;
};

// The number a field stands for, clamped to 0 … 255: leading digits are read (an empty field
// is 0), anything beyond the range is cut to its end. `canonical` is set when the text is not
// the plain decimal of the result, so the field should be rewritten.
int ChannelValue(const std::string& text, bool* canonical = nullptr);

// COLORREF: red in the low byte, then green, then blue.
constexpr std::uint32_t ColourOf(int red, int green, int blue) {
  return static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
         (static_cast<std::uint32_t>(blue) << 16);
}

// Writes the three decimal channels of `colour` into the fields.
void ShowChannels(DUI::MDialog& dialog, const ChannelFields& ids, std::uint32_t colour);

// The colour of the three fields. A field whose text is out of range (or not a plain number)
// is rewritten with the clamped value; an empty one stays empty, so the user can type anew.
std::uint32_t ReadChannels(DUI::MDialog& dialog, const ChannelFields& ids);

}  // namespace qv
