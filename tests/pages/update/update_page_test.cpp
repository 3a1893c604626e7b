// The updates in the headless main window on the virtual mouse, against a server on
// 127.0.0.1: the checks on their own runner while the mouse goes on working, the firmware
// update with its progress window, and the software update's confirmation and installer.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "app/main_window_fixture.h"
#include "cli/update_commands.h"
#include "pages/update/update_page.h"
#include "platform/settings_store.h"
#include "sim/firmware_receiver.h"
#include "update/sha256.h"
#include "update/test_http_server.h"
#include "update/update_service.h"
#include "update/zip_maker.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
// Model plugged by default in Open. The firmware paths served below are this model's.
constexpr std::int32_t kLance = 111;

class UpdatePageTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The update settings live under the test's home folder. Opening may create the file, but must
    // not fail.
    settings_ = std::make_unique<SettingsStore>((home_ / "config/Quorvex"));
    ASSERT_NE(settings_->OpenOrCreate(), SettingsStore::OpenResult::kFailed);
    // A default answer for the software check. Tests that care about it serve their own.
    server_.ServeText("/software/version", "1.0.3");
  }
  void TearDown() override {
    // Base teardown first, then the page, then the runner the page was given as a raw pointer.
    MainWindowTest::TearDown();
    page_.reset();
    runner_.reset();
  }

  void Open(std::int32_t type = kLance) {
    // A new runner for each Open, so a reopened page does not inherit the old one's jobs.
    runner_ = std::make_unique<update::NetworkRunner>();
    UpdatePageOptions o;
    o.runner = runner_.get();
    o.settings = settings_.get();
    o.temp_folder = (home_ / "data/temp");
    o.autostarted = autostarted_;
    o.program_folder = program_folder_.empty() ? (home_ / "program/") : program_folder_;
    o.http.connect_timeout = 2000ms;
    o.http.stall_timeout = 20000ms;
    // The clock is now_, which tests move by hand. The second function always returns its first
    // argument, so the policy's choice is the same on every run.
    o.policy = std::make_shared<update::CheckPolicy>(
        [this] { return now_.load(); }, [](std::int64_t a, std::int64_t) { return a; });
    // Every address the page fetches is moved onto the local test server.
    o.rebase = [this](const std::string& address) {
      return cli::RebaseAddress(address, server_.Base());
    };
    o.start_program = [this](const std::vector<std::string>& argv) {
      started_.push_back(argv);
      return true;
    };
    o.end_program = [this] { ++ended_; };
    page_ = std::make_unique<UpdatePage>(std::move(o));
    ASSERT_TRUE(mouse_->PlugCable(type, true));
    MainWindowOptions options = Options();
    options.pages = {page_.get()};
    Start(std::move(options));
    ASSERT_TRUE(WaitIdle());
  }

  // True only once the runner has nothing left and the window is idle as well.
  bool RunnerIdle(std::chrono::milliseconds limit = 5000ms) {
    return WaitFor([this] { return runner_->Idle(); }, limit) && WaitIdle();
  }

  void ServeFirmware(std::uint16_t version, std::size_t size = 4800) {
    char text[8];
    // Upper-case hex with no prefix: a version of 0x1FF is served as "1FF".
    std::snprintf(text, sizeof text, "%X", version);
    server_.ServeText("/firmware/lance/mouse/version", text);
    auto image = sim::MakeFirmwareImage("LN11", version, size);
    const std::string zip = (home_ / "fw.zip");
    ASSERT_TRUE(
        MakeZip(zip, {{update::FirmwareImageName(text), std::string(image.begin(), image.end())}}));
    std::ifstream in(zip, std::ios::binary);
    // The package is served at the same doubled-slash path the failed-download test counts
    // requests on.
    server_.ServeText("/firmware/lance//mouse//" + update::FirmwarePackageName(text),
                      std::string(std::istreambuf_iterator<char>(in), {}));
  }

  // The progress window's run: the messages of the job are delivered until it ends; every
  // step shown is recorded.
  void AnswerProgressWindow(const std::string& name) {
    host_.AnswerModal(
        name,
        [this](DUI::MWindow& w) {
          // Every distinct step text is recorded in the order shown, until the job ends the window
          // or 10 s pass.
          auto& dialog = dynamic_cast<UpdateProgressDlg&>(w);
          const auto end = std::chrono::steady_clock::now() + 10s;
          while (!w.IsModalEnded() && std::chrono::steady_clock::now() < end) {
            Pump();
            if (steps_.empty() || steps_.back() != dialog.StepText())
              steps_.push_back(dialog.StepText());
            std::this_thread::sleep_for(1ms);
          }
        },
        DUI::kIdNone);
  }

  TestHttpServer server_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<update::NetworkRunner> runner_;
  std::unique_ptr<UpdatePage> page_;
  // Seconds on the policy's clock. Tests move it a day at a time by adding 86400.
  std::atomic<std::int64_t> now_{1'800'000'000};
  std::vector<std::vector<std::string>> started_;
  std::vector<std::string> steps_;
  std::string program_folder_;
  bool autostarted_ = false;
  int ended_ = 0;
};

TEST_F(UpdatePageTest, DpiChangeGoesThroughWhileTheServerStalls) {
  CannedAnswer stall;
  stall.kind = CannedAnswer::Kind::kStall;
  stall.body = "1.0.4";
  server_.Serve("/software/version", stall);
  server_.Serve("/firmware/lance/mouse/version", stall);
  Open();
  // Both checks hang on the server now.
  ASSERT_TRUE(WaitFor([this] { return server_.Requests("/firmware/lance/mouse/version") >= 1; }));
  EXPECT_FALSE(runner_->Idle());

  // Five rounds: each queued DPI task must get its frame onto the wire within 200 ms while the
  // checks still hang.
  for (int i = 0; i < 5; ++i) {
    backend_->ClearWrites();
    const auto start = std::chrono::steady_clock::now();
    window_->QueueTask(task::kDpiValues);
    ASSERT_TRUE(WaitFor([this] { return Sent(0x03) > 0; }, 2000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms) << i;
  }
  EXPECT_FALSE(runner_->Idle());  // still waiting for the server
}

TEST_F(UpdatePageTest, AutostartedCopyAsksNothingInItsFirstMinute) {
  server_.ServeText("/firmware/lance/mouse/version", "1FF");
  autostarted_ = true;  // the dice give the shortest wait: one minute
  Open();
  // Half a second in, the server has seen no request at all.
  std::this_thread::sleep_for(500ms);
  Pump();
  EXPECT_EQ(server_.TotalRequests(), 0);
  EXPECT_FALSE(runner_->Idle());  // waiting; closing the window cancels the wait
}

TEST_F(UpdatePageTest, OfferedFirmwareIsDownloadedAndFlashedWithProgress) {
  const std::uint16_t before = mouse_->Status(kLance)->firmware_version;
  const std::uint16_t next = static_cast<std::uint16_t>(before + 1);
  ServeFirmware(next);
  // Answers queue in the order asked: the offer, the progress window, then the completion box.
  host_.AnswerMessageBox(DUI::kIdOk);  // "New version: ..., download and install it now?"
  AnswerProgressWindow("UpdateTipDlg");
  host_.AnswerMessageBox(DUI::kIdOk);  // "Update complete"
  Open();
  ASSERT_TRUE(WaitFor(
      [this] {
        return mouse_->Status(kLance)->firmware_version != 0x0000 &&
               host_.modal_runs().size() == 1 && host_.message_boxes().size() == 2;
      },
      10000ms));
  EXPECT_EQ(mouse_->Status(kLance)->firmware_version, next);
  ASSERT_GE(host_.message_boxes().size(), 2u);
  EXPECT_NE(host_.message_boxes()[0].text.find("New version:V"), std::string::npos);
  EXPECT_EQ(host_.message_boxes()[1].text, "Update complete");
  // Download, unpack and the transfer were shown, up to 100 %.
  bool downloading = false, updating = false;
  for (const std::string& s : steps_) {
    // rfind with position 0 tests only whether the text starts with the prefix.
    downloading |= s.rfind("Downloading", 0) == 0;
    updating |= s.rfind("Updating firmware", 0) == 0;
  }
  EXPECT_TRUE(downloading);
  EXPECT_TRUE(updating);
  EXPECT_EQ(page_->TipDialog()->Progress(), 100);
  EXPECT_TRUE(host_.failures().empty());
}

TEST_F(UpdatePageTest, FailedFirmwareDownloadClosesTheWindowAndSaysWhy) {
  const std::uint16_t before = mouse_->Status(kLance)->firmware_version;
  server_.ServeText("/firmware/lance/mouse/version", "1FF");  // offered, but no package there
  host_.AnswerMessageBox(DUI::kIdOk);
  AnswerProgressWindow("UpdateTipDlg");
  host_.AnswerMessageBox(DUI::kIdOk);
  Open();
  ASSERT_TRUE(WaitFor([this] { return host_.message_boxes().size() == 2; }, 10000ms));
  // The failure box must start with this prefix. Its full text is printed if it does not.
  EXPECT_EQ(host_.message_boxes()[1].text.rfind("The update failed:", 0), 0u)
      << host_.message_boxes()[1].text;
  EXPECT_TRUE(page_->TipDialog()->IsModalEnded());
  EXPECT_EQ(mouse_->Status(kLance)->firmware_version, before);
  EXPECT_TRUE(host_.failures().empty());
  // One attempt, no retry loop.
  ASSERT_TRUE(RunnerIdle());
  // Exactly one download attempt, on the doubled-slash package path.
  EXPECT_EQ(server_.Requests("/firmware/lance//mouse//firmware-1FF.zip"), 1);
}

TEST_F(UpdatePageTest, DeclinedVersionIsNotOfferedAgainAndChecksCanBeTurnedOff) {
  server_.ServeText("/software/version", "1.0.9");
  host_.AnswerMessageBox(DUI::kIdCancel);
  Open();
  ASSERT_TRUE(RunnerIdle());
  ASSERT_TRUE(WaitFor([this] { return host_.message_boxes().size() == 1; }));
  // Cancelling the offer stores the declined version in the settings.
  EXPECT_EQ(settings_->ReadText(kDismissedSoftwareSetting), "1.0.9");
  EXPECT_EQ(page_->SoftwareState(), 1);

  // The next day's automatic check finds the same version: no question.
  window_.reset();
  Pump();
  page_.reset();
  now_ += 86400;
  Open();
  ASSERT_TRUE(RunnerIdle());
  Pump();
  EXPECT_EQ(host_.message_boxes().size(), 1u);
  // The second day's check asked the server again but found only the declined version, so no box
  // was shown.
  EXPECT_EQ(server_.Requests("/software/version"), 2);

  // Turned off in the settings file: not even a request.
  window_.reset();
  Pump();
  page_.reset();
  now_ += 86400;
  // With checks turned off, the third day makes no request, and the count stays at 2.
  ASSERT_TRUE(settings_->WriteInt(kNoUpdateCheckSetting, 1));
  Open();
  ASSERT_TRUE(RunnerIdle());
  EXPECT_EQ(server_.Requests("/software/version"), 2);
}

TEST_F(UpdatePageTest, SoftwareUpdateStartsTheInstallerOnlyAfterYesAndADigestThatMatches) {
  server_.ServeText("/software/version", "1.0.4");
  const std::string zip = (home_ / "sw.zip");
  ASSERT_TRUE(MakeZip(zip, {{"Mouse-Setup-1.0.4", "#!/bin/sh\nexit 0\n"}}));
  std::ifstream in(zip, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  server_.ServeText("/software///Mouse-Setup-1.0.4.zip", bytes);
  // The page fetches the digest next to the package and compares it before starting anything.
  server_.ServeText("/software///Mouse-Setup-1.0.4.zip.sha256", std::string(64, '0'));  // wrong
  host_.AnswerMessageBox(DUI::kIdOk);
  AnswerProgressWindow("UpdateProcessDlg");
  host_.AnswerMessageBox(DUI::kIdOk);
  Open();
  ASSERT_TRUE(WaitFor([this] { return host_.message_boxes().size() == 2; }, 10000ms));
  EXPECT_NE(host_.message_boxes()[1].text.find("SHA-256"), std::string::npos)
      << host_.message_boxes()[1].text;
  // A digest mismatch neither starts the installer nor ends the program.
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(ended_, 0);
  EXPECT_TRUE(host_.failures().empty());
}

TEST_F(UpdatePageTest, SoftwareUpdateWithAMatchingDigestStartsTheInstallerAndEnds) {
  server_.ServeText("/software/version", "1.0.4");
  const std::string zip = (home_ / "sw.zip");
  ASSERT_TRUE(MakeZip(zip, {{"Mouse-Setup-1.0.4", "#!/bin/sh\nexit 0\n"}}));
  std::ifstream in(zip, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  server_.ServeText("/software///Mouse-Setup-1.0.4.zip", bytes);
  server_.ServeText(
      "/software///Mouse-Setup-1.0.4.zip.sha256",
      update::Sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  host_.AnswerMessageBox(DUI::kIdOk);
  AnswerProgressWindow("UpdateProcessDlg");
  Open();
  ASSERT_TRUE(WaitFor([this] { return ended_ == 1; }, 10000ms));
  ASSERT_EQ(started_.size(), 1u);
  // The installer is started with its path as the only argument.
  ASSERT_EQ(started_[0].size(), 1u);
  EXPECT_NE(started_[0][0].find("/Mouse-Setup-1.0.4"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(started_[0][0].c_str(), &st), 0);
  // The unpacked installer is made executable for its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(page_->ProcessDialog()->Progress(), 100);
  EXPECT_TRUE(host_.failures().empty());
}

TEST_F(UpdatePageTest, PackagedInstallationIsNotReplacedButTold) {
  server_.ServeText("/software/version", "1.0.4");
  // A program folder the page takes for a packaged installation.
  program_folder_ = "/usr/bin/";
  host_.AnswerMessageBox(DUI::kIdOk);  // download and install?
  host_.AnswerMessageBox(DUI::kIdOk);  // use the package manager
  Open();
  ASSERT_TRUE(WaitFor([this] { return host_.message_boxes().size() == 2; }));
  EXPECT_NE(host_.message_boxes()[1].text.find("package manager"), std::string::npos);
  EXPECT_TRUE(host_.modal_runs().empty());
  // No download was made: the user is told to use the package manager instead.
  EXPECT_EQ(server_.Requests("/software///Mouse-Setup-1.0.4.zip"), 0);
  // A folder under the user's home is not taken for a packaged installation.
  EXPECT_FALSE(update::IsPackagedInstall("/home/me/.local/quorvex/"));
}

}  // namespace
}  // namespace qv::test
