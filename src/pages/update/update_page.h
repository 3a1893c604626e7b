#pragma once
// The updates of the settings tab: the version lines of mouse and receiver, the software and
// firmware checks (tasks 23 and 24), the software update (26) and the firmware update (27)
// with their progress windows.
//
// Threads: the worker only hands the jobs over; checks, downloads and unpacking run on the
// network runner, so a stalled server never holds up a DPI change. Only the transfer of the
// image into the mouse runs on the worker, like every other HID job. Results reach the UI
// thread as posted window messages.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pages/page.h"
#include "pages/update/update_dialogs.h"
#include "update/check_policy.h"
#include "update/http_client.h"
#include "update/network_runner.h"

namespace qv {

class SettingsStore;

// Values of the settings file: "NoUpdateCheck=1" turns the automatic checks off; the
// versions the user declined are not offered again by an automatic check.
inline constexpr const char* kNoUpdateCheckSetting = "NoUpdateCheck";
inline constexpr const char* kDismissedSoftwareSetting = "DismissedSoftware";
inline constexpr const char* kDismissedFirmwareSetting = "DismissedFirmware";

struct UpdatePageOptions {
  update::NetworkRunner* runner = nullptr;      // required
  SettingsStore* settings = nullptr;            // null: nothing remembered, checks always on
  std::string temp_folder;                      // run folders of downloads go below it
  std::string program_folder;                   // a packaged install is not replaced
  bool autostarted = false;                     // the first automatic check waits 1 to 10 minutes
  update::HttpOptions http;                     // time-outs
  std::shared_ptr<update::CheckPolicy> policy;  // null: the wall clock and real dice
  // Rewrites the configured addresses (a test server); null keeps them.
  std::function<std::string(const std::string&)> rebase;
  std::function<bool(const std::vector<std::string>&)> start_program;  // without a shell
  std::function<void()> end_program;                                   // UI thread
};

class UpdatePage final : public Page {
 public:
  static constexpr int kMouseVersion = 243;
  static constexpr int kReceiverVersion = 244;
  static constexpr int kMouseStatus = 246;
  static constexpr int kReceiverStatus = 247;
  static constexpr int kMouseFirmwareButton = 248;
  static constexpr int kReceiverFirmwareButton = 249;

  explicit UpdatePage(UpdatePageOptions options);
  ~UpdatePage() override;

  PageId Id() const override { return PageId::kUpdate; }
  void Build(PageHost& host) override;
  void Close() override;
  int OnControl(int id, int code, int value) override;
  std::int64_t OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t lparam) override;
  void ApplyTexts() override;
  bool RunTask(DeviceTask code, std::int32_t profile) override;
  void VersionsChanged() override;

  // State for the window and tests.
  int SoftwareState() const {
    return software_state_.load();
  }  // 0 not checked, 1 newer, 2 up to date
  int FirmwareState() const { return firmware_state_.load(); }
  std::string LatestSoftware() const;
  std::string LatestFirmware() const;
  UpdateTipDlg* TipDialog() { return tip_.get(); }
  UpdateProcessDlg* ProcessDialog() { return process_.get(); }
  // The last failure of an update job, as shown to the user.
  std::string LastError() const;

 private:
  // The first automatic check after an autostart waits a random 1 to 10 minutes; false when
  // cancelled meanwhile.
  bool WaitStartDelay(const std::atomic<bool>& cancel);
  void SoftwareCheckJob(bool automatic, const std::atomic<bool>& cancel);
  void FirmwareCheckJob(bool automatic, std::string address, std::string current,
                        const std::atomic<bool>& cancel);
  void SoftwareDownloadJob(const std::atomic<bool>& cancel);
  void FirmwareDownloadJob(const std::atomic<bool>& cancel);
  void FlashOnWorker();
  void Post(unsigned msg, std::int64_t wparam = 0, std::int64_t lparam = 0);
  void Fail(int kind, const std::string& error);
  void OnUpdateFound(int kind);
  void OnUpdateDone(int kind, bool ok);
  void RunProgressWindow(int kind);
  std::string Address(const std::string& configured) const;
  update::HttpOptions Http(const std::atomic<bool>& cancel) const;
  bool Dismissed(const char* setting, const std::string& version) const;
  void SetText(int id, const std::string& text);
  void SetEnabled(int id, bool enabled);

  UpdatePageOptions options_;
  std::shared_ptr<update::CheckPolicy> policy_;
  std::atomic<PageHost*> host_{nullptr};
  std::atomic<int> software_state_{0};
  std::atomic<int> firmware_state_{0};
  std::atomic<int> software_checks_{0};
  std::atomic<bool> user_firmware_check_{false};
  std::atomic<bool> start_delay_done_{false};
  std::atomic<bool> job_finished_{false};
  std::atomic<bool> awaiting_restart_{false};
  mutable std::mutex mutex_;
  std::string latest_software_;
  std::string latest_firmware_;
  std::string software_address_;
  std::string software_version_;
  std::string firmware_address_;
  std::string last_error_;
  std::string installer_;
  std::string installer_folder_;
  std::optional<std::vector<std::uint8_t>> pending_image_;
  std::unique_ptr<UpdateTipDlg> tip_;
  std::unique_ptr<UpdateProcessDlg> process_;
};

}  // namespace qv
