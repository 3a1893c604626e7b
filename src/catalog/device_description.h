#pragma once
// The description file of one model, device/<model>.xml in the program folder: the picture of
// the mouse, which pages and options exist for it, where its firmware is published, its
// buttons with their label positions and factory functions, the light modes it offers and the
// factory values of its DPI stages and performance options.
//
// Reading never fails hard: a missing, truncated or ill-formed file gives a description with
// empty texts, zero numbers and false flags, and `loaded` false. Every value is an attribute;
// a missing attribute reads as empty text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One `key` of `mouse_key`, as written in the file.
struct DescribedButton {
  std::int32_t name_text = 0;      // language text id of the button's name
  std::string name_attribute;      // the `name` attribute as written (the layout description)
  std::int32_t key_code = 0;       // key_value
  std::int32_t direction = 0;      // side of the picture the label is drawn on
  std::int32_t x1 = 0;             // rect "x1#x2#y": leader line from (x1, y) to (x2, y)
  std::int32_t x2 = 0;
  std::int32_t y = 0;
  std::int32_t function_text = 0;  // language text id of the factory function
  std::string function_attribute;  // the `func_desc` attribute as written
  bool dashed = false;
  std::int32_t function_type = 0;   // func_type
  std::int32_t function_value = 0;  // func_value
};

// One `dpi_N` of `dpi_info`: texts as written, the colour already converted.
struct FactoryDpiStage {
  std::string value;          // decimal text, copied as is into the store
  std::string colour_text;    // "#RRGGBB" as written
  std::int32_t colour = 0;    // COLORREF of colour_text (see ColourFromText)
};

// Factory values of `mouse_info`. Each optional is empty when its element is missing, so the
// factory-values step can leave that key unchanged.
struct FactoryValues {
  bool has_dpi_info = false;
  std::string default_dpi;  // -> dpi_index
  std::string dpi_count;    // -> dpi_flag and dpi_count
  std::array<std::optional<FactoryDpiStage>, 6> stages;  // dpi_1 .. dpi_6
  std::optional<std::string> report_rate;        // report_rate@default_value
  std::optional<std::string> sleep_light;        // sleep_light@value
  std::optional<std::string> move_wakeup;        // move_wakeup@value
  std::optional<std::string> move_closelight;    // move_closelight@value
  std::optional<std::string> lod;                // lod@value -> liftoff_height
  std::optional<std::string> button_respondtime;  // button_respondtime@value
};

struct DeviceDescription {
  bool loaded = false;  // the file was read, is well formed and has a `mouse` root

  // Each has_* is false when its element is missing; the values are then left at their
  // defaults so a caller can keep what it had.
  bool has_image = false;
  std::string picture;  // image_file@mouse_img, a file name in the skin's device/ folder

  bool has_menu = false;
  bool light = false;  // menu@light == 1

  bool has_custom = false;
  bool show_dpitips = false;
  bool show_savetips = false;
  bool show_lod = false;
  bool show_sensor = false;
  bool show_respondtime = false;

  bool has_firmware = false;
  std::string firmware_url;

  bool has_buttons = false;
  std::vector<DescribedButton> buttons;  // file order

  // light_1 .. light_6 in file order: modes 1, 2, 3, 4, 5 and 0. All false without light_info.
  bool has_light_info = false;
  std::array<bool, 6> light_modes{};

  FactoryValues factory;
};

// "<program folder>device/<model file>.xml"; empty when the model file name is empty or would
// leave the device folder.
std::string DescriptionPath(const std::string& program_folder, std::string_view model_file);

DeviceDescription ParseDeviceDescription(std::string_view text);
DeviceDescription ReadDeviceDescription(const std::string& path);

// Whether light_N (N 1..6) offers a light mode; mode 0 is light_6.
bool LightModeOffered(const std::array<bool, 6>& light_modes, int mode);

// "#RRGGBB" to a COLORREF (red + green*256 + blue*65536). The '#' is dropped and the rest read
// as hexadecimal pairs; with 3 characters the third is green alone, with 5 the fifth is blue
// alone, with 2 only red is set. Any other length, or a character that is not a hexadecimal
// digit, gives 0.
std::int32_t ColourFromText(std::string_view text);

// "x1#x2#y"; missing or non-numeric parts read as 0.
void SplitRect(std::string_view text, std::int32_t& x1, std::int32_t& x2, std::int32_t& y);

}  // namespace qv
