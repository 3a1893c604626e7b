/*
 * Converts between a packed colour and three decimal text fields. ChannelValue turns one field's
 * text into a clamped channel value. ShowChannels writes the low three bytes of a colour into the
 * red, green and blue fields. ReadChannels reads all three fields back through ChannelValue and
 * rewrites any field whose text is not the plain decimal of its value.
 */
#include "pages/lighting/colour_fields.h"

#include "ui/dui.h"

namespace qv {

int ChannelValue(const std::string& text, bool* canonical) {
  int value = 0;
  bool any = false;
  bool negative = false;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    // Saturates: a long run of digits must not wrap into a small number.
    if (value <= 255) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = 0;
  if (value > 255) value = 255;
  // An empty field counts as canonical and keeps its empty text. "300" gives 255, "-7" gives 0,
  // "abc" gives 0 and "12x" gives 12; each of these four is non-canonical, so ReadChannels
  // rewrites the field.
  if (canonical != nullptr) *canonical = text.empty() || (any && text == std::to_string(value));
  return value;
}

void ShowChannels(DUI::MDialog& dialog, const ChannelFields& ids, std::uint32_t colour) {
  const int channels[] = {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                          static_cast<int>((colour >> 16) & 0xFF)};
  const int fields[] = {ids.red, ids.green, ids.blue};
  for (int i = 0; i < 3; ++i)
    if (auto* edit = dialog.GetControlAs<DUI::MEdit>(fields[i]))
      edit->SetEditText(std::to_string(channels[i]));
}

std::uint32_t ReadChannels(DUI::MDialog& dialog, const ChannelFields& ids) {
  int channels[3] = {0, 0, 0};
  const int fields[] = {ids.red, ids.green, ids.blue};
  for (int i = 0; i < 3; ++i) {
    auto* edit = dialog.GetControlAs<DUI::MEdit>(fields[i]);
    if (edit == nullptr) continue;
    const std::string text = edit->GetEditText();
    bool canonical = true;
    channels[i] = ChannelValue(text, &canonical);
    if (!canonical) edit->SetEditText(std::to_string(channels[i]));
  }
  return ColourOf(channels[0], channels[1], channels[2]);
}

}  // namespace qv
