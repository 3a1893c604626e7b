/*
 * Runs the update checks, the downloads and the firmware transfer behind the update page, over
 * three threads. On the worker, RunTask hands checks and downloads to the network runner as jobs.
 * The jobs report back by posting window messages, which OnWindowMessage handles on the UI thread
 * by asking the user and driving the progress windows. The firmware path passes through the worker
 * twice: kFirmwareUpgrade first starts the download, FirmwareDownloadJob stores the unpacked image
 * in pending_image_ and queues kFirmwareUpgrade again, and that second run flashes it. Strings
 * shared between threads are kept under mutex_. Window access goes through host_, which Close
 * clears so that later jobs reach no window.
 */
#include "pages/update/update_page.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "i18n/language_text.h"
#include "platform/settings_store.h"
#include "update/firmware_transfer.h"
#include "update/update_service.h"
#include "update/version.h"
#include "update/zip_extract.h"

namespace qv {
namespace {

constexpr int kMouseFirmwareText = 551;
constexpr int kReceiverFirmwareText = 552;
constexpr int kLatestText = 580;
constexpr int kSoftwareCaption = 581;
constexpr int kNewVersionText = 582;
constexpr int kInstallQuestion = 583;
constexpr int kDownloading = 590;
constexpr int kUnpacking = 591;
constexpr int kUpdatingFirmware = 592;
constexpr int kUpdateComplete = 593;
constexpr int kCheckFailedText = 597;
constexpr int kUpdateFailedText = 598;
constexpr int kPackagedText = 599;

// The kind carried in wparam of the update messages. For kMsgUpdateDone, lparam is 0 on success, 1
// from Fail, and kFlashedAndBack once the restarted mouse has been read again.
constexpr int kSoftware = 1;
constexpr std::int64_t kFlashedAndBack = 2;  // lparam of kMsgUpdateDone
constexpr int kFirmware = 2;

// Uppercase hex with no prefix, so release 0x105 becomes "105", the form Dotted expects. Sixteen
// bytes hold any 32-bit value.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// "V1.05" from "105": the first character and the last two.
std::string Dotted(const std::string& version) {
  // The empty label is returned unchanged, because substr(1) on an empty string would throw.
  // Callers put the "V" in front themselves.
  const std::string label = update::FirmwareVersionLabel(version);
  return label.empty() ? label : label.substr(1);
}

int Ask(DUI::MWindow* owner, int kind, const std::string& caption, const std::string& text) {
  DUI::MessageBoxRequest request;
  request.owner = owner;
  request.kind = kind;
  request.caption = caption;
  request.text = text;
  // Returns the host's message-box result. Callers that only inform the user ignore it.
  return DUI::Manager::Host().MessageBox(request);
}

}  // namespace

UpdatePage::UpdatePage(UpdatePageOptions options)
    : options_(std::move(options)),
      policy_(options_.policy ? options_.policy : std::make_shared<update::CheckPolicy>()) {}

UpdatePage::~UpdatePage() {
  // A check or download that still runs reads this page: it ends before the page does.
  if (options_.runner != nullptr) options_.runner->CancelAndWait();
  // Close also clears host_, so anything posted later reaches no window.
  Close();
}

void UpdatePage::Build(PageHost& host) {
  host_ = &host;
  const Catalogue& catalogue = host.Session().GetCatalogue();
  std::lock_guard lock(mutex_);
  // Copied under the lock because the check and download jobs read these two strings on the
  // network runner.
  software_address_ = catalogue.software.upgrade_url;
  software_version_ = catalogue.software.version;
}

void UpdatePage::Close() {
  if (options_.runner != nullptr) options_.runner->Cancel();
  // The windows are destroyed before the pointers are released, including while a modal run may
  // still hold them.
  if (tip_) tip_->DestroyWindow();
  if (process_) process_->DestroyWindow();
  tip_.reset();
  process_.reset();
  host_ = nullptr;
}

std::string UpdatePage::LatestSoftware() const {
  std::lock_guard lock(mutex_);
  return latest_software_;
}

std::string UpdatePage::LatestFirmware() const {
  std::lock_guard lock(mutex_);
  return latest_firmware_;
}

std::string UpdatePage::LastError() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

void UpdatePage::Post(unsigned msg, std::int64_t wparam, std::int64_t lparam) {
  // Once Close has cleared host_, posts from late jobs are dropped.
  if (PageHost* host = host_.load()) host->Window().PostMessage(msg, wparam, lparam);
}

void UpdatePage::SetText(int id, const std::string& text) {
  if (PageHost* host = host_.load())
    if (auto* c = host->Window().GetControlAs<DUI::MControlFont>(id)) c->SetTitle(text);
}

void UpdatePage::SetEnabled(int id, bool enabled) {
  if (PageHost* host = host_.load())
    if (auto* c = host->Window().GetControl(id)) c->SetEnabled(enabled);
}

std::string UpdatePage::Address(const std::string& configured) const {
  return options_.rebase ? options_.rebase(configured) : configured;
}

update::HttpOptions UpdatePage::Http(const std::atomic<bool>& cancel) const {
  update::HttpOptions o = options_.http;
  o.cancel = &cancel;
  return o;
}

bool UpdatePage::Dismissed(const char* setting, const std::string& version) const {
  // True only with a settings store, a known version, and that exact version stored as declined by
  // OnUpdateFound. Only automatic checks consult it.
  return options_.settings != nullptr && !version.empty() &&
         options_.settings->ReadText(setting) == version;
}

void UpdatePage::Fail(int kind, const std::string& error) {
  {
    std::lock_guard lock(mutex_);
    // The error is stored before the post, so the UI thread's LastError() already finds it when it
    // handles kMsgUpdateDone.
    last_error_ = error;
  }
  // lparam 1 makes OnUpdateDone treat the job as failed.
  Post(kMsgUpdateDone, kind, 1);
}

// ---- version display ------------------------------------------------------------------------

void UpdatePage::VersionsChanged() {
  PageHost* host = host_.load();
  if (host == nullptr) return;
  DeviceManager& manager = host->Session().Manager();
  // The restarting mouse leaves and comes back; each scan of that closes the open message
  // boxes. "Complete" waits for the last of those jobs: the mouse is there and no re-scan is
  // queued behind this one.
  if (awaiting_restart_.load() && manager.CurrentConnection() >= 0 &&
      host->Session().Tasks().Empty() && awaiting_restart_.exchange(false))
    Post(kMsgUpdateDone, kFirmware, kFlashedAndBack);
  // Both lines are reset to their bare captions. If no connection or release is known, the code
  // returns below and the lines stay that way.
  SetText(kMouseVersion, LookupText(kMouseFirmwareText));
  SetText(kReceiverVersion, LookupText(kReceiverFirmwareText));
  SetText(kMouseStatus, "");
  SetText(kReceiverStatus, "");
  const int mode = manager.CurrentConnection();
  std::uint32_t release = 0;
  if (mode < 0 || !manager.ReleaseOfMode(mode, release)) return;
  const std::string version = Hex(release);
  // Connection mode 1 shows the version on the receiver line. Any other mode shows it on the mouse
  // line, and only that line's button is enabled.
  if (mode == 1) {
    SetText(kReceiverVersion, LookupText(kReceiverFirmwareText) + ": V" + Dotted(version));
    SetText(kReceiverStatus, LookupText(kLatestText));
    SetEnabled(kMouseFirmwareButton, false);
    SetEnabled(kReceiverFirmwareButton, true);
  } else {
    SetText(kMouseVersion, LookupText(kMouseFirmwareText) + ": V" + Dotted(version));
    SetText(kMouseStatus, LookupText(kLatestText));
    SetEnabled(kMouseFirmwareButton, true);
    SetEnabled(kReceiverFirmwareButton, false);
  }
}

void UpdatePage::ApplyTexts() {
  VersionsChanged();  // the version lines, in the new language (nothing before Build)
}

// ---- worker: hand the jobs over ----------------------------------------------------------------

bool UpdatePage::RunTask(DeviceTask code, std::int32_t) {
  PageHost* host = host_.load();
  // False means the task was not taken. Every handled code returns true, even when it decides to
  // do nothing.
  if (host == nullptr || options_.runner == nullptr) return false;
  switch (code) {
    case task::kSoftwareCheck: {
      // The first check is the one of the start; later ones come from the user's button.
      const bool automatic = software_checks_.fetch_add(1) == 0;
      options_.runner->Post([this, automatic](const std::atomic<bool>& cancel) {
        SoftwareCheckJob(automatic, cancel);
      });
      return true;
    }
    case task::kFirmwareCheck: {
      // OnControl sets the flag just before queueing a user check. Reading it also clears it, so
      // any later queued check counts as automatic again.
      const bool automatic = !user_firmware_check_.exchange(false);
      DeviceManager& manager = host->Session().Manager();
      std::uint32_t release = 0;
      // Only a mouse on its cable has its firmware checked (and updated).
      if (manager.CurrentConnection() != 0 || !manager.ReleaseOfMode(0, release)) return true;
      const std::string address = host->Session().State().firmware_url();
      if (address.empty()) return true;
      options_.runner->Post(
          [this, automatic, address, current = Hex(release)](const std::atomic<bool>& cancel) {
            FirmwareCheckJob(automatic, address, current, cancel);
          });
      return true;
    }
    case task::kSoftwareDownload:
      options_.runner->Post(
          [this](const std::atomic<bool>& cancel) { SoftwareDownloadJob(cancel); });
      return true;
    case task::kFirmwareUpgrade: {
      bool flash = false;
      {
        std::lock_guard lock(mutex_);
        // An image left by FirmwareDownloadJob means this is the second pass, which does the
        // transfer.
        flash = pending_image_.has_value();
      }
      if (flash) {
        FlashOnWorker();
        return true;
      }
      if (host->Session().Manager().CurrentConnection() != 0) {
        // The check runs on the first pass before any download, so a mouse off its cable fails at
        // once.
        Fail(kFirmware, update::FlashOutcomeText(update::FlashOutcome::kNotCable));
        return true;
      }
      {
        std::lock_guard lock(mutex_);
        firmware_address_ = host->Session().State().firmware_url();
      }
      // The bar starts at 5 %, and the download's progress continues from there.
      Post(kMsgUpdateStep, kDownloading, 5);
      options_.runner->Post(
          [this](const std::atomic<bool>& cancel) { FirmwareDownloadJob(cancel); });
      return true;
    }
    default:
      return false;
  }
}

// ---- network runner: checks ------------------------------------------------------------------

bool UpdatePage::WaitStartDelay(const std::atomic<bool>& cancel) {
  // Only the first caller waits. exchange(true) marks the delay as done even if this wait is then
  // cancelled, so no later check waits again.
  if (start_delay_done_.exchange(true)) return true;
  // Every copy starts with the session: spread the morning log-in over ten minutes. The
  // runner takes one job at a time, so the checks queued behind this one wait too.
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::seconds(policy_->StartDelay(options_.autostarted));
  while (std::chrono::steady_clock::now() < until) {
    // The deadline is polled every 100 ms, so a cancel ends the wait within about that time.
    if (cancel) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

void UpdatePage::SoftwareCheckJob(bool automatic, const std::atomic<bool>& cancel) {
  // The no-check setting stops only automatic checks. A check from the user's button runs
  // regardless.
  if (automatic && options_.settings != nullptr &&
      options_.settings->ReadInt(kNoUpdateCheckSetting) != 0)
    return;
  if (automatic && !WaitStartDelay(cancel)) return;
  std::string address;
  std::string current;
  {
    std::lock_guard lock(mutex_);
    // Address() applies options_.rebase, when one is set, to the configured address.
    address = Address(software_address_);
    current = software_version_;
  }
  if (address.empty()) return;
  update::CheckState state;
  if (options_.settings != nullptr)
    state = update::CheckPolicy::Load(*options_.settings, "SoftwareCheck");
  // The policy may refuse the check, for example by its stored state. In that case nothing is
  // posted, even for a user check.
  if (!policy_->MayCheck(state, automatic)) return;
  update::HttpOptions o = Http(cancel);
  policy_->Prepare(state, o);
  const update::VersionCheck check = update::CheckSoftware(address, current, o, state.last_version);
  // The response is recorded and saved even when the job was cancelled meanwhile. Only the
  // reaction is skipped.
  policy_->Record(state, check.response, check.answered ? check.latest : std::string());
  if (options_.settings != nullptr)
    update::CheckPolicy::Save(*options_.settings, "SoftwareCheck", state);
  if (cancel) return;
  if (!check.answered) {
    {
      std::lock_guard lock(mutex_);
      // Clearing the latest version means a later SoftwareDownloadJob fails with "no version to
      // download" rather than fetch an old one.
      latest_software_.clear();
      last_error_ = check.error;
    }
    if (!automatic) Post(kMsgCheckFailed, kSoftware);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    latest_software_ = check.latest;
  }
  // 1: a newer version exists; 2: up to date.
  software_state_ = check.newer ? 1 : 2;
  // A version the user declined earlier is offered again only by a user check.
  if (check.newer && !(automatic && Dismissed(kDismissedSoftwareSetting, check.latest)))
    Post(kMsgUpdateFound, kSoftware, 1);
}

void UpdatePage::FirmwareCheckJob(bool automatic, std::string address, std::string current,
                                  const std::atomic<bool>& cancel) {
  if (automatic && options_.settings != nullptr &&
      options_.settings->ReadInt(kNoUpdateCheckSetting) != 0)
    return;
  if (automatic && !WaitStartDelay(cancel)) return;
  update::CheckState state;
  if (options_.settings != nullptr)
    state = update::CheckPolicy::Load(*options_.settings, "FirmwareCheck");
  if (!policy_->MayCheck(state, automatic)) return;
  update::HttpOptions o = Http(cancel);
  policy_->Prepare(state, o);
  const update::VersionCheck check =
      update::CheckFirmware(Address(address), current, o, state.last_version);
  policy_->Record(state, check.response, check.answered ? check.latest : std::string());
  if (options_.settings != nullptr)
    update::CheckPolicy::Save(*options_.settings, "FirmwareCheck", state);
  if (cancel) return;
  if (!check.answered) {
    {
      std::lock_guard lock(mutex_);
      latest_firmware_.clear();
      last_error_ = check.error;
    }
    // No answer is no news: never "You have the latest version".
    SetText(kMouseStatus, LookupText(kCheckFailedText));
    if (!automatic) Post(kMsgCheckFailed, kFirmware);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    latest_firmware_ = check.latest;
  }
  if (check.newer) {
    firmware_state_ = 1;
    // Shown as, for example, "…: V1.05", and the mouse button is enabled to start the update.
    SetText(kMouseStatus, LookupText(kNewVersionText) + ": V" + Dotted(check.latest));
    SetEnabled(kMouseFirmwareButton, true);
    if (!(automatic && Dismissed(kDismissedFirmwareSetting, check.latest)))
      Post(kMsgUpdateFound, kFirmware, 1);
  } else {
    firmware_state_ = 2;
    SetText(kMouseStatus, LookupText(kLatestText));
  }
}

// ---- network runner: downloads ---------------------------------------------------------------

void UpdatePage::SoftwareDownloadJob(const std::atomic<bool>& cancel) {
  std::string address;
  std::string latest;
  {
    std::lock_guard lock(mutex_);
    address = Address(software_address_);
    latest = latest_software_;
  }
  // Fail posts kMsgUpdateDone with the failure flag, which ends the progress window that
  // RunProgressWindow opened.
  if (latest.empty()) return Fail(kSoftware, "no version to download");
  update::HttpOptions o = Http(cancel);
  o.max_bytes = update::kMaxPackageBytes;
  o.total_timeout = std::chrono::milliseconds(0);
  // The percent travels in lparam. The UI thread shows it only while the software progress window
  // exists.
  o.progress = [this](int percent) { Post(kMsgDownloadProgress, 0, percent); };
  const update::PackageFetch fetch =
      update::FetchPackage(update::SoftwarePackageUrl(address, latest), options_.temp_folder,
                           update::InstallerName(latest), o);
  if (!fetch.ok) return Fail(kSoftware, fetch.error);
  ::chmod(fetch.wanted.c_str(), 0700);
  {
    std::lock_guard lock(mutex_);
    // Kept for OnUpdateDone, which starts the installer, or removes its folder when it cannot be
    // started.
    installer_ = fetch.wanted;
    installer_folder_ = fetch.folder;
  }
  Post(kMsgUpdateDone, kSoftware, 0);
}

void UpdatePage::FirmwareDownloadJob(const std::atomic<bool>& cancel) {
  std::string address;
  std::string latest;
  {
    std::lock_guard lock(mutex_);
    address = Address(firmware_address_);
    latest = latest_firmware_;
  }
  if (latest.empty() || address.empty()) return Fail(kFirmware, "no firmware to download");
  update::HttpOptions o = Http(cancel);
  // The firmware package is capped at 8 MiB (8 << 20 bytes).
  o.max_bytes = 8u << 20;
  o.total_timeout = std::chrono::milliseconds(0);
  // The download fills the bar up to 7 %, as unpacking follows.
  o.progress = [this](int percent) { Post(kMsgUpdateStep, kDownloading, 5 + percent * 2 / 100); };
  const update::PackageFetch fetch =
      update::FetchPackage(update::FirmwarePackageUrl(address, latest), options_.temp_folder,
                           update::FirmwareImageName(latest), o);
  if (!fetch.ok) return Fail(kFirmware, fetch.error);
  Post(kMsgUpdateStep, kUnpacking, 7);
  std::string error;
  std::optional<std::vector<std::uint8_t>> image = update::ReadFirmwareImage(fetch.wanted, error);
  // The run folder is removed whether or not the image could be read. Only the bytes in memory are
  // kept.
  update::RemoveRunFolder(fetch.folder);
  if (!image) return Fail(kFirmware, error);
  Post(kMsgUpdateStep, kUnpacking, 10);
  {
    std::lock_guard lock(mutex_);
    // Storing the image is what makes the next kFirmwareUpgrade flash instead of downloading
    // again.
    pending_image_ = std::move(image);
  }
  // The transfer itself is HID work: back to the worker.
  if (PageHost* host = host_.load()) host->Session().QueueTask(task::kFirmwareUpgrade);
}

// ---- worker: the transfer ----------------------------------------------------------------------

void UpdatePage::FlashOnWorker() {
  std::vector<std::uint8_t> image;
  {
    std::lock_guard lock(mutex_);
    // The image is moved out and the optional reset. After this transfer, a new kFirmwareUpgrade
    // starts again from the download. RunTask has already checked that an image is present.
    image = std::move(*pending_image_);
    pending_image_.reset();
  }
  PageHost* host = host_.load();
  if (host == nullptr) return;
  update::FlashOptions options;
  options.progress = [this](int percent) { Post(kMsgUpdateStep, kUpdatingFirmware, percent); };
  const update::FlashOutcome outcome =
      update::FlashImage(host->Session().Manager(), image, options);
  // Every outcome other than kDone fails with its own text, and the progress window is ended
  // through kMsgUpdateDone.
  if (outcome != update::FlashOutcome::kDone)
    return Fail(kFirmware, update::FlashOutcomeText(outcome));
  // The mouse restarts with its new firmware, and its leaving closes the open message boxes.
  // The jobs of its removal and arrival run on this worker after this one, so the flag is
  // set before the read-back that reports it back.
  awaiting_restart_ = true;
  Post(kMsgUpdateStep, kUpdateComplete, 100);
  // lparam 0 only closes the window as a success. The "complete" message waits for VersionsChanged
  // to post kFlashedAndBack.
  Post(kMsgUpdateDone, kFirmware, 0);
}

// ---- UI thread --------------------------------------------------------------------------------

int UpdatePage::OnControl(int id, int code, int) {
  // Only activations act. Every control notification is reported as handled.
  if (code != DUI::kNotifyActivate) return 1;
  PageHost* host = host_.load();
  if (host == nullptr) return 1;
  if (id == kMouseFirmwareButton) {
    // Without a firmware address, there is nothing to check, and the latest-version message is
    // shown at once.
    if (host->Session().State().firmware_url().empty()) {
      Ask(&host->Window(), 0, LookupText(kMouseFirmwareText), LookupText(kLatestText));
      return 1;
    }
    user_firmware_check_ = true;
    host->Session().QueueTask(task::kFirmwareCheck);
  } else if (id == kReceiverFirmwareButton) {
    // The receiver button never checks; it only shows the latest-version message.
    Ask(&host->Window(), 0, LookupText(kReceiverFirmwareText), LookupText(kLatestText));
  }
  return 1;
}

std::int64_t UpdatePage::OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t lparam) {
  switch (msg) {
    case kMsgUpdateFound:
      OnUpdateFound(static_cast<int>(wparam));
      return 1;
    case kMsgDownloadProgress:
      if (process_ && process_->IsCreated())
        process_->SetProgress(LookupText(kDownloading), static_cast<int>(lparam));
      return 1;
    case kMsgUpdateStep:
      if (tip_ && tip_->IsCreated())
        tip_->SetProgress(LookupText(static_cast<int>(wparam)), static_cast<int>(lparam));
      return 1;
    case kMsgUpdateDone:
      if (lparam == kFlashedAndBack) {
        if (PageHost* host = host_.load())
          Ask(&host->Window(), 0, LookupText(kMouseFirmwareText), LookupText(kUpdateComplete));
        return 1;
      }
      // Here lparam is 0 for success or 1 from Fail.
      OnUpdateDone(static_cast<int>(wparam), lparam == 0);
      return 1;
    case kMsgCheckFailed: {
      PageHost* host = host_.load();
      if (host == nullptr) return 1;
      // The caption follows the kind in wparam, and the error text comes from the job's
      // last_error_.
      Ask(&host->Window(), 0,
          LookupText(wparam == kSoftware ? kSoftwareCaption : kMouseFirmwareText),
          LookupText(kCheckFailedText) + " " + LastError());
      return 1;
    }
    default:
      return 0;
  }
}

void UpdatePage::OnUpdateFound(int kind) {
  PageHost* host = host_.load();
  if (host == nullptr) return;
  DUI::MWindow* owner = &host->Window();
  if (kind == kSoftware) {
    const std::string latest = LatestSoftware();
    if (latest.empty()) return;
    const std::string text =
        LookupText(kNewVersionText) + ":V" + latest + ", " + LookupText(kInstallQuestion);
    // Any answer other than kIdOk stores this version as declined, so automatic checks stop
    // offering it.
    if (Ask(owner, 4, LookupText(kSoftwareCaption), text) != DUI::kIdOk) {
      if (options_.settings != nullptr)
        options_.settings->WriteText(kDismissedSoftwareSetting, latest);
      return;
    }
    // For a packaged installation, nothing is downloaded.
    if (update::IsPackagedInstall(options_.program_folder)) {
      // The distribution's package manager owns this installation.
      Ask(owner, 0, LookupText(kSoftwareCaption), LookupText(kPackagedText));
      return;
    }
    RunProgressWindow(kSoftware);
  } else if (kind == kFirmware) {
    const std::string latest = LatestFirmware();
    if (latest.empty()) return;
    const std::string text =
        LookupText(kNewVersionText) + ":V" + Dotted(latest) + ", " + LookupText(kInstallQuestion);
    if (Ask(owner, 4, LookupText(kMouseFirmwareText), text) != DUI::kIdOk) {
      if (options_.settings != nullptr)
        options_.settings->WriteText(kDismissedFirmwareSetting, latest);
      return;
    }
    RunProgressWindow(kFirmware);
  }
}

void UpdatePage::RunProgressWindow(int kind) {
  PageHost* host = host_.load();
  if (host == nullptr) return;
  // The window exists before its task is queued, so the job's end always finds it; a job
  // that ended before the modal run began is not waited for.
  job_finished_ = false;
  UpdateProgressDlg* dialog = nullptr;
  if (kind == kSoftware) {
    // A window left from an earlier run is destroyed before it is replaced.
    if (process_) process_->DestroyWindow();
    process_ = std::make_unique<UpdateProcessDlg>();
    // If creation fails, the task is not queued, so no job runs without its window.
    if (!process_->CreateCentred(&host->Window())) return;
    process_->SetProgress(LookupText(kDownloading), 0);
    dialog = process_.get();
    host->Session().QueueTask(task::kSoftwareDownload);
  } else {
    if (tip_) tip_->DestroyWindow();
    tip_ = std::make_unique<UpdateTipDlg>();
    if (!tip_->CreateCentred(&host->Window())) return;
    tip_->SetProgress(LookupText(kDownloading), 0);
    dialog = tip_.get();
    host->Session().QueueTask(task::kFirmwareUpgrade);
  }
  // The modal loop ends from OnUpdateDone, which EndModals the dialog when the job's
  // kMsgUpdateDone arrives.
  if (!job_finished_) dialog->ShowModal(DUI::kSwShow);
}

void UpdatePage::OnUpdateDone(int kind, bool ok) {
  PageHost* host = host_.load();
  // Set before anything else, so that a RunProgressWindow that has not yet started its modal run
  // skips it.
  job_finished_ = true;
  UpdateProgressDlg* dialog = kind == kSoftware ? static_cast<UpdateProgressDlg*>(process_.get())
                                                : static_cast<UpdateProgressDlg*>(tip_.get());
  if (dialog != nullptr) {
    // The window is only hidden, not destroyed. The next RunProgressWindow or Close destroys it.
    if (dialog->IsModalRunning()) dialog->EndModal(ok ? DUI::kIdOk : DUI::kIdCancel);
    dialog->ShowWindow(DUI::kSwHide);
  }
  // The modal run is ended even without a host; only the messages to the user need the window.
  if (host == nullptr) return;
  DUI::MWindow* owner = &host->Window();
  const int caption = kind == kSoftware ? kSoftwareCaption : kMouseFirmwareText;
  if (!ok) {
    Ask(owner, 0, LookupText(caption), LookupText(kUpdateFailedText) + " " + LastError());
    return;
  }
  if (kind == kFirmware) {
    firmware_state_ = 2;
    // "Complete" is said once the restarted mouse is back and read (VersionsChanged).
    return;
  }
  std::string installer;
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    installer = installer_;
    folder = installer_folder_;
  }
  // Without a start_program option, the download counts as failed, and its folder is removed just
  // as when starting fails.
  if (!options_.start_program || !options_.start_program({installer})) {
    update::RemoveRunFolder(folder);
    {
      std::lock_guard lock(mutex_);
      last_error_ = "the installer could not be started";
    }
    Ask(owner, 0, LookupText(caption), LookupText(kUpdateFailedText) + " " + LastError());
    return;
  }
  // The installer replaces this program: end it through the window, which lets go of the
  // single-instance lock first.
  if (options_.end_program) options_.end_program();
}

}  // namespace qv
