// The main window on the virtual mouse, headless: a per-test user (settings folder), the
// shipped catalogue and language files beside the test binary, a HID layer that records what
// is written, and pages that record what the frame asks of them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/device_main_dlg.h"
#include "support/ui_test_support.h"
#include "catalog/catalogue.h"
#include "i18n/language_text.h"
#include "platform/app_context.h"
#include "platform/ctx_test_util.h"
#include "platform/folders.h"
#include "protocol/commands.h"
#include "sim/sim_model.h"
#include "sim/virtual_mouse.h"
#include "store/config_keys.h"
#include "store/config_store.h"

namespace qv::test {

inline constexpr std::int32_t kStrixPro = 120;  // cable and receiver
inline constexpr std::int32_t kLance = 111;     // cable only
inline constexpr std::int32_t kShade = 125;     // cable and receiver

// Records the command byte of every write and counts scans and reads.
class RecordingBackend : public HidBackend {
 public:
  // Enumeration and opening go through to the wrapped backend; every handle that opens is wrapped
  // so that its writes and reads are recorded here.
  explicit RecordingBackend(std::shared_ptr<HidBackend> inner) : inner_(std::move(inner)) {}

  std::vector<HidDeviceInfo> Enumerate() override {
    // The count is taken before forwarding, so a test can tell whether any scan happened at all.
    enumerations.fetch_add(1);
    return inner_->Enumerate();
  }
  std::unique_ptr<HidHandle> Open(const std::string& path) override {
    auto handle = inner_->Open(path);
    // A failed open is passed on as a failure; only handles that opened are wrapped.
    if (!handle) return nullptr;
    return std::make_unique<Handle>(*this, std::move(handle));
  }

  // A copy is returned under the lock, so the test can read while another thread appends.
  std::vector<std::uint8_t> Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  // Writes of one command, with the data byte at `byte` of each.
  std::vector<std::uint8_t> WritesOf(std::uint8_t command, std::size_t byte) const {
    // writes_ and frames_ are appended together in Handle::Write, so index i of each belongs to
    // the same report; byte must be below the frame size.
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < writes_.size(); ++i)
      if (writes_[i] == command) out.push_back(frames_[i][byte]);
    return out;
  }
  // Every written report of one command, whole.
  std::vector<protocol::Frame> FramesOf(std::uint8_t command) const {
    // Frames are kept whole, so a test can inspect any data byte of a report, not only the one
    // WritesOf picks.
    std::lock_guard lock(mutex_);
    std::vector<protocol::Frame> out;
    for (std::size_t i = 0; i < writes_.size(); ++i)
      if (writes_[i] == command) out.push_back(frames_[i]);
    return out;
  }
  // Both lists are cleared under one lock, which keeps them index-aligned.
  void ClearWrites() {
    std::lock_guard lock(mutex_);
    writes_.clear();
    frames_.clear();
  }

  // Counters are atomic because the handles update them from whatever thread reads or scans, while
  // the test reads them without the mutex.
  std::atomic<int> enumerations{0};
  std::atomic<int> reads{0};
  std::function<void(std::uint8_t)> on_write;  // called after each write, with its command

 private:
  // Decorates one opened handle; PrepareWait passes straight through, and only Write and Read are
  // recorded.
  class Handle : public HidHandle {
   public:
    Handle(RecordingBackend& owner, std::unique_ptr<HidHandle> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    // The report is forwarded first and recorded whatever the inner write returned; byte 1 is
    // taken as the command, so reports of length 0 or 1 are forwarded but not recorded.
    int Write(const std::uint8_t* data, std::size_t length) override {
      const int n = inner_->Write(data, length);
      if (length > 1) {
        {
          std::lock_guard lock(owner_.mutex_);
          owner_.writes_.push_back(data[1]);
          protocol::Frame frame{};
          // A report longer than a Frame is cut to the frame's size; a shorter one leaves the
          // remaining bytes zero.
          for (std::size_t i = 0; i < length && i < frame.size(); ++i) frame[i] = data[i];
          owner_.frames_.push_back(frame);
        }
        // The callback runs after the lock is released, so it may call Writes or ClearWrites
        // without deadlocking on mutex_.
        if (owner_.on_write) owner_.on_write(data[1]);
      }
      return n;
    }
    int Read(std::uint8_t* data, std::size_t length, int timeout_ms) override {
      owner_.reads.fetch_add(1);
      return inner_->Read(data, length, timeout_ms);
    }
    int PrepareWait(int& fd, int& wait_ms) override { return inner_->PrepareWait(fd, wait_ms); }

   private:
    // This is a reference back to the backend, so a handle must not outlive the RecordingBackend
    // that opened it.
    RecordingBackend& owner_;
    std::unique_ptr<HidHandle> inner_;
  };

  std::shared_ptr<HidBackend> inner_;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> writes_;
  std::vector<protocol::Frame> frames_;
};

// The pages' side of the session's events.
class RecordingSink : public SessionEvents {
 public:
  // The count is atomic; the three lists are appended under mutex, and tests reading them should
  // take it too.
  void DpiStageCountChanged() override { rebuilt.fetch_add(1); }
  void DpiStageChanged(int index) override {
    std::lock_guard lock(mutex);
    selected_stages.push_back(index);
  }
  void ShowDpiPopup(int value) override {
    std::lock_guard lock(mutex);
    popups.push_back(value);
  }
  void ModelChanged(const ModelState& model) override {
    std::lock_guard lock(mutex);
    models.push_back(model.name);
  }

  std::mutex mutex;
  std::atomic<int> rebuilt{0};
  std::vector<int> selected_stages;
  std::vector<int> popups;
  std::vector<std::string> models;
};

// One page per tab that records what the frame asks of it. The first page also records the
// tasks it is asked to run and hands the session's events to `sink`.
class RecordingFeatures {
 public:
  // One forwarded OnControl call: which page received it, plus the control id and notification
  // code; operator== lets a whole vector of calls be compared at once.
  struct PageCall {
    PageId page;
    int id;
    int code;
    friend bool operator==(const PageCall&, const PageCall&) = default;
  };

  // One page is built per tab, in this order; first is true only on the first push, while pages_
  // is still empty, so only the keys page records tasks and forwards events.
  explicit RecordingFeatures(RecordingSink& sink) : sink_(sink) {
    for (PageId id : {PageId::kKeys, PageId::kPerformance, PageId::kMacros, PageId::kLight,
                      PageId::kSettings})
      pages_.push_back(std::make_unique<OnePage>(*this, id, pages_.empty()));
  }

  // The raw pointers stay owned by pages_, so a window given them must be destroyed before this
  // object.
  std::vector<Page*> Pages() {
    std::vector<Page*> out;
    for (auto& p : pages_) out.push_back(p.get());
    return out;
  }

  // A copy is taken under the lock because RunTask appends from the thread that runs tasks.
  std::vector<DeviceTask> Tasks() {
    std::lock_guard lock(mutex);
    return tasks;
  }

  std::mutex mutex;
  std::vector<PageCall> page_calls;
  std::vector<DeviceTask> tasks;
  // Set before Start; RunTask sleeps slow_for when given slow_task. With the defaults, task 0
  // sleeps zero time.
  DeviceTask slow_task = 0;
  std::chrono::milliseconds slow_for{0};

 private:
  class OnePage final : public Page {
   public:
    OnePage(RecordingFeatures& owner, PageId id, bool first)
        : owner_(owner), id_(id), first_(first) {}
    PageId Id() const override { return id_; }
    // Every control call is answered with 1, so a 0 from the window means no page was called.
    int OnControl(int id, int code, int) override {
      std::lock_guard lock(owner_.mutex);
      owner_.page_calls.push_back({id_, id, code});
      return 1;
    }
    // Pages other than the first neither record nor sleep; every page returns false.
    bool RunTask(DeviceTask code, std::int32_t) override {
      if (!first_) return false;
      {
        std::lock_guard lock(owner_.mutex);
        owner_.tasks.push_back(code);
      }
      // The sleep happens outside the lock, so Tasks() is not blocked while the slow job runs.
      if (owner_.slow_task == code) std::this_thread::sleep_for(owner_.slow_for);
      return false;
    }
    // Only the first page forwards to the sink; the same call on any other page is dropped.
    void DpiStageCountChanged() override {
      if (first_) owner_.sink_.DpiStageCountChanged();
    }
    void DpiStageChanged(int index) override {
      if (first_) owner_.sink_.DpiStageChanged(index);
    }
    void ShowDpiPopup(int value) override {
      if (first_) owner_.sink_.ShowDpiPopup(value);
    }
    void ModelChanged(const ModelState& model) override {
      if (first_) owner_.sink_.ModelChanged(model);
    }

   private:
    RecordingFeatures& owner_;
    PageId id_;
    bool first_;
  };

  RecordingSink& sink_;
  std::vector<std::unique_ptr<OnePage>> pages_;
};

// The program folder of the tests: the build's bin folder beside the test binary, which holds
// the shipped data, wherever the test is started from.
inline std::string ProgramFolder() { return ::qv::ProgramFolder(); }

// Selects a model in the list as the user does.
inline bool Choose(DUI::MDialog& window, std::int32_t type) {
  // The first list entry with the given device type is selected by its index, the way a click
  // would select it; if the type is not listed, the result is false.
  auto* list = window.GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
  const auto devices = list->GetDevices();
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (devices[i].device_type == type)
      return window.SelectItem(ctl::kDeviceList, static_cast<int>(i));
  return false;
}

class MainWindowTest : public ::testing::Test {
 protected:
  // SetUp resets the global context onto folders under this test's home_, then builds the chain
  // virtual mouse → RecordingBackend → DeviceManager, so every report the manager writes is
  // recorded before it reaches the mouse.
  void SetUp() override {
    AppContext& context = AppContext::Get();
    context.Reset();
    context.SetApplicationName("Quorvex");
    context.SetProgramFolder(ProgramFolder());
    context.SetSettingsFolder(home_ / "config/Quorvex/");
    context.SetDataFolder(home_ / "data/Quorvex Files/");
    ASSERT_TRUE(PrepareDataFolder(context.data_folder()));
    context.SetCurrentLanguage(1033);
    DUI::Manager::SetDeviceName("Quorvex");

    // The virtual mouse is described from the shipped catalogue's models and entries, so the
    // simulated models match what the window lists.
    const Catalogue catalogue = ReadCatalogue(CataloguePath(ProgramFolder()), ProgramFolder());
    ASSERT_TRUE(catalogue.loaded) << "config.xml beside the test binary";
    std::vector<sim::NamedModel> named;
    for (const ModelEntry& m : catalogue.models) named.push_back({m.name, m.device_type});
    mouse_ = std::make_shared<sim::VirtualMouse>(sim::DescribeModels(named, catalogue.entries));
    backend_ = std::make_shared<RecordingBackend>(mouse_);
    manager_ = std::make_unique<DeviceManager>(backend_);
    // The short timings, a 4ms answer timeout and a 5ms retry delay, keep tests quick when the
    // mouse does not answer.
    DeviceTimings timings;
    timings.answer_read_timeout_ms = 4;
    timings.info_retry_delay = std::chrono::milliseconds(5);
    manager_->SetTimings(timings);
    events_ = std::make_unique<VirtualMouseEventSource>(mouse_);
  }

  // The window goes before the event source it was given a raw pointer to; the final Pump delivers
  // any messages still queued.
  void TearDown() override {
    window_.reset();
    events_.reset();
    Pump();
  }

  // The options point into fixture members (manager, event source, pages, store); window_ is
  // declared after all of them, so it is destroyed first.
  MainWindowOptions Options() {
    MainWindowOptions options;
    options.manager = manager_.get();
    options.events = events_.get();
    options.pages = features_.Pages();
    options.store = &store_;
    options.timings.removal_settle = std::chrono::milliseconds(5);
    // Ending the process and opening a link are only recorded; open_url always reports success.
    options.end_process = [this](int) { ended_.fetch_add(1); };
    options.open_url = [this](const std::string& url) {
      urls_.push_back(url);
      return true;
    };
    return options;
  }

  // Creates and initialises the window; the worker starts with tasks 1 and 23.
  DeviceMainDlg& Start(MainWindowOptions options) {
    // The new window is constructed before any window still held in window_ is destroyed, which is
    // why tests reset window_ before starting again.
    window_ = std::make_unique<DeviceMainDlg>(std::move(options));
    EXPECT_TRUE(window_->CreateMain());
    return *window_;
  }
  DeviceMainDlg& Start() { return Start(Options()); }

  // Delivers UI messages until one pump handles none.
  static void Pump() {
    while (DUI::Manager::Pump() > 0) {
    }
  }

  // Every event handed over, every task run, the worker between steps; UI messages delivered.
  bool WaitIdle(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    // Idle means no pending mouse events, an empty task queue and a worker that is not busy; this
    // has to hold on five looks in a row about 2ms apart, so a task queued between two worker
    // steps resets the count. The result is false after the limit, 10s by default.
    const auto end = std::chrono::steady_clock::now() + limit;
    int quiet = 0;
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      const bool idle = events_->Pending() == 0 && window_->Tasks().Empty() && !window_->IsBusy();
      quiet = idle ? quiet + 1 : 0;
      if (quiet >= 5) return true;  // stays idle across several looks
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Polls the condition every millisecond while pumping UI messages, then checks once more after
  // the limit, so a condition met right at the deadline still counts.
  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
  }

  DUI::CDeviceList& List() { return *window_->GetControlAs<DUI::CDeviceList>(ctl::kDeviceList); }
  DUI::BatteryCtrl& Battery() { return *window_->GetControlAs<DUI::BatteryCtrl>(ctl::kBattery); }
  std::string Title() {
    return window_->GetControlAs<DUI::MControlFont>(ctl::kDeviceState)->GetTitle();
  }
  bool Shown(int id) { return window_->GetControl(id)->IsShown(); }
  int TabIndex() { return window_->GetControlAs<DUI::MTabCtrl>(ctl::kTabBar)->GetSelectItem(); }
  std::optional<DUI::CDeviceList::Device> Entry(std::int32_t type) {
    return List().FindDevice(type);
  }
  // Commands written since the recording was cleared.
  std::size_t Sent(std::uint8_t command) {
    // Counts how often the command appears among the recorded writes since the last ClearWrites.
    std::size_t n = 0;
    for (std::uint8_t c : backend_->Writes()) n += c == command ? 1 : 0;
    return n;
  }

  // home_ is declared first, so it is destroyed last, after everything that used its folders.
  TempDir home_;
  TestHost host_;
  std::shared_ptr<sim::VirtualMouse> mouse_;
  std::shared_ptr<RecordingBackend> backend_;
  std::unique_ptr<DeviceManager> manager_;
  std::unique_ptr<VirtualMouseEventSource> events_;
  ConfigStore store_;
  RecordingSink sink_;
  // features_ is declared after sink_ because its constructor stores a reference to the sink.
  RecordingFeatures features_{sink_};
  std::unique_ptr<DeviceMainDlg> window_;
  std::atomic<int> ended_{0};
  std::vector<std::string> urls_;
};

}  // namespace qv::test
