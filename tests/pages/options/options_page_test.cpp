// The settings page in the headless main window on the virtual mouse: the options it keeps,
// the autostart entry, the close behaviour without a tray, the factory reset, the links, the
// language pass over the whole window and the About window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window_fixture.h"
#include "i18n/composite_text.h"
#include "i18n/language_text.h"
#include "options/app_options.h"
#include "pages/keys/key_page.h"
#include "pages/lighting/light_page.h"
#include "pages/options/options_page.h"
#include "pages/performance/performance_page.h"

namespace qv::test {
namespace {

namespace oc = options_ctl;

// Looks the text up by id and language in the program folder, so each expectation follows the
// shipped texts rather than a string copied into the test.
std::string TextIn(int id, std::int32_t language) {
  return LookupText(id, ProgramFolder(), language);
}

// Fixture that builds the main window with the settings page and keeps the page's inputs
// (environment, tray flag) alive for the whole test.
class OptionsPageTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The supported languages are set before any window starts, because the language box is filled
    // from this list when the page is built.
    AppContext::Get().SetSupportedLanguages({1033, 2052, 1031});
    // HOME and the config folder point into the test's own folder, so the autostart entry is
    // written and read there and never in the real session.
    env_.Set("HOME", home_ / "home");
    env_.Set("XDG_CONFIG_HOME", home_ / "config");
  }

  // The environment is copied into the page's options here, so it must be complete before
  // StartWith runs.
  OptionsPageOptions PageOptions() {
    OptionsPageOptions o;
    o.environment = env_;
    o.executable = "/opt/Quorvex Suite/quorvex";
    // The lambda reads tray_ at each call rather than once, so a test can set tray_ before
    // StartWith and the page sees that value.
    o.tray_available = [this] { return tray_; };
    return o;
  }

  // The window with the settings page and the device pages; the mouse by cable when asked.
  void StartWith(bool mouse, std::vector<Page*> more = {}) {
    // The cable is plugged before Start so that the window finds the mouse when it first looks for
    // devices.
    if (mouse) mouse_->PlugCable(kStrixPro, true);
    page_ = std::make_unique<OptionsPage>(PageOptions());
    MainWindowOptions options = Options();
    // Any extra pages come first and the settings page is always appended last.
    options.pages = std::move(more);
    options.pages.push_back(page_.get());
    options.tray_available = [this] { return tray_; };
    Start(std::move(options));
    // An ASSERT inside this void helper only leaves the helper, so a failed wait still lets the
    // test body run on.
    ASSERT_TRUE(WaitIdle());
    window_->OnMessage(oc::kSettingsButton, DUI::kNotifyActivate, 0);  // the page opens
  }

  std::string Entry() { return options::AutostartPath(env_, "Quorvex"); }
  DUI::MButton& Button(int id) { return *window_->GetControlAs<DUI::MButton>(id); }
  std::string TitleOf(int id) { return window_->GetControlAs<DUI::MControlFont>(id)->GetTitle(); }
  DUI::MComboBox& Languages() { return *window_->GetControlAs<DUI::MComboBox>(oc::kLanguage); }
  // Searches by the item's data and not by position, because the box orders its items differently
  // from the supported list.
  void ChooseLanguage(std::int32_t id) {
    const auto items = Languages().GetItems();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].data == id) {
        ASSERT_TRUE(window_->SelectItem(oc::kLanguage, static_cast<int>(i)));
        // Pump lets the window process the selection before the caller checks the stored language.
        Pump();
        return;
      }
    FAIL() << "language " << id << " is not offered";
  }

  Environment env_;
  bool tray_ = true;
  std::unique_ptr<OptionsPage> page_;
  // The device pages outlive the window, which the fixture closes first.
  KeyPage keys_;
  PerformancePage performance_;
  LightPage light_;
};

// The list was given as 1033, 2052, 1031, yet the box shows Chinese, German, English and still
// selects 1033.
TEST_F(OptionsPageTest, LanguageBoxOffersOnlyTheListedLanguagesInItsOwnOrder) {
  StartWith(false);
  const auto items = Languages().GetItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "简体中文");
  EXPECT_EQ(items[1].text, "Deutsch");
  EXPECT_EQ(items[2].text, "English");
  EXPECT_EQ(Languages().GetCurData(), 1033);
}

TEST_F(OptionsPageTest, StartWithTheSessionWritesAQuotedEntryAndOffRemovesItAndTheMinimisedOption) {
  StartWith(false);
  EXPECT_EQ(Button(oc::kAutostart).GetCheck(), 0);
  EXPECT_FALSE(Button(oc::kStartMinimized).IsEnabled());

  // The option is set to 1 before autostart is turned on, to show that turning it on keeps this
  // value.
  AppContext::Get().WriteSetting("autorun_minimize", 1);
  ASSERT_TRUE(window_->Click(oc::kAutostart));
  EXPECT_EQ(options::InspectAutostart(Entry()), options::AutostartState::kOurs);
  // The path contains a space, so the entry must quote it, and it passes -autorun after the path.
  EXPECT_NE(ReadFile(Entry()).find("Exec=\"/opt/Quorvex Suite/quorvex\" -autorun\n"),
            std::string::npos);
  EXPECT_TRUE(Button(oc::kStartMinimized).IsEnabled());
  // Checking the box leaves the minimised option as it was.
  EXPECT_EQ(AppContext::Get().ReadSetting("autorun_minimize"), 1);
  EXPECT_EQ(Button(oc::kStartMinimized).GetCheck(), 1);

  ASSERT_TRUE(window_->Click(oc::kStartMinimized));
  EXPECT_EQ(AppContext::Get().ReadSetting("autorun_minimize"), 0);
  ASSERT_TRUE(window_->Click(oc::kStartMinimized));
  EXPECT_EQ(AppContext::Get().ReadSetting("autorun_minimize"), 1);

  // Turning autostart off also clears the minimised option and disables its box, so a later
  // turn-on starts from 0.
  ASSERT_TRUE(window_->Click(oc::kAutostart));
  EXPECT_EQ(options::InspectAutostart(Entry()), options::AutostartState::kOff);
  EXPECT_EQ(AppContext::Get().ReadSetting("autorun_minimize"), 0);
  EXPECT_EQ(Button(oc::kStartMinimized).GetCheck(), 0);
  EXPECT_FALSE(Button(oc::kStartMinimized).IsEnabled());
}

TEST_F(OptionsPageTest, AnEntryOfAnotherProgramIsLeftAloneAndThePageSaysSo) {
  // A desktop entry whose Exec names another program makes the page report autostart as on and
  // refuse to change the file.
  const std::string theirs = "[Desktop Entry]\nExec=/usr/bin/other\n";
  WriteFile(Entry(), theirs);
  StartWith(false);
  EXPECT_EQ(Button(oc::kAutostart).GetCheck(), 1);  // something starts with the session
  ASSERT_TRUE(window_->Click(oc::kAutostart));
  EXPECT_EQ(ReadFile(Entry()), theirs);
  EXPECT_EQ(Button(oc::kAutostart).GetCheck(), 1);
  EXPECT_TRUE(window_->GetControl(oc::kAutostartNote)->IsVisible());
}

// With no stored exit_mode, the page treats the setting as 0 and closing exits.
TEST_F(OptionsPageTest, CloseBehaviourIsStoredAndTheCloseButtonFollowsIt) {
  StartWith(false);
  // Missing: closing exits.
  EXPECT_EQ(Button(oc::kCloseExits).GetCheck(), 1);
  EXPECT_EQ(Button(oc::kCloseToTray).GetCheck(), 0);
  ASSERT_TRUE(window_->Click(oc::kCloseToTray));
  EXPECT_EQ(AppContext::Get().ReadSetting("exit_mode"), 1);
  // With exit_mode 1, this click hides the window and ended_ stays 0; the window is shown again
  // afterwards so the next clicks can reach it.
  ASSERT_TRUE(window_->Click(38));
  EXPECT_EQ(ended_.load(), 0);
  EXPECT_FALSE(window_->IsVisible());
  window_->ShowWindow(DUI::kSwShow);
  ASSERT_TRUE(window_->Click(oc::kCloseExits));
  EXPECT_EQ(AppContext::Get().ReadSetting("exit_mode"), 0);
  ASSERT_TRUE(window_->Click(38));
  EXPECT_EQ(ended_.load(), 1);
}

TEST_F(OptionsPageTest, WithoutATrayHidingOnCloseFallsBackToExitAndThePageSaysSo) {
  // exit_mode is stored as 1, but the tray flag is false, so the page must override it: it shows
  // the note, disables the tray choice and checks the exit choice.
  AppContext::Get().WriteSetting("exit_mode", 1);
  tray_ = false;
  StartWith(false);
  EXPECT_TRUE(window_->GetControl(oc::kNoTrayNote)->IsVisible());
  EXPECT_EQ(TitleOf(oc::kNoTrayNote), TextIn(options_text::kNoTray, 1033));
  EXPECT_FALSE(Button(oc::kCloseToTray).IsEnabled());
  EXPECT_EQ(Button(oc::kCloseExits).GetCheck(), 1);
  // The close button ends the program rather than leaving a window nobody can reach.
  ASSERT_TRUE(window_->Click(38));
  EXPECT_EQ(ended_.load(), 1);
}

TEST_F(OptionsPageTest, UpdateButtonStaysEnabledAndQueuesTheCheck) {
  StartWith(false);
  // TasksQueued is a running count, so the check compares it with the value read before the click
  // and expects exactly one more.
  const std::uint64_t queued = window_->TasksQueued();
  EXPECT_TRUE(Button(oc::kCheckUpdate).IsEnabled());
  ASSERT_TRUE(window_->Click(oc::kCheckUpdate));
  EXPECT_EQ(window_->TasksQueued(), queued + 1);
  ASSERT_TRUE(WaitIdle());
  // The page is activated again after the queue drains, to show that the button is still enabled
  // once the check has run.
  window_->OnMessage(oc::kSettingsButton, DUI::kNotifyActivate, 0);
  EXPECT_TRUE(Button(oc::kCheckUpdate).IsEnabled());
}

TEST_F(OptionsPageTest, FactoryResetWithoutAMouseSaysSoAndQueuesNothing) {
  StartWith(false);
  // All three reset ids must behave the same when no mouse is connected: a message box of kind 0
  // with the same text, and no task queued.
  for (int id : {oc::kFactoryReset, oc::kTab7FactoryReset, oc::kFactoryResetShortcut}) {
    const std::uint64_t queued = window_->TasksQueued();
    // An answer is queued before each message box opens, so the box returns at once instead of
    // waiting.
    host_.AnswerMessageBox(DUI::kIdOk);
    window_->OnMessage(id, DUI::kNotifyActivate, 0);
    ASSERT_FALSE(host_.message_boxes().empty());
    EXPECT_EQ(host_.message_boxes().back().kind, 0) << id;
    EXPECT_EQ(host_.message_boxes().back().text, TextIn(576, 1033));
    EXPECT_EQ(window_->TasksQueued(), queued) << id;
  }
}

TEST_F(OptionsPageTest, FactoryResetAskedThenQueuedOnlyWhenTheUserAgrees) {
  StartWith(true);
  ASSERT_TRUE(window_->DevicePresent());
  std::uint64_t queued = window_->TasksQueued();
  // Cancel on the confirmation (kind 4) must leave the task count unchanged.
  host_.AnswerMessageBox(DUI::kIdCancel);
  ASSERT_TRUE(window_->Click(oc::kFactoryReset));
  EXPECT_EQ(host_.message_boxes().back().kind, 4);
  EXPECT_EQ(host_.message_boxes().back().caption, TextIn(570, 1033));
  EXPECT_EQ(window_->TasksQueued(), queued);

  // Earlier writes are cleared so that Sent counts only what the agreed reset sends.
  backend_->ClearWrites();
  host_.AnswerMessageBox(DUI::kIdOk);
  // The second reset goes through the tab id, which shows that this entry asks and queues in the
  // same way as the page button.
  window_->OnMessage(oc::kTab7FactoryReset, DUI::kNotifyActivate, 0);
  EXPECT_EQ(window_->TasksQueued(), queued + 1);
  ASSERT_TRUE(WaitIdle());
  EXPECT_GE(Sent(0x0F), 1u);  // the reset reached the mouse
}

TEST_F(OptionsPageTest, LinksOpenOnlyWebAddresses) {
  StartWith(false);
  // The links are captured in urls_ instead of being opened, and each captured one must pass
  // IsWebAddress.
  for (int id : {oc::kWebsite, oc::kFeedback, oc::kQa}) ASSERT_TRUE(window_->Click(id));
  EXPECT_EQ(urls_.size(), 3u);
  for (const std::string& url : urls_) EXPECT_TRUE(options::IsWebAddress(url)) << url;

  // A catalogue that names a file, a script or a program opens nothing at all.
  Catalogue catalogue = window_->GetCatalogue();
  catalogue.software.website_url = "file:///etc/passwd";
  catalogue.software.feedback_url = "javascript:alert(1)";
  catalogue.software.qa_url = "/usr/bin/xterm";
  window_->Session().SetCatalogue(catalogue);
  urls_.clear();
  // The same three ids and id 37 are sent directly with code 2; with every address in the
  // catalogue rejected, urls_ must stay empty.
  for (int id : {oc::kWebsite, oc::kFeedback, oc::kQa, 37}) window_->OnMessage(id, 2, 0);
  EXPECT_TRUE(urls_.empty());
}

TEST_F(OptionsPageTest, ALanguageChangeRewritesEveryPageAtOnceAndIsStored) {
  StartWith(true, {&keys_, &performance_, &light_});
  // Every visible text of the window in one language, by control.
  auto texts = [this] {
    std::vector<std::pair<int, std::string>> out;
    for (DUI::MControl* c : window_->GetAllControls())
      if (auto* f = dynamic_cast<DUI::MControlFont*>(c); f && !f->GetTitle().empty())
        out.emplace_back(c->GetId(), f->GetTitle());
    return out;
  };
  const auto english = texts();
  // The order switches through each language, repeats 2052 after English, and ends on 2052, so the
  // final switch to 1033 is a real change.
  for (std::int32_t language : {2052, 1031, 1033, 2052}) {
    ChooseLanguage(language);
    EXPECT_EQ(AppContext::Get().current_language(), language);
    EXPECT_EQ(AppContext::Get().ReadSetting("LCID"), language);
    // The settings page, the frame's tabs and a text of each device page.
    EXPECT_EQ(TitleOf(oc::kAutostart), TextIn(604, language));
    EXPECT_EQ(window_->GetControlAs<DUI::MTabCtrl>(48)->GetItems()[1].text, TextIn(72, language));
    EXPECT_EQ(TitleOf(light_ctl::kTitle), TextIn(265, language));
    // The version line is rebuilt from the translated label each time, not just rewritten once.
    EXPECT_EQ(TitleOf(1005), BuildVersionLine(TextIn(17, language), "1.0.3"));
  }
  ChooseLanguage(1033);
  // Back in English, every text is what it was.
  EXPECT_EQ(texts(), english);
}

TEST_F(OptionsPageTest, AboutWindowShowsTheVersionsAndClosesWithItsButton) {
  StartWith(true);
  std::vector<std::string> lines;
  // Registers a handler for the modal titled "About Window"; it reads three titles, then clicks id
  // 30 to close the dialog.
  host_.AnswerModal(
      "About Window",
      [&lines](DUI::MWindow& w) {
        auto& about = dynamic_cast<DUI::MDialog&>(w);
        for (int id : {34, 33, 35})
          lines.push_back(about.GetControlAs<DUI::MControlFont>(id)->GetTitle());
        about.Click(30);
      },
      DUI::kIdNone);
  // SendMessage runs the modal before it returns, so lines is already filled when the next check
  // reads it.
  window_->SendMessage(DUI::kWmCommand, kCmdAbout, 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], BuildVersionLine(TextIn(17, 1033), "1.0.3"));
  // rfind with position 0 checks only that the line starts with the label followed by ": v".
  EXPECT_EQ(lines[1].rfind(TextIn(16, 1033) + ": v", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], TextIn(2, 1033));
  // The host records any modal it could not answer, so an empty list shows the About window was
  // handled as expected.
  EXPECT_TRUE(host_.failures().empty());
}

TEST(AboutVersionTest, ShortVersionsAreReadAsThreeDigits) {
  struct Case {
    std::uint32_t version;
    const char* line;
  };
  // A value with fewer than three hex digits is padded, so 0x7 becomes v0.07 and 0x2a becomes
  // v0.2a; 0x1203 is expected as v1.03.
  const Case cases[] = {{0x7, "F: v0.07"},
                        {0x107, "F: v1.07"},
                        {0x2a, "F: v0.2a"},
                        {0x1b3, "F: v1.b3"},
                        {0x1203, "F: v1.03"}};
  for (const Case& c : cases) EXPECT_EQ(AboutVersionLine("F", c.version), c.line) << c.version;
}

}  // namespace
}  // namespace qv::test
