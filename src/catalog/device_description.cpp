/*
 * Reads a model's description XML into a DeviceDescription and supplies the text converters it
 * needs. ReadDeviceDescription loads and decodes the file and passes its text to
 * ParseDeviceDescription. That function sets the text into one document once, then reaches each
 * element through Walk: a fresh parse followed by a descent from the top. Each found element sets
 * its has_* flag and copies its attributes, and the button and factory-value parts are filled the
 * same way. ColourFromText and SplitRect convert the colour and rect attributes, and
 * LightModeOffered maps a light mode to its light_N flag.
 */
#include "catalog/device_description.h"

#include <initializer_list>

#include "platform/number_text.h"
#include "xml/xml_document.h"

namespace qv {
namespace {

// Moves the cursor onto the element at `path` below the top level, searching every level from
// its first child. The document cursor only moves forward, so each lookup starts from a fresh
// parse of the (small) text: the files put `lod` before `button_respondtime` while other writers
// may not, and a forward-only search would silently skip whichever comes first.
bool Walk(XmlDocument& doc, std::initializer_list<const char*> path) {
  if (!doc.Parse()) return false;
  bool first = true;
  for (const char* name : path) {
    // From the second name on, the cursor steps into the element just found, so {"mouse", "menu"}
    // searches menu among mouse's children; an element with no children fails the step and the
    // walk gives false.
    if (!first && !doc.EnterElement()) return false;
    if (!doc.FindElement(name)) return false;
    first = false;
  }
  return true;
}

std::int32_t IntAttribute(const XmlDocument& doc, const char* name) {
  return ParseDecimalInt32(doc.GetAttribute(name));
}

// Only text that ParseDecimalInt32 reads as 1 is true; any other number and any other text are
// false.
bool FlagAttribute(const XmlDocument& doc, const char* name) { return IntAttribute(doc, name) == 1; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Value of 1 or 2 hexadecimal digits; -1 when one is not a digit.
int HexPart(std::string_view digits) {
  // Digits are accumulated most significant first: "7f" gives 7 * 16 + 15 = 127.
  int v = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The optional is empty only when the element is missing; an element without the attribute gives a
// present but empty string.
std::optional<std::string> OptionalValue(XmlDocument& doc, const char* element, const char* attribute) {
  if (!Walk(doc, {"mouse", "mouse_info", element})) return std::nullopt;
  return doc.GetAttribute(attribute);
}

void ReadFactoryValues(XmlDocument& doc, FactoryValues& f) {
  if (Walk(doc, {"mouse", "mouse_info", "dpi_info"})) {
    f.has_dpi_info = true;
    f.default_dpi = doc.GetAttribute("default_dpi");
    f.dpi_count = doc.GetAttribute("dpi_count");
  }
  // Stages are found by name, so dpi_3 lands in stages[2] even when dpi_1 or dpi_2 is missing; a
  // stage without an element stays an empty optional.
  static constexpr const char* kStages[] = {"dpi_1", "dpi_2", "dpi_3", "dpi_4", "dpi_5", "dpi_6"};
  for (std::size_t i = 0; i < f.stages.size(); ++i) {
    if (!Walk(doc, {"mouse", "mouse_info", "dpi_info", kStages[i]})) continue;
    FactoryDpiStage stage;
    stage.value = doc.GetAttribute("value");
    stage.colour_text = doc.GetAttribute("color");
    // Both forms are kept: the text as written and its COLORREF, "#FF0000" giving 255.
    stage.colour = ColourFromText(stage.colour_text);
    f.stages[i] = std::move(stage);
  }
  // Each lookup walks again from the top, so these elements may stand in any order inside
  // mouse_info.
  f.report_rate = OptionalValue(doc, "report_rate", "default_value");
  f.sleep_light = OptionalValue(doc, "sleep_light", "value");
  f.move_wakeup = OptionalValue(doc, "move_wakeup", "value");
  f.move_closelight = OptionalValue(doc, "move_closelight", "value");
  f.lod = OptionalValue(doc, "lod", "value");
  f.button_respondtime = OptionalValue(doc, "button_respondtime", "value");
}

// Expects the cursor on mouse_key. The list is cleared first, so a reused vector holds only this
// file's keys; a mouse_key with no children leaves it empty.
void ReadButtons(XmlDocument& doc, std::vector<DescribedButton>& buttons) {
  buttons.clear();
  if (!doc.EnterElement()) return;
  while (doc.FindElement("key")) {
    DescribedButton b;
    b.name_attribute = doc.GetAttribute("name");
    b.name_text = ParseDecimalInt32(b.name_attribute);
    b.key_code = IntAttribute(doc, "key_value");
    b.direction = IntAttribute(doc, "direction");
    // A rect of "120#300#45" gives x1 120, x2 300 and y 45.
    SplitRect(doc.GetAttribute("rect"), b.x1, b.x2, b.y);
    b.function_attribute = doc.GetAttribute("func_desc");
    b.function_text = ParseDecimalInt32(b.function_attribute);
    b.dashed = FlagAttribute(doc, "dashed");
    b.function_type = IntAttribute(doc, "func_type");
    b.function_value = IntAttribute(doc, "func_value");
    buttons.push_back(std::move(b));
  }
}

}  // namespace

std::string DescriptionPath(const std::string& program_folder, std::string_view model_file) {
  // Empty, ".", "..", any '/' and an embedded NUL are refused with an empty path, which
  // ReadDeviceDescription turns into a description with loaded false.
  if (model_file.empty() || model_file == "." || model_file == ".." ||
      model_file.find('/') != std::string_view::npos || model_file.find('\0') != std::string_view::npos)
    return {};
  std::string path = program_folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += "device/";
  path += model_file;
  path += ".xml";
  return path;
}

DeviceDescription ParseDeviceDescription(std::string_view text) {
  DeviceDescription out;
  XmlDocument doc;
  // A text without a top-level mouse element counts as not loaded; every other element is
  // optional.
  if (!doc.SetDocumentText(text) || !Walk(doc, {"mouse"})) return out;
  out.loaded = true;

  if (Walk(doc, {"mouse", "image_file"})) {
    out.has_image = true;
    out.picture = doc.GetAttribute("mouse_img");
  }
  if (Walk(doc, {"mouse", "menu"})) {
    out.has_menu = true;
    out.light = FlagAttribute(doc, "light");
  }
  if (Walk(doc, {"mouse", "custom"})) {
    out.has_custom = true;
    out.show_dpitips = FlagAttribute(doc, "show_dpitips");
    out.show_savetips = FlagAttribute(doc, "show_savetips");
    out.show_lod = FlagAttribute(doc, "show_lod");
    out.show_sensor = FlagAttribute(doc, "show_sensor");
    out.show_respondtime = FlagAttribute(doc, "show_respondtime");
  }
  if (Walk(doc, {"mouse", "firmware"})) {
    out.has_firmware = true;
    out.firmware_url = doc.GetAttribute("url");
  }
  if (Walk(doc, {"mouse", "mouse_key"})) {
    out.has_buttons = true;
    ReadButtons(doc, out.buttons);
  }
  // has_light_info is set even when light_info has no light_N inside; a mode whose element is
  // missing stays false.
  if (Walk(doc, {"mouse", "mouse_info", "light_info"})) {
    out.has_light_info = true;
    static constexpr const char* kModes[] = {"light_1", "light_2", "light_3",
                                             "light_4", "light_5", "light_6"};
    for (std::size_t i = 0; i < out.light_modes.size(); ++i)
      if (Walk(doc, {"mouse", "mouse_info", "light_info", kModes[i]}))
        out.light_modes[i] = FlagAttribute(doc, "enable");
  }
  ReadFactoryValues(doc, out.factory);
  return out;
}

DeviceDescription ReadDeviceDescription(const std::string& path) {
  // The empty path DescriptionPath gives for a refused name ends here without touching the file
  // system.
  if (path.empty()) return {};
  XmlDocument doc;
  // LoadFile decodes byte-order marks and declared encodings; the parse below works on UTF-8.
  if (!doc.LoadFile(path)) return {};
  return ParseDeviceDescription(doc.GetDocumentText());
}

bool LightModeOffered(const std::array<bool, 6>& light_modes, int mode) {
  // Index 5 holds light_6, which stands for mode 0; modes 1 to 5 use indexes 0 to 4, so mode 3
  // reads index 2, and any other mode gives false.
  if (mode == 0) return light_modes[5];
  if (mode >= 1 && mode <= 5) return light_modes[static_cast<std::size_t>(mode - 1)];
  return false;
}

std::int32_t ColourFromText(std::string_view text) {
  // This check keeps substr(1) from throwing on an empty string_view.
  if (text.empty()) return 0;
  // The first character is taken as the '#' and dropped.
  const std::string_view hex = text.substr(1);
  int red = 0, green = 0, blue = 0;
  switch (hex.size()) {
    case 2: red = HexPart(hex.substr(0, 2)); break;
    case 3: red = HexPart(hex.substr(0, 2)); green = HexPart(hex.substr(2, 1)); break;
    case 4: red = HexPart(hex.substr(0, 2)); green = HexPart(hex.substr(2, 2)); break;
    case 5:
      red = HexPart(hex.substr(0, 2));
      green = HexPart(hex.substr(2, 2));
      blue = HexPart(hex.substr(4, 1));
      break;
    case 6:
      red = HexPart(hex.substr(0, 2));
      green = HexPart(hex.substr(2, 2));
      blue = HexPart(hex.substr(4, 2));
      break;
    default: return 0;
  }
  // A stray character would otherwise read as a partial number; the colour is then unknown.
  if (red < 0 || green < 0 || blue < 0) return 0;
  // "#1E90FF" gives red 30, green 144 and blue 255: 30 + 144 * 256 + 255 * 65536 = 16748574.
  return red + green * 256 + blue * 65536;
}

void SplitRect(std::string_view text, std::int32_t& x1, std::int32_t& x2, std::int32_t& y) {
  const std::size_t first = text.find('#');
  // The second '#' is searched only after the first; with no first one both positions are npos.
  const std::size_t second = first == std::string_view::npos ? first : text.find('#', first + 1);
  x1 = ParseDecimalInt32(text.substr(0, first));
  // For "10#20", first is 2 and second npos; substr clamps the huge length, so x2 reads "20" and y
  // becomes 0.
  x2 = first == std::string_view::npos ? 0 : ParseDecimalInt32(text.substr(first + 1, second - first - 1));
  y = second == std::string_view::npos ? 0 : ParseDecimalInt32(text.substr(second + 1));
}

}  // namespace qv
