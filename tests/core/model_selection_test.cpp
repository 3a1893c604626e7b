// Model switch and factory values on temporary data folders: the database file of each model,
// the model state taken from its description file, and what the factory values store.

#include "core/model_selection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/catalogue.h"
#include "core/dpi_scale.h"
#include "device/device_manager.h"
#include "platform/app_context.h"
#include "sim/sim_model.h"
#include "store/config_keys.h"
#include "store/config_store.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory under the system temp folder for one test and deletes it, with its
// contents, when destroyed. Copying is deleted, so two owners can never remove the same tree.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qvcore.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why it is given the writable buffer of
    // pattern. On failure path_ stays empty, and the fixture's SetUp asserts against that. The
    // trailing slash lets callers append names directly.
    if (char* made = ::mkdtemp(pattern.data())) path_ = std::string(made) + "/";
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Creates any missing parent folders first, then replaces the file's whole content. Binary mode
// keeps the text byte for byte.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The shipped data is looked up in the working directory, so the tests must run where the
// catalogue and the device/ folder lie.
std::string ShippedFolder() { return fs::current_path().string() + "/"; }

// Records what the pages were told.
struct RecordingSink : SessionEvents {
  std::vector<ModelState> models;
  // Each notification is copied, so a test can count how many model switches reached the pages and
  // inspect each one.
  void ModelChanged(const ModelState& model) override { models.push_back(model); }
};

// A program folder (shipped data unless a test writes its own device files), a data folder
// with db/, a settings folder, and one store, state and device manager.
class ModelSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means TempDir could not create its folder. Going on would make every folder
    // below relative to the working directory.
    ASSERT_FALSE(data_.path().empty());
    program_folder_ = ShippedFolder();
    app_.SetProgramFolder(program_folder_);
    app_.SetDataFolder(data_.path() + "data/");
    app_.SetSettingsFolder(data_.path() + "config/");
    ASSERT_TRUE(PrepareDataFolder(app_.data_folder()));
    // The catalogue always comes from the shipped folder, even after UseOwnDeviceFiles moves the
    // program folder, so the model list stays the shipped one.
    catalogue_ = ReadCatalogue(CataloguePath(ShippedFolder()), ShippedFolder(), "");
    ASSERT_TRUE(catalogue_.loaded);
  }
  // Runs before the members are destroyed, so the database is closed before TempDir deletes the
  // folder holding it.
  void TearDown() override { store_.Close(); }

  // Uses a program folder of the test's own: the shipped catalogue's models with these files.
  void UseOwnDeviceFiles() {
    // Only the description files move. ReadCatalogue already ran in SetUp, so a model without a
    // file written here has no description at all.
    program_folder_ = data_.path() + "program/";
    fs::create_directories(program_folder_ + "device");
    app_.SetProgramFolder(program_folder_);
  }
  void WriteDeviceFile(const std::string& model, const std::string& text) {
    WriteFile(program_folder_ + "device/" + model + ".xml", text);
  }
  void CopyShippedDeviceFile(const std::string& model) {
    fs::copy_file(ShippedFolder() + "device/" + model + ".xml", program_folder_ + "device/" + model + ".xml",
                  fs::copy_options::overwrite_existing);
  }

  // Adds a profile to whichever database is open and makes it current, so Value and SetConfigValue
  // act on it. It needs a SelectModel first.
  std::int32_t NewProfile() {
    ProfileRecord record;
    record.name = "P";
    const std::int32_t id = store_.AddProfile(record);
    state_.set_current_profile(id);
    return id;
  }
  // Reads from the current profile. v starts empty, so a key that GetConfigValue does not fill
  // reads as an empty string.
  std::string Value(std::string_view key) {
    std::string v;
    store_.GetConfigValue(state_.current_profile(), key, v);
    return v;
  }

  // Declared first, so it is constructed before, and destroyed after, everything that writes into
  // its folder.
  TempDir data_;
  std::string program_folder_;
  AppContext app_;
  Catalogue catalogue_;
  ConfigStore store_;
  DeviceManager devices_;
  DeviceMainDef state_;
  RecordingSink sink_;
  // Declared last because it takes references to the members above, which declaration order
  // guarantees are already constructed.
  DeviceContext context_{state_, devices_, store_, app_, sink_, &catalogue_, {}};
};

// Type 120 maps to strix_pro and 125 to shade. Each switch must open that model's own database
// file, publish the parsed description to the state, and notify the sink once.
TEST_F(ModelSelectionTest, SwitchingModelsOpensEachDatabaseAndLoadsItsDescription) {
  const ModelSelection strix = SelectModel(context_, 120);
  EXPECT_TRUE(strix.model_found && strix.database_open && strix.description_loaded);
  EXPECT_TRUE(fs::exists(app_.database_folder() + "strix_pro_data1.db"));
  EXPECT_EQ(state_.current_device_type(), 120);
  ModelState m = state_.model();
  EXPECT_EQ(m.name, "Quorvex Strix Pro");
  EXPECT_EQ(m.model_file, "strix_pro");
  EXPECT_EQ(m.picture, "device/strix_pro_top.png");
  EXPECT_EQ(m.firmware_url, "https://update.quorvex.example/firmware/strix_pro");
  EXPECT_TRUE(m.light && m.show_lod);
  ASSERT_EQ(m.buttons.size(), 7u);
  ASSERT_EQ(m.button_definitions.size(), 7u);
  // The sixth button definition pins how each attribute of a key entry lands in its field,
  // including the two description strings, which are kept as text.
  const ButtonDefinition& b = m.button_definitions[5];
  EXPECT_EQ(b.key_code, 5);
  EXPECT_EQ(b.layout_value, 5);
  EXPECT_EQ(b.layout_desc, "705");
  EXPECT_EQ(b.macro_type, 5);
  EXPECT_EQ(b.macro_value, 3);
  EXPECT_EQ(b.macro_desc, "142");
  EXPECT_EQ(b.profile, 0);
  EXPECT_TRUE(m.LightModeOffered(0));
  ASSERT_EQ(sink_.models.size(), 1u);
  EXPECT_EQ(sink_.models[0].model_file, "strix_pro");

  const ModelSelection shade = SelectModel(context_, 125);
  EXPECT_TRUE(shade);
  EXPECT_TRUE(fs::exists(app_.database_folder() + "shade_data1.db"));
  // The store follows the switch: its open file is now the new model's, not the previous one.
  EXPECT_EQ(store_.database_path(), app_.database_folder() + "shade_data1.db");
  EXPECT_EQ(state_.current_device_type(), 125);
  m = state_.model();
  EXPECT_EQ(m.model_file, "shade");
  EXPECT_NE(m.firmware_url.find("shade"), std::string::npos);
  EXPECT_EQ(m.buttons.size(), 7u);
  EXPECT_EQ(sink_.models.size(), 2u);
  // Both files stay, each with the model's own profiles.
  EXPECT_TRUE(fs::exists(app_.database_folder() + "strix_pro_data1.db"));
}

TEST_F(ModelSelectionTest, WithoutArgumentUsesTheRememberedDeviceType) {
  // Stored as the remembered type, so the argument-less SelectModel must read this setting and
  // select 111, which is lance.
  ASSERT_TRUE(app_.WriteSetting("DeviceType", 111));
  EXPECT_TRUE(SelectModel(context_));
  EXPECT_EQ(state_.model().model_file, "lance");
  EXPECT_TRUE(fs::exists(app_.database_folder() + "lance_data1.db"));
}

TEST_F(ModelSelectionTest, UnknownModelClosesTheDatabaseAndEmptiesTheState) {
  ASSERT_TRUE(SelectModel(context_, 120));
  const ModelSelection none = SelectModel(context_, 101);
  EXPECT_FALSE(none.model_found || none.database_open || none.description_loaded);
  EXPECT_FALSE(store_.IsOpen());
  // The requested type is still recorded even though no model matched; only the model description
  // is cleared.
  EXPECT_EQ(state_.current_device_type(), 101);
  const ModelState m = state_.model();
  EXPECT_TRUE(m.buttons.empty() && m.button_definitions.empty());
  EXPECT_TRUE(m.firmware_url.empty() && m.picture.empty());
  EXPECT_FALSE(m.light || m.LightModeOffered(0));
}

TEST_F(ModelSelectionTest, UnreadableDescriptionLeavesNothingOfThePreviousModel) {
  UseOwnDeviceFiles();
  CopyShippedDeviceFile("strix_pro");
  WriteDeviceFile("lance", "<mouse><mouse_key><key name=\"1\"");  // cut short
  ASSERT_TRUE(SelectModel(context_, 120));

  // The database opens because the catalogue knows lance. Only the description fails, and that
  // alone makes the selection as a whole convert to false.
  const ModelSelection lance = SelectModel(context_, 111);
  EXPECT_TRUE(lance.database_open);
  EXPECT_FALSE(lance.description_loaded);
  EXPECT_FALSE(lance);
  EXPECT_TRUE(fs::exists(app_.database_folder() + "lance_data1.db"));
  ModelState m = state_.model();
  EXPECT_EQ(m.model_file, "lance");
  // The model file name comes from the catalogue, but nothing from strix_pro's description may
  // survive into lance's state.
  EXPECT_TRUE(m.buttons.empty() && m.firmware_url.empty() && m.picture.empty());

  // A missing file is the same.
  ASSERT_TRUE(SelectModel(context_, 120));
  // vireo (type 122) has no file in this program folder, so reading its description fails just
  // like the damaged one.
  EXPECT_FALSE(SelectModel(context_, 122).description_loaded);
  m = state_.model();
  EXPECT_EQ(m.model_file, "vireo");
  EXPECT_TRUE(m.buttons.empty() && m.firmware_url.empty());
}

// strix_pro's file sets the menu and custom flags, but lance's file has neither element. The flags
// read after switching to lance are therefore still strix_pro's, while the light modes, which come
// from light_info, are reset.
TEST_F(ModelSelectionTest, MissingMenuAndCustomKeepTheirFlags) {
  UseOwnDeviceFiles();
  WriteDeviceFile("strix_pro", R"(<mouse><menu light="0"/>
    <custom show_dpitips="0" show_savetips="1" show_lod="1" show_sensor="0" show_respondtime="1"/>
    <mouse_info><light_info><light_1 enable="1"/></light_info></mouse_info></mouse>)");
  WriteDeviceFile("lance", R"(<mouse><image_file mouse_img="l.png"/></mouse>)");
  ASSERT_TRUE(SelectModel(context_, 120));
  // light_1 with enable=1 in strix_pro's file is what makes mode 1 offered.
  EXPECT_TRUE(state_.model().LightModeOffered(1));

  ASSERT_TRUE(SelectModel(context_, 111));
  const ModelState m = state_.model();
  // The image name is stored relative to the program folder, with the device/ prefix added.
  EXPECT_EQ(m.picture, "device/l.png");
  EXPECT_FALSE(m.light);
  EXPECT_FALSE(m.show_dpitips);
  EXPECT_TRUE(m.show_savetips && m.show_lod && m.show_respondtime);
  EXPECT_FALSE(m.show_sensor);
  // No light_info: no light mode is offered.
  for (int mode = 0; mode <= 5; ++mode) EXPECT_FALSE(m.LightModeOffered(mode)) << mode;
}

TEST_F(ModelSelectionTest, FactoryValuesOfTheShippedFile) {
  ASSERT_TRUE(SelectModel(context_, 120));
  NewProfile();
  // A value set beforehand proves the factory step overwrites it: the shipped file gives 60.
  ASSERT_TRUE(store_.SetConfigValue(state_.current_profile(), "sleep_light", "7"));
  // false applies every factory value, not only the DPI stages.
  ASSERT_TRUE(ApplyFactoryValues(context_, context_.profile(), false));
  EXPECT_EQ(Value("dpi_index"), "1");
  EXPECT_EQ(Value("dpi_count"), "6");
  EXPECT_EQ(Value("dpi_flag"), "6");
  const char* values[] = {"400", "800", "1600", "3200", "6400", "12800"};
  const char* colours[] = {"255", "65280", "16711680", "65535", "16711935", "16776960"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Value(DpiValueKey(i)), values[i]) << i;
    EXPECT_EQ(Value(DpiRgbKey(i)), colours[i]) << i;
  }
  EXPECT_EQ(Value("dpi_group6_value"), "26000");  // not in the file: untouched
  EXPECT_EQ(Value("report_rate"), "1");
  EXPECT_EQ(Value("report_rate_wireless"), "1");
  EXPECT_EQ(Value("sleep_light"), "60");
  EXPECT_EQ(Value("move_wakeup"), "1");
  EXPECT_EQ(Value("move_closelight"), "0");
  EXPECT_EQ(Value("liftoff_height"), "1");
  EXPECT_EQ(Value("button_respondtime"), "4");
  EXPECT_EQ(state_.rate_capability(), 4);  // a rate code is not a step: left alone
}

// With dpi_only true only the DPI block is written. Report rate, sleep light and lift-off keep the
// profile's previous values (2, 1, 1) until the full call below writes the file's 8, 30 and 2.
TEST_F(ModelSelectionTest, DpiOnlyLeavesTheOtherValues) {
  UseOwnDeviceFiles();
  WriteDeviceFile("strix_pro", R"(<mouse><mouse_info>
    <dpi_info default_dpi="2" dpi_count="4">
      <dpi_1 value="100" color="#FF00"/><dpi_2 value="" color="#0000FF"/>
      <dpi_3 value="300" color="#FFF"/><dpi_4 value="400" color="blue"/>
    </dpi_info>
    <report_rate default_value="8"/><sleep_light value="30"/><lod value="2"/>
  </mouse_info></mouse>)");
  ASSERT_TRUE(SelectModel(context_, 120));
  NewProfile();
  ASSERT_TRUE(ApplyFactoryValues(context_, context_.profile(), true));
  // default_dpi is stored as dpi_index as written.
  EXPECT_EQ(Value("dpi_index"), "2");
  EXPECT_EQ(Value("dpi_count"), "4");
  EXPECT_EQ(Value("dpi_group0_value"), "100");
  EXPECT_EQ(Value("dpi_group0_rgb"), "255");
  EXPECT_EQ(Value("dpi_group1_value"), "");  // empty attribute: stored empty
  EXPECT_EQ(Value("dpi_group1_rgb"), "16711680");
  // Colour strings are converted, not copied. The six-digit, four-digit and three-digit hex forms
  // each give the number pinned here, and blue, which is not hex, gives 0.
  EXPECT_EQ(Value("dpi_group2_rgb"), "4095");
  EXPECT_EQ(Value("dpi_group3_rgb"), "0");
  EXPECT_EQ(Value("dpi_group4_value"), "6400");  // stages 5 and 6 keep their values
  EXPECT_EQ(Value("dpi_group5_value"), "26000");
  EXPECT_EQ(Value("dpi_group4_rgb"), "16711935");
  EXPECT_EQ(Value("report_rate"), "2");
  EXPECT_EQ(Value("sleep_light"), "1");
  EXPECT_EQ(Value("liftoff_height"), "1");

  ASSERT_TRUE(ApplyFactoryValues(context_, context_.profile(), false));
  EXPECT_EQ(Value("report_rate"), "8");
  EXPECT_EQ(Value("sleep_light"), "30");
  EXPECT_EQ(Value("liftoff_height"), "2");
  EXPECT_EQ(Value("move_wakeup"), "1");  // element missing: unchanged
  EXPECT_EQ(state_.rate_capability(), 4);  // neither the rate code nor the lift-off value
}

TEST_F(ModelSelectionTest, FactoryValuesNeedAReadableModel) {
  EXPECT_FALSE(ApplyFactoryValues(context_, context_.profile(), false));  // nothing selected yet
  UseOwnDeviceFiles();
  WriteDeviceFile("strix_pro", "<mouse><mouse_info><dpi_info dpi_count=\"2\"/></mouse_info></mouse>");
  ASSERT_TRUE(SelectModel(context_, 120));
  NewProfile();
  // The file is rewritten after the switch. The failure below shows that ApplyFactoryValues reads
  // the description again rather than reusing what SelectModel parsed.
  WriteDeviceFile("strix_pro", "<mouse><mouse_info>");  // damaged after the switch
  EXPECT_FALSE(ApplyFactoryValues(context_, context_.profile(), false));
  // dpi_count is still the profile's 6, not the 2 of the file at switch time: a failed read writes
  // nothing.
  EXPECT_EQ(Value("dpi_count"), "6");
}

// The factory DPI of every shipped model is a value its sensor holds exactly, with the sensor
// the virtual mouse reports for it.
TEST_F(ModelSelectionTest, ShippedFactoryDpiSuitsTheModelsSensor) {
  // The virtual mice and the catalogue must list the same number of models, so every shipped model
  // is checked against a sensor.
  const std::vector<sim::ModelDescription> mice = sim::DefaultModels();
  ASSERT_EQ(mice.size(), catalogue_.models.size());
  for (const sim::ModelDescription& mouse : mice) {
    SCOPED_TRACE(mouse.name);
    const ModelEntry* entry = catalogue_.FindModel(mouse.device_type);
    ASSERT_NE(entry, nullptr);
    const DeviceDescription d = ReadDeviceDescription(DescriptionPath(ShippedFolder(), entry->model_file));
    ASSERT_TRUE(d.loaded);
    const DpiScale scale = DpiScale::For(mouse.facts.sensor_code, mouse.device_type);
    for (const auto& stage : d.factory.stages) {
      ASSERT_TRUE(stage);
      // std::stoi throws on a value that is not a number, which also fails the test.
      const int v = std::stoi(stage->value);
      // Each stage must be a fixed point of rounding and of both round trips, through the device
      // code and through the slider position, so no step shifts the factory value.
      EXPECT_EQ(scale.RoundTyped(v), v);
      EXPECT_EQ(scale.ValueOfDeviceCode(scale.DeviceCode(v)), v);
      EXPECT_EQ(scale.ValueOfSliderPosition(scale.SliderPosition(v)), v);
    }
  }
}

}  // namespace
}  // namespace qv
