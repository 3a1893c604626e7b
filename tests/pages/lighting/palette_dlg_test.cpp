// The colour palette dialog run modally over an owner window, the user played by a script.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "pages/lighting/colour_fields.h"
#include "pages/lighting/palette_dlg.h"
#include "platform/app_context.h"
#include "platform/folders.h"
#include "support/ui_test_support.h"

namespace qv::test {
namespace {

using Dlg = MousePaletteDlg;

// The fixture pairs a real owner window with a TestHost that answers the modal run. SetUp resets
// the shared AppContext and sets English, so every test starts from the same texts.
class PaletteDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The OK button's text comes from the shipped English language file.
    AppContext& context = AppContext::Get();
    // AppContext is process-wide, so it is reset first to keep folders or a language set by an
    // earlier test from leaking in.
    context.Reset();
    context.SetProgramFolder(ProgramFolder());
    context.SetCurrentLanguage(1033);
    // The owner is 1300 × 788 at (100, 50); the centring check below depends on these numbers.
    owner_.Create(nullptr, "Main", 0, 0, {100, 50, 1400, 838});
  }

  // Runs the dialog with `script` as the user; the script ends it (OK, close, ...).
  std::optional<std::uint32_t> Run(std::uint32_t preset, std::function<void(Dlg&)> script) {
    // The script is registered before PickColour starts the modal loop, and it runs inside that
    // loop. The script must end the dialog itself.
    host_.AnswerModal(
        Dlg::kTitle, [&](DUI::MWindow& w) { script(static_cast<Dlg&>(w)); }, DUI::kIdNone);
    // PickColour gives the shown colour for OK and an empty optional for a close, as the cases
    // below show.
    return PickColour(owner_, preset);
  }

  static std::string Field(Dlg& d, int id) { return d.GetControlAs<DUI::MEdit>(id)->GetEditText(); }
  static std::uint32_t Preview(Dlg& d) {
    return d.GetControlAs<DUI::CArea>(Dlg::kPreviewId)->GetFillColor();
  }
  static std::uint32_t Palette(Dlg& d) {
    return d.GetControlAs<DUI::MPalette>(Dlg::kPaletteId)->GetSelectColor();
  }

  TestHost host_;
  RecordingDialog owner_;
};

TEST_F(PaletteDlgTest, OpensCentredOnItsOwnerShowingThePresetColour) {
  const auto result = Run(255, [](Dlg& d) {
    EXPECT_EQ(d.GetTitle(), "PaletteDlg");
    // 330 x 320 in the middle of the 1300 x 788 owner.
    EXPECT_EQ(d.GetWindowRect(), (DUI::Rect{585, 284, 915, 604}));
    EXPECT_TRUE(d.IsVisible());
    EXPECT_EQ(Field(d, Dlg::kRedId), "255");
    EXPECT_EQ(Field(d, Dlg::kGreenId), "0");
    EXPECT_EQ(Field(d, Dlg::kBlueId), "0");
    EXPECT_EQ(Preview(d), 255u);
    // Preset 255 is red 255 alone, since red sits in the low byte.
    EXPECT_EQ(Palette(d), 255u);
    // The layout of the 330 x 320 client area.
    EXPECT_EQ(d.GetControl(Dlg::kCloseId)->GetRect(), (DUI::Rect{280, 15, 310, 45}));
    EXPECT_EQ(d.GetControl(Dlg::kPaletteId)->GetRect(), (DUI::Rect{30, 60, 200, 220}));
    EXPECT_EQ(d.GetControl(Dlg::kBlueId)->GetRect(), (DUI::Rect{240, 180, 300, 205}));
    EXPECT_EQ(d.GetControl(Dlg::kPresetFirst + 7)->GetRect(), (DUI::Rect{275, 230, 301, 256}));
    EXPECT_EQ(d.GetControl(Dlg::kOkId)->GetRect(), (DUI::Rect{210, 270, 310, 300}));
    EXPECT_EQ(d.GetControlAs<DUI::MButton>(Dlg::kOkId)->GetTitle(), "OK");
    EXPECT_TRUE(d.Click(Dlg::kOkId));
  });
  EXPECT_EQ(result, 255u);
  // Exactly one modal run took place, so the script ran once.
  EXPECT_EQ(host_.modal_runs().size(), 1u);
}

// What the user does, and the colour the caller gets back: OK gives the colour shown, the close
// button or Escape gives nothing, whatever was chosen before.
struct PickCase {
  const char* name;
  std::uint32_t preset;
  std::function<void(Dlg&)> act;
  std::optional<std::uint32_t> result;
};

TEST_F(PaletteDlgTest, EachWayOfChoosingEndsWithItsColourOrNone) {
  const PickCase cases[] = {
      {"second preset", 255,
       [](Dlg& d) {
         EXPECT_TRUE(d.Click(Dlg::kPresetFirst + 1));
         EXPECT_EQ(Field(d, Dlg::kBlueId), "255");
         EXPECT_EQ(Field(d, Dlg::kRedId), "0");
         // The second preset, 16711680, is 0xFF0000: blue 255 with red and green 0.
         EXPECT_EQ(Palette(d), 16711680u);
         EXPECT_EQ(Preview(d), 16711680u);
         d.Click(Dlg::kOkId);
       },
       16711680u},
      {"green 300 is cut to 255", 255,
       [](Dlg& d) {
         EXPECT_TRUE(d.TypeText(Dlg::kGreenId, "300"));
         // Green typed as 300 is pinned to 255. Together with the preset's red 255, the colour is
         // 0x00FFFF = 65535.
         EXPECT_EQ(Field(d, Dlg::kGreenId), "255");
         EXPECT_EQ(Palette(d), 65535u);
         EXPECT_EQ(Preview(d), 65535u);
         d.Click(Dlg::kOkId);
       },
       65535u},
      {"black typed in is a colour", 255,
       [](Dlg& d) {
         EXPECT_TRUE(d.TypeText(Dlg::kRedId, "0"));
         EXPECT_EQ(Preview(d), 0u);
         d.Click(Dlg::kOkId);
       },
       0u},
      {"black preset confirmed", 0, [](Dlg& d) { d.Click(Dlg::kOkId); }, 0u},
      {"palette dragged then released", 255,
       [](Dlg& d) {
         // Read with red in the low byte, 0x804020 gives red 0x20 = 32, green 0x40 = 64 and blue
         // 0x80 = 128.
         EXPECT_TRUE(d.PickColor(Dlg::kPaletteId, 0x804020, false));
         EXPECT_EQ(Field(d, Dlg::kRedId), "32");
         EXPECT_EQ(Field(d, Dlg::kGreenId), "64");
         EXPECT_EQ(Field(d, Dlg::kBlueId), "128");
         EXPECT_EQ(Preview(d), 0x804020u);
         d.Click(Dlg::kOkId);
       },
       0x804020u},
      {"close button after a choice", 255,
       [](Dlg& d) {
         d.Click(Dlg::kPresetFirst + 2);
         // The close button gives nothing even after a preset was chosen.
         EXPECT_TRUE(d.Click(Dlg::kCloseId));
       },
       std::nullopt},
      {"close button with black shown", 0, [](Dlg& d) { d.Click(Dlg::kCloseId); }, std::nullopt},
      {"Escape", 255, [](Dlg& d) { d.OnUserCloseWindow(); }, std::nullopt},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens its own modal dialog with its own preset.
    EXPECT_EQ(Run(c.preset, c.act), c.result);
  }
  EXPECT_TRUE(host_.failures().empty());
}

TEST(ColourFieldsTest, AFieldStandsForANumberFrom0To255AndIsRewrittenWhenItIsNotOne) {
  struct Case {
    const char* text;
    int value;
    bool canonical;
  };
  const Case cases[] = {
      {"0", 0, true},      {"128", 128, true},          {"255", 255, true}, {"256", 255, false},
      {"300", 255, false}, {"99999999999", 255, false}, {"-5", 0, false},   {"", 0, true},
      {"007", 7, false},   {"12ab", 12, false},
  };
  for (const Case& c : cases) {
    // canonical starts as the opposite of the expected flag, so the check proves that ChannelValue
    // wrote it.
    bool canonical = !c.canonical;
    EXPECT_EQ(ChannelValue(c.text, &canonical), c.value) << c.text;
    EXPECT_EQ(canonical, c.canonical) << c.text;
  }
  // Red goes in the lowest byte: ColourOf(1, 2, 3) == 0x030201.
  EXPECT_EQ(ColourOf(1, 2, 3), 0x030201u);
}

}  // namespace
}  // namespace qv::test
