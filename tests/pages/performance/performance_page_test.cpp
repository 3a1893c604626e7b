// The performance page in the headless main window on the virtual mouse: what each control
// stores, the report that reaches the mouse for it, and the page's own rules (typed DPI
// values, stage count and current stage, the DPI popup, report-rate list, response time).
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/main_window_fixture.h"
#include "core/dpi_scale.h"
#include "pages/performance/performance_page.h"
#include "protocol/commands.h"
#include "sim/mouse_memory.h"

namespace qv::test {
namespace {

using namespace perf_ctl;
// Tab index that Open hands to SelectTab to bring the performance page forward before each test
// acts.
constexpr int kPerformanceTab = 2;

// The bytes a request puts on the wire.
std::vector<std::uint8_t> Wire(const protocol::Request& request) {
  // Copied into a vector so that both overloads give the same type, which EXPECT_EQ can compare
  // and print byte by byte.
  const auto sent = request.Sent();
  return {sent.begin(), sent.end()};
}
// Only the first `length` bytes of a captured frame are kept. ExpectLastSent passes the expected
// request's length, so whatever the frame holds past it takes no part in the comparison.
std::vector<std::uint8_t> Wire(const protocol::Frame& frame, std::size_t length) {
  return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length)};
}

// Builds a PerformancePage whose colour picker, settings-program lookup and program starter are
// test lambdas. A test sets picked_ or settings_command_ before it acts and reads presets_ and
// started_ afterwards.
class PerformancePageTest : public MainWindowTest {
 protected:
  // The page is made here, before any window exists, so that Open can hand it to the window as its
  // only page.
  void SetUp() override {
    MainWindowTest::SetUp();
    PerformancePageOptions options;
    // Records the colour the picker was offered and answers with picked_ as it stands at the call.
    // An empty optional is the answer the colour test uses for a cancel.
    options.pick_colour = [this](DUI::MWindow&, std::uint32_t preset) {
      presets_.push_back(preset);
      return picked_;
    };
    // Reads settings_command_ at call time, so a test that clears it before Open gets a page with
    // no program to start.
    options.find_mouse_settings = [this] { return settings_command_; };
    // Records the command line and reports success without running anything.
    options.start_program = [this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      return true;
    };
    page_ = std::make_unique<PerformancePage>(std::move(options));
  }
  // The window was given page_.get() in Open, so the page is released only after the base
  // fixture's teardown.
  void TearDown() override {
    MainWindowTest::TearDown();
    page_.reset();
  }

 public:
  // These helpers are public because the case lambdas reach them through a PerformancePageTest
  // reference. C++ would not let the TEST_F subclass use protected members through such a
  // reference.
  DUI::MDialog& W() { return *window_; }
  // at() throws if fewer than i + 1 controls share the sensor-option id.
  DUI::MControl& SensorBox(int i) { return *window_->GetControls(kSensorOption).at(i); }

 protected:
  // The window on the model, on its cable, read back, with the performance tab shown.
  void Open(std::int32_t type) {
    // Plugged before Start so the window finds the model on its cable at start-up and reads it
    // back.
    ASSERT_TRUE(mouse_->PlugCable(type, true));
    MainWindowOptions options = Options();
    options.pages = {page_.get()};
    Start(std::move(options));
    ASSERT_TRUE(WaitIdle());
    // Fails the test at once if the window took the mouse for another model.
    ASSERT_EQ(window_->CurrentDeviceType(), type);
    window_->SelectTab(kPerformanceTab);
    Pump();
    // Remembered for Memory() and for the typed-values test, which reopens only when the model
    // changes.
    type_ = type;
    // Drops the start-up traffic, so FramesOf sees only the frames the test itself causes.
    backend_->ClearWrites();
  }

  template <class T>
  T& Control(int id) {
    // Looks the control up by id and type. A miss is reported together with the id.
    T* c = window_->GetControlAs<T>(id);
    EXPECT_NE(c, nullptr) << id;
    return *c;
  }
  DUI::DPIControl& Stages() { return Control<DUI::DPIControl>(kStages); }
  DUI::DPISlider& Slider() { return Control<DUI::DPISlider>(kSlider); }
  // The value stays empty if the store leaves it untouched. That is why byte() in the options test
  // puts "0" in front.
  std::string Stored(std::string_view key) {
    std::string value;
    store_.GetConfigValue(window_->State().current_profile(), key, value);
    return value;
  }
  // Writes straight into the current profile, bypassing the page. The test fails if the store
  // refuses the write.
  void Store(std::string_view key, std::string_view value) {
    ASSERT_TRUE(store_.SetConfigValue(window_->State().current_profile(), key, value));
  }
  // A default-built MouseMemory stands in when the simulator has nothing for the plugged model.
  sim::MouseMemory Memory() { return mouse_->Memory(type_).value_or(sim::MouseMemory{}); }
  // The sensor code picks both the mouse's DPI coding and the slider scale used in the checks.
  std::uint16_t Sensor() { return window_->State().sensor_code(); }

  // The last frame of a command compared with the request that should have been sent.
  void ExpectLastSent(std::uint8_t command, const protocol::Request& expected) {
    // Only the most recent frame of the command is checked, so earlier frames the same action sent
    // do not matter.
    const std::vector<protocol::Frame> frames = backend_->FramesOf(command);
    ASSERT_FALSE(frames.empty()) << "no report " << int(command);
    EXPECT_EQ(Wire(frames.back(), expected.length), Wire(expected)) << "report " << int(command);
  }
  // The DPI report the stored stages make, each value coded by the mouse's own rule.
  protocol::DpiStages StagesFromStore() {
    // Rebuilds the report from the store alone. If the page wrote one thing and sent another, the
    // comparison fails.
    protocol::DpiStages s;
    s.count = static_cast<std::uint8_t>(std::stoi(Stored("dpi_count")));
    s.index = static_cast<std::uint8_t>(std::stoi(Stored("dpi_index")));
    // All six value keys are read whatever dpi_count says, so stages beyond the count are coded
    // and compared too. A missing key makes stoi throw.
    for (int i = 0; i < 6; ++i)
      s.codes[static_cast<std::size_t>(i)] =
          sim::DpiCodeOf(static_cast<std::uint8_t>(Sensor()), std::stoi(Stored(DpiValueKey(i))));
    return s;
  }
  // The wire frame and the simulated memory must both match the stored stages.
  void ExpectDpiReportAndMemory() {
    const protocol::DpiStages expected = StagesFromStore();
    ExpectLastSent(protocol::kSetDpiStages, protocol::BuildSetDpiStages(expected));
    EXPECT_EQ(Memory().dpi, expected);
  }

  std::unique_ptr<PerformancePage> page_;
  // Zero means no model is plugged yet. The typed-values test relies on this to skip unplugging on
  // its first reopen.
  std::int32_t type_ = 0;
  // Empty by default, which the picker lambda returns as a cancel.
  std::optional<std::uint32_t> picked_;
  std::vector<std::uint32_t> presets_;
  // Non-empty by default so the settings button is shown. The hidden-groups test clears it.
  std::vector<std::string> settings_command_{"/usr/bin/mouse-settings", "mouse"};
  std::vector<std::vector<std::string>> started_;
};

// ---- the groups below the stages ---------------------------------------------------------

struct ControlCase {
  // Label shown through SCOPED_TRACE.
  const char* name;
  // The user action, done through the public helpers.
  std::function<void(PerformancePageTest&)> act;
  // Key/value pairs the store must hold after the action.
  std::vector<std::pair<std::string, std::string>> stored;
  // Picks which report and which part of the mouse memory the test rebuilds and compares.
  std::uint8_t command;
};

TEST_F(PerformancePageTest, EveryOptionIsStoredAndItsReportReachesTheMouse) {
  Open(kStrixPro);
  // Clicks only when the box differs from the wanted state, so the box ends at `check` whatever it
  // started at, after at most one click.
  auto click_box_to = [](PerformancePageTest& t, int i, int check) {
    auto& box = dynamic_cast<DUI::MButton&>(t.SensorBox(i));
    if (box.GetCheck() != check) {
      ASSERT_TRUE(box.UserClick());
    }
  };
  // The cases run in order on one window, and each starts where the one before left off. The
  // sensor-option report carries the lift-off height stored by the earlier cases.
  const std::vector<ControlCase> cases = {
      {"500Hz",
       [](auto& t) { t.W().SelectItem(kRates, 2); },
       {{"report_rate", "2"}, {"report_rate_wireless", "2"}},
       protocol::kSetReportRate},
      {"8000Hz",
       [](auto& t) { t.W().SelectItem(kRates, 6); },
       {{"report_rate", "64"}, {"report_rate_wireless", "64"}},
       protocol::kSetReportRate},
      {"lift-off 2.0mm",
       [](auto& t) { t.W().Click(kLod2); },
       {{"liftoff_height", "2"}},
       protocol::kSetSensorOptions},
      {"lift-off 1.0mm",
       [](auto& t) { t.W().Click(kLod1); },
       {{"liftoff_height", "1"}},
       protocol::kSetSensorOptions},
      {"only the third sensor box",
       [&](auto& t) {
         click_box_to(t, 0, 0);
         click_box_to(t, 1, 0);
         click_box_to(t, 2, 1);
       },
       {{"sensor_flag", "16"}},
       protocol::kSetSensorOptions},
      {"the first and the second sensor box",
       [&](auto& t) {
         click_box_to(t, 0, 1);
         click_box_to(t, 1, 1);
         click_box_to(t, 2, 0);
       },
       {{"sensor_flag", "12"}},
       protocol::kSetSensorOptions},
      {"response time typed",
       [](auto& t) {
         t.W().TypeText(kResponseTime, "12");
         t.W().EndEdit(kResponseTime);
       },
       {{"button_respondtime", "12"}},
       protocol::kSetPowerOptions},
      {"sleep 5 minutes",
       [](auto& t) { t.W().SelectItem(kSleepTime, 2); },
       {{"sleep_light", "30"}},
       protocol::kSetPowerOptions},
      {"wake on movement off",
       [](auto& t) { t.W().Click(kWakeOnMove); },
       {{"move_wakeup", "0"}},
       protocol::kSetPowerOptions},
      {"lights off on movement off",
       [](auto& t) { t.W().Click(kLightsOffOnMove); },
       {{"move_closelight", "0"}},
       protocol::kSetPowerOptions},
  };
  // The factory memory has both movement options on.
  ASSERT_EQ(Control<DUI::MButton>(kWakeOnMove).GetCheck(), 1);
  ASSERT_EQ(Control<DUI::MButton>(kLightsOffOnMove).GetCheck(), 1);
  // Every case is checked against the whole stored group, not just the key it changed.
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so ExpectLastSent looks at a frame this case caused.
    backend_->ClearWrites();
    c.act(*this);
    ASSERT_TRUE(WaitIdle());
    for (const auto& [key, value] : c.stored) EXPECT_EQ(Stored(key), value) << key;
    // The "0" prefix turns a never-stored key into 0 instead of making stoi throw. A stored "12"
    // reads as "012", which is 12.
    auto byte = [this](std::string_view key) {
      return static_cast<std::uint8_t>(std::stoi("0" + Stored(key)));
    };
    // The expected report is rebuilt from the store. Fields the case did not touch must still
    // carry their stored values.
    switch (c.command) {
      case protocol::kSetReportRate:
        ExpectLastSent(c.command, protocol::BuildSetReportRate(byte("report_rate")));
        EXPECT_EQ(Memory().report_rate, byte("report_rate"));
        break;
      case protocol::kSetSensorOptions:
        ExpectLastSent(c.command, protocol::BuildSetSensorOptions(
                                      {byte("liftoff_height"), byte("sensor_flag")}));
        // Only the lift-off byte of the sensor memory is compared here.
        EXPECT_EQ(Memory().sensor.liftoff_height, byte("liftoff_height"));
        break;
      case protocol::kSetPowerOptions: {
        // Built in the order sleep, wake on movement, lights off on movement, response time,
        // matching the stored keys.
        const protocol::PowerOptions power{byte("sleep_light"), byte("move_wakeup"),
                                           byte("move_closelight"), byte("button_respondtime")};
        ExpectLastSent(c.command, protocol::BuildSetPowerOptions(power));
        EXPECT_EQ(Memory().power, power);
        break;
      }
      default:
        // A case whose command has no check branch fails rather than passing unchecked.
        FAIL();
    }
  }
}

TEST_F(PerformancePageTest, ResponseTimeIsClampedOnEveryPathThatStoresIt) {
  Open(kStrixPro);
  struct Case {
    const char* typed;
    const char* shown;
  };
  // Each pair is (typed, shown). Below the range goes up to 4, above it comes down to 20, text
  // that is no number becomes 4, and 13 stays as typed.
  for (const Case& c : {Case{"2", "4"}, Case{"25", "20"}, Case{"x", "4"}, Case{"13", "13"}}) {
    SCOPED_TRACE(c.typed);
    W().TypeText(kResponseTime, c.typed);
    W().EndEdit(kResponseTime);
    ASSERT_TRUE(WaitIdle());
    // The box, the store and the mouse memory must all hold the corrected value, not the typed
    // one.
    EXPECT_EQ(Control<DUI::MEdit>(kResponseTime).GetEditText(), c.shown);
    EXPECT_EQ(Stored("button_respondtime"), c.shown);
    EXPECT_EQ(Memory().power.button_respondtime, std::stoi(c.shown));
  }
  // Activation stores the box as it stands: still within 4..20, whatever the box holds.
  Control<DUI::MEdit>(kResponseTime).SetEditText("99");
  // Cleared here so the count at the end covers only what activation sent.
  backend_->ClearWrites();
  W().OnMessage(kResponseTime, DUI::kNotifyActivate, 0);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Stored("button_respondtime"), "20");
  EXPECT_EQ(Control<DUI::MEdit>(kResponseTime).GetEditText(), "20");
  EXPECT_EQ(Memory().power.button_respondtime, 20);
  // Activation sends exactly one power report.
  EXPECT_EQ(backend_->FramesOf(protocol::kSetPowerOptions).size(), 1u);
}

TEST_F(PerformancePageTest, RateListFollowsTheCapabilityAndTheResetLeavesItAlone) {
  Open(kStrixPro);  // its mouse offers every rate (capability 7)
  ASSERT_EQ(window_->State().rate_capability(), 7);
  EXPECT_EQ(Control<DUI::ReporteCtrl>(kRates).GetItemCount(), 7);
  // Item 6 is stored as code 64, as in the 8000Hz case of the options test.
  W().SelectItem(kRates, 6);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Memory().report_rate, 64);

  backend_->ClearWrites();
  // The reset writes "1" to both the wired and the wireless rate keys. The list selects the item
  // whose key is 1.
  W().Click(kRateReset);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Stored("report_rate"), "1");
  EXPECT_EQ(Stored("report_rate_wireless"), "1");
  auto& rates = Control<DUI::ReporteCtrl>(kRates);
  EXPECT_EQ(rates.GetItemKeyValue(rates.GetSelectItem()), 1);
  ExpectLastSent(protocol::kSetReportRate, protocol::BuildSetReportRate(1));
  EXPECT_EQ(Memory().report_rate, 1);
  // The default rate is a code, not a capability: the fast rates stay on offer.
  EXPECT_EQ(window_->State().rate_capability(), 7);
  // Rebuilding the list from the capability must still give seven items after the reset.
  page_->RefreshOtherGroups();
  EXPECT_EQ(rates.GetItemCount(), 7);

  // Without the model's file nothing is stored, and the stored rate is sent all the same.
  window_->State().UpdateModel([](ModelState& m) { m.model_file = "no_such_model"; });
  // Stored directly so the value sent can be told apart from the 1 a reset with a model file would
  // store.
  Store("report_rate", "4");
  backend_->ClearWrites();
  W().Click(kRateReset);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Stored("report_rate"), "4");
  ExpectLastSent(protocol::kSetReportRate, protocol::BuildSetReportRate(4));
}

TEST_F(PerformancePageTest, AModelOfTheStandardRatesListsFourAndMatchesNoFastCode) {
  Open(kLance);
  ASSERT_EQ(window_->State().rate_capability(), 4);
  auto& rates = Control<DUI::ReporteCtrl>(kRates);
  ASSERT_EQ(rates.GetItemCount(), 4);
  // The list stops at 1000Hz for this model.
  EXPECT_EQ(rates.GetItems().back().text, "1000Hz");
  // Code 64 is 8000Hz on the other model. It has no item here, so nothing is selected.
  Store("report_rate", "64");
  page_->RefreshOtherGroups();
  EXPECT_EQ(rates.GetSelectItem(), -1);
  // Whatever else the capability holds (a model's defaults may put a rate code there before the
  // mouse answered), the four standard rates are offered.
  for (int capability : {0, 1, 5, 6}) {
    // Each value is set and the list rebuilt. Four items must come back every time.
    window_->State().set_rate_capability(static_cast<std::uint8_t>(capability));
    page_->RefreshOtherGroups();
    EXPECT_EQ(rates.GetItemCount(), 4) << capability;
  }
}

TEST_F(PerformancePageTest, HiddenGroupsLeaveNoGapAndTheSettingsButtonNeedsAProgram) {
  // Cleared before Open so the page's lookup finds no program and hides the settings button.
  settings_command_.clear();
  Open(kLance);  // lift-off only: no sensor options, no response time
  // Asks the window for the control by id and reports whether it is shown.
  auto shown = [this](int id) { return window_->GetControl(id)->IsShown(); };
  EXPECT_TRUE(shown(kLodCard));
  EXPECT_FALSE(shown(kSensorCard));
  EXPECT_FALSE(shown(kSensorOption));
  EXPECT_FALSE(shown(kResponseCard));
  EXPECT_FALSE(shown(kResponseTime));
  EXPECT_FALSE(shown(kSystemSettings));
  // The sleep group moves up beside the lift-off group.
  const DUI::Rect lod = window_->GetControl(kLodCard)->GetRect();
  const DUI::Rect sleep = window_->GetControl(kSleepCard)->GetRect();
  EXPECT_EQ(sleep.top, lod.top);
  EXPECT_GT(sleep.left, lod.right);
  // The sleep list keeps its offset of 46 from its card's top after the move.
  EXPECT_EQ(window_->GetControl(kSleepTime)->GetRect().top - sleep.top, 46);
}

TEST_F(PerformancePageTest, SettingsButtonStartsTheDesktopsProgram) {
  Open(kStrixPro);
  ASSERT_TRUE(window_->GetControl(kSystemSettings)->IsShown());
  W().Click(kSystemSettings);
  // Exactly one start, with the command line the lookup returned.
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], settings_command_);
  // Nothing is stored or sent.
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(backend_->Writes().empty());
}

// ---- DPI stages --------------------------------------------------------------------------

struct TypedCase {
  std::int32_t model;
  const char* typed;
  int stored;
};

TEST_F(PerformancePageTest, TypedValuesAreRoundedToTheSensorsStepAndSentAsTheMouseCodesThem) {
  // Cases are grouped by model, so the window is rebuilt only when the model changes. The values
  // are cut down to the sensor's step, not rounded to the nearest: 777 gives 750 and 11990 gives
  // 11900. Ends hold (30 gives 50, 26010 gives 26000), and text that is no number gives the lowest
  // value.
  for (const TypedCase& c : {
           TypedCase{kShade, "10070", 10000},  // sensor 17: 50 up to 10000, then 100
           TypedCase{kShade, "25000", 24000},
           TypedCase{kShade, "30", 50},
           TypedCase{kShade, "11990", 11900},
           TypedCase{kStrixPro, "abc", 100},  // sensor 149: step 50, from 100
           TypedCase{kStrixPro, "26010", 26000},
           TypedCase{kStrixPro, "777", 750},
           TypedCase{kLance, "4850", 4800},  // sensor 16: step 100, up to 4800
           TypedCase{kLance, "1234", 1200},
       }) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.typed);
    if (type_ != c.model) {
      // Destroys the old window first and gives the new one a fresh event source on the same
      // simulated mouse.
      window_.reset();
      events_ = std::make_unique<VirtualMouseEventSource>(mouse_);
      // Unplugs the previous model, except on the first case, when nothing is plugged.
      if (type_ != 0) mouse_->PlugCable(type_, false);
      Open(c.model);
    }
    backend_->ClearWrites();
    // Edits the second stage (index 1) and ends the edit, as a user would.
    ASSERT_TRUE(Stages().UserEditStage(1, c.typed));
    ASSERT_TRUE(Stages().UserEndEdit());
    ASSERT_TRUE(WaitIdle());
    // The corrected value replaces what was typed, and the slider stands on it.
    EXPECT_EQ(Stages().GetDPIValue(1), c.stored);
    EXPECT_EQ(Stored("dpi_group1_value"), std::to_string(c.stored));
    const DpiScale scale = DpiScale::For(Sensor(), c.model);
    // The expected slider position is the scale position less the window's offset, clamped to
    // 0..top_position.
    EXPECT_EQ(Slider().GetProgress(),
              std::clamp(scale.SliderPosition(c.stored) - window_->State().slider_offset(), 0,
                         scale.top_position()));
    ExpectDpiReportAndMemory();
  }
}

TEST_F(PerformancePageTest, LoweringTheCountMovesTheCurrentStageAndRaisingItShowsOldValues) {
  Open(kStrixPro);
  // Item 5 of the count list is a count of six.
  W().SelectItem(kCount, 5);  // "6"
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Stages().GetItemCount(), 6);
  // Makes the last stage current, so lowering the count has to move it.
  W().SelectItem(kStages, 5);
  ASSERT_TRUE(WaitIdle());
  // Each stage as a (value, colour) pair, so both are compared after the count goes back up.
  auto values = [this] {
    std::vector<std::pair<int, std::uint32_t>> out;
    for (const auto& stage : Stages().GetStages()) out.emplace_back(stage.value, stage.colour);
    return out;
  };
  const auto six = values();

  W().SelectItem(kCount, 2);  // "3"
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Stages().GetItemCount(), 3);
  // With three stages the current one becomes the last remaining, index 2.
  EXPECT_EQ(Stages().GetSelectItem(), 2);
  EXPECT_EQ(Stored("dpi_count"), "3");
  EXPECT_EQ(Stored("dpi_index"), "2");
  ExpectDpiReportAndMemory();
  EXPECT_EQ(Memory().dpi.count, 3);
  EXPECT_EQ(Memory().dpi.index, 2);

  // The stage that became current is already the mouse's: choosing it sends nothing.
  backend_->ClearWrites();
  W().SelectItem(kStages, 2);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(backend_->FramesOf(protocol::kSetDpiStages).empty());

  // Raising the count back to six shows the values and colours stages 4 to 6 had before, and the
  // current stage stays at 2.
  W().SelectItem(kCount, 5);  // "6"
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(values(), six);
  EXPECT_EQ(Stages().GetSelectItem(), 2);
}

TEST_F(PerformancePageTest, ModelsOfFourStagesOfferOneToFour) {
  Open(kShade);
  auto& count = Control<DUI::MComboBox>(kCount);
  std::vector<int> data;
  // The data of each count item, which is the stage count it stands for.
  for (const auto& item : count.GetItems()) data.push_back(item.data);
  EXPECT_EQ(data, (std::vector<int>{1, 2, 3, 4}));
  Store("dpi_count", "6");  // not this model's; shown as its most
  // Rereads the store, so the stored count of 6 is shown as this model's highest, 4.
  page_->RefreshDpiPart();
  EXPECT_EQ(count.GetCurData(), 4);
  EXPECT_EQ(Stages().GetItemCount(), 4);
}

TEST_F(PerformancePageTest, SelectingAStageSendsItOnceAndShowsThePopup) {
  Open(kStrixPro);
  DPIMsgDlg& popup = page_->DpiPopup();
  EXPECT_FALSE(popup.IsVisible()) << "no popup at start-up";
  const int current = Stages().GetSelectItem();
  ASSERT_GE(current, 0);

  // Choosing the stage that is already current sends no report and shows no popup.
  W().SelectItem(kStages, current);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(backend_->FramesOf(protocol::kSetDpiStages).empty());
  EXPECT_FALSE(popup.IsVisible());

  // Any stage other than the current one.
  const int next = current == 0 ? 1 : 0;
  W().SelectItem(kStages, next);
  ASSERT_TRUE(WaitIdle());
  // One frame, not one per notification.
  EXPECT_EQ(backend_->FramesOf(protocol::kSetDpiStages).size(), 1u);
  EXPECT_EQ(Stored("dpi_index"), std::to_string(next));
  ExpectDpiReportAndMemory();
  ASSERT_TRUE(popup.IsVisible());
  // The popup's text value and its progress bar both show the new stage's DPI.
  EXPECT_EQ(popup.Value(), Stages().GetDPIValue(next));
  EXPECT_EQ(popup.GetControlAs<DUI::MProgress>(DPIMsgDlg::kProgress)->GetProgress(),
            Stages().GetDPIValue(next));
  const DUI::Rect area = DUI::Manager::GetWorkArea();
  // 300 wide and 130 high, placed 2 pixels in from the right and bottom of the work area: right -
  // 302 to right - 2 and bottom - 132 to bottom - 2.
  EXPECT_EQ(popup.GetWindowRect(),
            (DUI::Rect{area.right - 302, area.bottom - 132, area.right - 2, area.bottom - 2}));
  EXPECT_TRUE(popup.IsTopmost());
  // A tool window that never takes the focus.
  EXPECT_EQ(popup.GetExStyle(), kToolWindowExStyle | kNoActivateExStyle);
  // The popup hides itself after 2000 ms.
  EXPECT_EQ(popup.GetTimerInterval(DPIMsgDlg::kHideTimer), 2000);

  // A new stage restarts the two seconds; when they run out the popup goes.
  ASSERT_TRUE(popup.KillTimer(DPIMsgDlg::kHideTimer));
  // Not followed by WaitIdle: the popup's value and timer change as the selection is made.
  W().SelectItem(kStages, current);
  EXPECT_EQ(popup.Value(), Stages().GetDPIValue(current));
  EXPECT_EQ(popup.GetTimerInterval(DPIMsgDlg::kHideTimer), 2000);
  // Firing the timer hides the popup and leaves no timer behind.
  EXPECT_TRUE(popup.FireTimer(DPIMsgDlg::kHideTimer));
  EXPECT_FALSE(popup.IsVisible());
  EXPECT_FALSE(popup.HasTimer(DPIMsgDlg::kHideTimer));

  // The close button hides it at once.
  W().SelectItem(kStages, next);
  ASSERT_TRUE(popup.IsVisible());
  // The close button hides the popup and removes its timer too.
  popup.Click(DPIMsgDlg::kCloseButton);
  EXPECT_FALSE(popup.IsVisible());
  EXPECT_FALSE(popup.HasTimer(DPIMsgDlg::kHideTimer));

  // A model that does not ask for it gets no popup.
  window_->State().UpdateModel([](ModelState& m) { m.show_dpitips = false; });
  W().SelectItem(kStages, current);
  EXPECT_FALSE(popup.IsVisible());
}

TEST_F(PerformancePageTest, TheMousesDpiButtonMovesTheCurrentStageWithoutSendingItBack) {
  Open(kStrixPro);
  const int before = Stages().GetSelectItem();
  const int count = Stages().GetItemCount();
  ASSERT_TRUE(mouse_->PressDpiButton(kStrixPro));
  // The stage after the current one, wrapping to 0: with six stages, from 5 it goes to 0.
  const int expected = (before + 1) % count;
  // The change comes from the mouse's own report, so the test waits for the window to pick it up.
  ASSERT_TRUE(WaitFor([&] { return Stages().GetSelectItem() == expected; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Stored("dpi_index"), std::to_string(expected));
  const DpiScale scale = DpiScale::For(Sensor(), kStrixPro);
  // The slider stands on the raw position of the stage's value for this sensor.
  EXPECT_EQ(Slider().GetProgress(), scale.RawSliderPosition(Stages().GetDPIValue(expected)));
  EXPECT_TRUE(page_->DpiPopup().IsVisible());
  EXPECT_EQ(page_->DpiPopup().Value(), Stages().GetDPIValue(expected));
  // A stage the mouse chose itself is stored and shown, but not written back.
  EXPECT_TRUE(backend_->FramesOf(protocol::kSetDpiStages).empty());
  // The page knows the mouse's stage: choosing it again sends nothing.
  W().SelectItem(kStages, expected);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(backend_->FramesOf(protocol::kSetDpiStages).empty());
}

TEST_F(PerformancePageTest, SliderStoresWhileMovingAndSendsOnRelease) {
  Open(kStrixPro);  // sensor 149: raw position p is 50 (p + 2) DPI
  ASSERT_EQ(Sensor(), 149);
  W().SelectItem(kStages, 1);
  ASSERT_TRUE(WaitIdle());
  backend_->ClearWrites();
  // Raw position 30 is 50 × (30 + 2) = 1600 DPI. It is stored and shown while the slider moves,
  // but not sent.
  ASSERT_TRUE(W().MoveSlider(kSlider, 30));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Stored("dpi_group1_value"), "1600");
  EXPECT_EQ(Stages().GetDPIValue(1), 1600);
  EXPECT_TRUE(backend_->FramesOf(protocol::kSetDpiStages).empty());
  // Releasing at 62 gives 50 × 64 = 3200, and only now is the report sent.
  ASSERT_TRUE(W().ReleaseSlider(kSlider, 62));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Stored("dpi_group1_value"), "3200");
  ExpectDpiReportAndMemory();
  // The scale's labels and top position are the sensor's.
  EXPECT_EQ(Slider().GetDescLow(), 100);
  EXPECT_EQ(Slider().GetDescHigh(), 26000);
  EXPECT_EQ(Slider().GetMax(), 520);
}

TEST_F(PerformancePageTest, StageColourComesFromThePickerAndOnlyACancelChangesNothing) {
  Open(kStrixPro);
  const std::uint32_t before = Stages().GetDPIColorValue(2);
  struct Case {
    std::optional<std::uint32_t> picked;
    std::uint32_t stored;
  };
  // A pick is stored as a decimal string. A cancel keeps the earlier pick and sends nothing. Black
  // is a real pick and is stored and sent like any other colour.
  for (const Case& c :
       {Case{0x123456u, 0x123456u}, Case{std::nullopt, 0x123456u}, Case{0x000000u, 0x000000u}}) {
    SCOPED_TRACE(c.picked ? std::to_string(*c.picked) : "cancelled");
    picked_ = c.picked;
    backend_->ClearWrites();
    ASSERT_TRUE(Stages().UserClickColor(2));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Stages().GetDPIColorValue(2), c.stored);
    EXPECT_EQ(Stored("dpi_group2_rgb"), std::to_string(c.stored));
    if (!c.picked) {
      EXPECT_TRUE(backend_->FramesOf(protocol::kSetDpiColours).empty());
      continue;
    }
    protocol::DpiColours expected;
    // All six stored colours make the expected report, not only the one changed.
    for (int i = 0; i < 6; ++i)
      expected.colours[static_cast<std::size_t>(i)] =
          static_cast<std::uint32_t>(std::stoul(Stored(DpiRgbKey(i))));
    ExpectLastSent(protocol::kSetDpiColours, protocol::BuildSetDpiColours(expected));
    EXPECT_EQ(Memory().dpi_colours, expected);
  }
  // The first picker call was offered the stage's colour from before the test changed it.
  EXPECT_EQ(presets_.front(), before);
}

TEST_F(PerformancePageTest, ResetAsksFirstThenLoadsTheModelsStagesAndSendsThem) {
  Open(kStrixPro);
  // Two stages, the first raised to 12000, so the reset has something to undo.
  W().SelectItem(kCount, 1);
  ASSERT_TRUE(Stages().UserEditStage(0, "12000"));
  ASSERT_TRUE(Stages().UserEndEdit());
  ASSERT_TRUE(WaitIdle());
  backend_->ClearWrites();

  // Answers the confirmation with cancel: nothing is sent and the edited value stays.
  host_.AnswerMessageBox(DUI::kIdCancel);
  W().Click(kDpiReset);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(host_.message_boxes().size(), 1u);
  EXPECT_EQ(host_.message_boxes()[0].kind, 4);
  EXPECT_EQ(host_.message_boxes()[0].caption, LookupText(253));
  EXPECT_EQ(host_.message_boxes()[0].text, LookupText(258));
  EXPECT_TRUE(backend_->Writes().empty());
  EXPECT_EQ(Stored("dpi_group0_value"), "12000");

  // Confirmed this time: the model's stages replace the edited ones, and one stages report and one
  // colours report go out.
  host_.AnswerMessageBox(DUI::kIdOk);
  W().Click(kDpiReset);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Stored("dpi_count"), "6");  // the model's file
  EXPECT_NE(Stored("dpi_group0_value"), "12000");
  EXPECT_EQ(Stages().GetItemCount(), 6);
  EXPECT_EQ(Stages().GetDPIValue(0), std::stoi(Stored("dpi_group0_value")));
  ExpectDpiReportAndMemory();
  EXPECT_EQ(backend_->FramesOf(protocol::kSetDpiColours).size(), 1u);
}

}  // namespace
}  // namespace qv::test
