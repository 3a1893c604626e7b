// Description-file reader: the shipped files, the colour and rect rules, element order, and
// files that are missing, cut short or not description files at all.

#include "catalog/device_description.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalog/catalogue.h"

namespace qv {
namespace {

using namespace std::string_literals;

// The shipped files are looked for relative to the working directory, so these tests expect to run
// from the folder holding the shipped catalogue and the device folder.
std::string ProgramFolder() { return std::filesystem::current_path().string() + "/"; }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DeviceDescription, EveryShippedModelHasACompleteFile) {
  // An empty version label is passed because only the models are used here.
  const Catalogue catalogue = ReadCatalogue(CataloguePath(ProgramFolder()), ProgramFolder(), "");
  ASSERT_TRUE(catalogue.loaded);
  ASSERT_EQ(catalogue.models.size(), 5u);
  for (const ModelEntry& model : catalogue.models) {
    SCOPED_TRACE(model.model_file);
    const DeviceDescription d = ReadDeviceDescription(DescriptionPath(ProgramFolder(), model.model_file));
    ASSERT_TRUE(d.loaded);
    EXPECT_TRUE(d.has_image && !d.picture.empty());
    EXPECT_TRUE(d.has_menu && d.has_custom);
    EXPECT_FALSE(d.firmware_url.empty());
    ASSERT_EQ(d.buttons.size(), 7u);
    for (std::size_t i = 0; i < d.buttons.size(); ++i) {
      // Keys are numbered in file order from zero, and each rect's left edge lies left of its
      // right edge.
      EXPECT_EQ(d.buttons[i].key_code, static_cast<std::int32_t>(i));
      EXPECT_GT(d.buttons[i].name_text, 0);
      EXPECT_LT(d.buttons[i].x1, d.buttons[i].x2);
      EXPECT_GT(d.buttons[i].y, 0);
    }
    EXPECT_TRUE(d.factory.has_dpi_info);
    // dpi_count is kept as text and converted here; a count outside 1 to 6 fails.
    const int count = std::atoi(d.factory.dpi_count.c_str());
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 6);
    for (const auto& stage : d.factory.stages) {
      ASSERT_TRUE(stage.has_value());
      EXPECT_GT(std::atoi(stage->value.c_str()), 0);
      // Seven characters, the length of a hash followed by six hex digits.
      EXPECT_EQ(stage->colour_text.size(), 7u);
    }
    // Both come after each other in the files in the "wrong" order for a forward search.
    EXPECT_TRUE(d.factory.report_rate && d.factory.sleep_light && d.factory.move_wakeup &&
                d.factory.move_closelight && d.factory.lod && d.factory.button_respondtime);
  }
}

TEST(DeviceDescription, StrixProValues) {
  const DeviceDescription d = ReadDeviceDescription(DescriptionPath(ProgramFolder(), "strix_pro"));
  ASSERT_TRUE(d.loaded);
  EXPECT_EQ(d.picture, "strix_pro_top.png");
  EXPECT_TRUE(d.light);
  EXPECT_TRUE(d.show_dpitips && d.show_savetips && d.show_lod && d.show_sensor && d.show_respondtime);
  EXPECT_EQ(d.firmware_url, "https://update.quorvex.example/firmware/strix_pro");
  const DescribedButton& b = d.buttons[3];
  // The name is kept both as its attribute text and as the number read from it.
  EXPECT_EQ(b.name_attribute, "703");
  EXPECT_EQ(b.name_text, 703);
  EXPECT_EQ(b.direction, 0);
  EXPECT_EQ(b.x1, 40);
  EXPECT_EQ(b.x2, 120);
  EXPECT_EQ(b.y, 330);
  EXPECT_EQ(b.function_attribute, "110");
  EXPECT_TRUE(b.dashed);
  EXPECT_EQ(b.function_type, 1);
  EXPECT_EQ(b.function_value, 6);
  EXPECT_EQ(d.factory.default_dpi, "1");
  EXPECT_EQ(d.factory.stages[0]->colour, 255);
  EXPECT_EQ(d.factory.stages[2]->colour, 16711680);
  EXPECT_EQ(*d.factory.lod, "1");
  EXPECT_EQ(*d.factory.button_respondtime, "4");
  EXPECT_EQ(d.light_modes, (std::array<bool, 6>{true, true, true, true, true, true}));
}

TEST(DeviceDescription, ColourText) {
  struct Case {
    const char* text;
    std::int32_t colour;
  };
  // Hex pairs are read left to right into bytes from the low one up: #ff8000 gives ff, 80, 00, so
  // 0x0080FF. A last lone digit is a byte of its own, so #FFF gives 0xFF then 0x0F, that is
  // 0x0FFF. One digit, seven digits, a bad digit, a space or a sign all give 0.
  const Case cases[] = {
      {"#FF0000", 255},        {"#0000FF", 16711680},     {"#00FF00", 65280},
      {"#ff8000", 0x0080FF},   {"#FF00", 255},            {"#12", 0x12},
      {"#FFF", 0x0FFF},        {"#FF00F", 0x0F00FF},      {"#", 0},
      {"", 0},                 {"#F", 0},                 {"#1234567", 0},
      {"#GG0000", 0},          {"#FF 000", 0},            {"#-10000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourFromText(c.text), c.colour) << c.text;
}

TEST(DeviceDescription, RectText) {
  struct Case {
    const char* text;
    std::int32_t x1, x2, y;
  };
  // Up to three numbers split at #: missing ones are 0, a part that is not a number is 0, and a
  // fourth part is ignored.
  const Case cases[] = {
      {"40#120#85", 40, 120, 85}, {"40#120", 40, 120, 0}, {"40", 40, 0, 0},
      {"", 0, 0, 0},              {"a#b#c", 0, 0, 0},     {"1#2#3#4", 1, 2, 3},
  };
  for (const Case& c : cases) {
    // Started at -1 so a field SplitRect leaves unwritten fails the check instead of passing as 0.
    std::int32_t x1 = -1, x2 = -1, y = -1;
    SplitRect(c.text, x1, x2, y);
    EXPECT_EQ(x1, c.x1) << c.text;
    EXPECT_EQ(x2, c.x2) << c.text;
    EXPECT_EQ(y, c.y) << c.text;
  }
}

TEST(DeviceDescription, ChildrenAreFoundInAnyOrder) {
  // light_info first, button_respondtime before lod, dpi stages shuffled, custom before menu.
  const DeviceDescription d = ParseDeviceDescription(R"(<mouse>
    <custom show_dpitips="1" show_lod="1"/>
    <menu light="1"/>
    <mouse_info>
      <light_info><light_6 enable="1"/><light_2 enable="1"/></light_info>
      <button_respondtime value="6"/>
      <lod value="2"/>
      <dpi_info default_dpi="0" dpi_count="2"><dpi_2 value="800" color="#00FF00"/><dpi_1 value="400" color="#FF0000"/></dpi_info>
    </mouse_info>
  </mouse>)");
  ASSERT_TRUE(d.loaded);
  EXPECT_TRUE(d.light);
  EXPECT_TRUE(d.show_dpitips && d.show_lod);
  EXPECT_FALSE(d.show_savetips);
  EXPECT_EQ(*d.factory.button_respondtime, "6");
  EXPECT_EQ(*d.factory.lod, "2");
  ASSERT_TRUE(d.factory.stages[0] && d.factory.stages[1]);
  EXPECT_EQ(d.factory.stages[0]->value, "400");
  EXPECT_EQ(d.factory.stages[1]->value, "800");
  EXPECT_FALSE(d.factory.stages[2]);
  // With light_6 and light_2 enabled, modes 0 and 2 are offered and 1 is not; 6 and -1, outside
  // the six slots, are not offered either.
  EXPECT_TRUE(LightModeOffered(d.light_modes, 0));
  EXPECT_TRUE(LightModeOffered(d.light_modes, 2));
  EXPECT_FALSE(LightModeOffered(d.light_modes, 1));
  EXPECT_FALSE(LightModeOffered(d.light_modes, 6));
  EXPECT_FALSE(LightModeOffered(d.light_modes, -1));
}

TEST(DeviceDescription, MissingElementsAndAttributes) {
  const DeviceDescription d = ParseDeviceDescription(
      R"(<mouse><mouse_key><key/><key name="x" rect="9"/></mouse_key><mouse_info><lod/></mouse_info></mouse>)");
  ASSERT_TRUE(d.loaded);
  EXPECT_FALSE(d.has_image || d.has_menu || d.has_custom || d.has_firmware || d.has_light_info);
  EXPECT_EQ(d.light_modes, (std::array<bool, 6>{}));
  ASSERT_EQ(d.buttons.size(), 2u);
  EXPECT_EQ(d.buttons[0].name_text, 0);
  EXPECT_EQ(d.buttons[0].key_code, 0);
  EXPECT_FALSE(d.buttons[0].dashed);
  EXPECT_EQ(d.buttons[1].name_attribute, "x");
  EXPECT_EQ(d.buttons[1].x1, 9);
  EXPECT_FALSE(d.factory.has_dpi_info);
  // report_rate is absent and holds no value, while lod below is present and holds empty text; the
  // optional tells presence apart from value.
  EXPECT_FALSE(d.factory.report_rate);
  ASSERT_TRUE(d.factory.lod);  // present without its attribute: written as empty text
  EXPECT_EQ(*d.factory.lod, "");
}

TEST(DeviceDescription, BrokenFilesGiveAnEmptyDescription) {
  const std::string shipped = ReadAll(DescriptionPath(ProgramFolder(), "vireo"));
  ASSERT_FALSE(shipped.empty());
  // The cut texts come from a shipped file, so each is well-formed up to its cut. The ""s suffix
  // on the binary text keeps the bytes after its leading NUL; a plain literal would stop at the
  // NUL and repeat the empty case.
  const std::string texts[] = {
      "",
      shipped.substr(0, shipped.size() / 2),             // cut in the middle of the key list
      shipped.substr(0, shipped.find("</mouse_info>")),  // cut before the closing tags
      "<config><mouse_key><key name=\"1\"/></mouse_key></config>",  // another root
      "\x00\x01\xff\xfe garbage <<<"s,                              // binary, from a NUL on
      "<mouse><image_file mouse_img=\"a.png\"></mouse>",            // unclosed child
  };
  for (const std::string& text : texts) {
    const DeviceDescription d = ParseDeviceDescription(text);
    // The size is printed instead of the text because one text is binary.
    EXPECT_FALSE(d.loaded) << text.size();
    EXPECT_TRUE(d.buttons.empty());
    EXPECT_TRUE(d.picture.empty() && d.firmware_url.empty());
    EXPECT_FALSE(d.light || d.show_dpitips || d.factory.has_dpi_info);
  }
  EXPECT_FALSE(ReadDeviceDescription("/nonexistent/device/none.xml").loaded);
  // An empty path fails the same way as a missing file.
  EXPECT_FALSE(ReadDeviceDescription("").loaded);
}

TEST(DeviceDescription, PathStaysInTheDeviceFolder) {
  EXPECT_EQ(DescriptionPath("/opt/q/", "lance"), "/opt/q/device/lance.xml");
  EXPECT_EQ(DescriptionPath("/opt/q", "lance"), "/opt/q/device/lance.xml");
  // Names that are empty, are dot or dot-dot, climb out with ../ or hold a slash give an empty
  // path instead of one outside device/.
  for (const char* bad : {"", ".", "..", "../x", "a/b"}) EXPECT_EQ(DescriptionPath("/opt/q/", bad), "") << bad;
}

}  // namespace
}  // namespace qv
