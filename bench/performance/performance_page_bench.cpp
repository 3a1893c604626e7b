// The performance page in the headless main window on the virtual mouse: from the end of an
// edit of a DPI stage's value (the page rounds it, stores it and queues the DPI task) to the
// write of the 0x03 report that carries it. Run from the build's bin folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/device_main_dlg.h"
#include "catalog/catalogue.h"
#include "pages/performance/performance_page.h"
#include "platform/app_context.h"
#include "platform/folders.h"
#include "sim/sim_model.h"
#include "sim/virtual_mouse.h"
#include "store/config_store.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int32_t kStrixPro = 120;

// Timestamps every write of one command.
class StampingBackend : public HidBackend {
 public:
  explicit StampingBackend(std::shared_ptr<HidBackend> inner) : inner_(std::move(inner)) {}
  std::vector<HidDeviceInfo> Enumerate() override { return inner_->Enumerate(); }
  std::unique_ptr<HidHandle> Open(const std::string& path) override {
    auto handle = inner_->Open(path);
    if (!handle) return nullptr;
    return std::make_unique<Handle>(*this, std::move(handle));
  }
  std::atomic<std::uint8_t> watched{0};
  std::atomic<Clock::rep> written_at{0};

 private:
  class Handle : public HidHandle {
   public:
    Handle(StampingBackend& owner, std::unique_ptr<HidHandle> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    int Write(const std::uint8_t* data, std::size_t length) override {
      if (length > 1 && data[1] == owner_.watched.load())
        owner_.written_at.store(Clock::now().time_since_epoch().count());
      return inner_->Write(data, length);
    }
    int Read(std::uint8_t* data, std::size_t length, int timeout_ms) override {
      return inner_->Read(data, length, timeout_ms);
    }
    int PrepareWait(int& fd, int& wait_ms) override { return inner_->PrepareWait(fd, wait_ms); }

   private:
    StampingBackend& owner_;
    std::unique_ptr<HidHandle> inner_;
  };
  std::shared_ptr<HidBackend> inner_;
};

// One user with a temporary data folder, the shipped catalogue and the mouse on its receiver.
class Rig {
 public:
  Rig() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvbench.XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) home_ = made;
    const std::string program = ProgramFolder();  // the bin folder with the shipped data
    AppContext& context = AppContext::Get();
    context.Reset();
    context.SetApplicationName("Quorvex");
    context.SetProgramFolder(program);
    context.SetSettingsFolder(home_ + "/config/");
    context.SetDataFolder(home_ + "/data/quorvex/");
    context.SetCurrentLanguage(1033);
    PrepareDataFolder(context.data_folder());

    const Catalogue catalogue = ReadCatalogue(CataloguePath(program), program);
    std::vector<sim::NamedModel> named;
    for (const ModelEntry& m : catalogue.models) named.push_back({m.name, m.device_type});
    mouse = std::make_shared<sim::VirtualMouse>(sim::DescribeModels(named, catalogue.entries));
    mouse->PlugCable(kStrixPro, true);
    backend = std::make_shared<StampingBackend>(mouse);
    manager = std::make_unique<DeviceManager>(backend);
    events = std::make_unique<VirtualMouseEventSource>(mouse);
  }
  ~Rig() {
    window.reset();
    events.reset();
    while (DUI::Manager::Pump() > 0) {
    }
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // Creates the window; true once the home page lists the mouse online.
  bool StartAndWait() {
    MainWindowOptions options;
    options.manager = manager.get();
    options.events = events.get();
    options.store = &store;
    options.end_process = [](int) {};
    options.pages = {&page};
    window = std::make_unique<DeviceMainDlg>(std::move(options));
    if (!window->CreateMain()) return false;
    auto* list = window->GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      DUI::Manager::Pump();
      const auto entry = list->FindDevice(kStrixPro);
      if (entry && entry->online > 0 && window->ConnectionTitleId() == 51) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

  void WaitIdle() {
    int quiet = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (quiet < 5 && Clock::now() < deadline) {
      DUI::Manager::Pump();
      quiet = (window->Tasks().Empty() && !window->IsBusy()) ? quiet + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::shared_ptr<sim::VirtualMouse> mouse;
  std::shared_ptr<StampingBackend> backend;
  std::unique_ptr<DeviceManager> manager;
  std::unique_ptr<VirtualMouseEventSource> events;
  ConfigStore store;
  PerformancePage page;
  std::unique_ptr<DeviceMainDlg> window;

 private:
  std::string home_;
};

// A value typed into stage 2 at random moments of the worker's idle wait, timed from the end
// of the edit to the HID write of the DPI report.
void BM_TypedDpiValueToReport(benchmark::State& state) {
  Rig rig;
  if (!rig.StartAndWait()) state.SkipWithError("no mouse");
  rig.WaitIdle();
  rig.window->SelectTab(2);
  auto* stages = rig.window->GetControlAs<DUI::DPIControl>(perf_ctl::kStages);
  if (stages == nullptr || stages->GetItemCount() < 2) state.SkipWithError("no stages");
  rig.backend->watched = protocol::kSetDpiStages;
  std::mt19937 random(5);
  std::vector<double> samples;
  int n = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 15000));
    stages->UserEditStage(1, std::to_string(1000 + 50 * (n++ % 200) + 7));
    rig.backend->written_at = 0;
    const auto ended = Clock::now();
    stages->UserEndEdit();
    while (rig.backend->written_at.load() == 0) std::this_thread::yield();
    const Clock::duration took(rig.backend->written_at.load() - ended.time_since_epoch().count());
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    rig.WaitIdle();
  }
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    return samples.empty()
               ? 0.0
               : samples[std::min(
                     samples.size() - 1,
                     static_cast<std::size_t>(q * static_cast<double>(samples.size())))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = samples.empty() ? 0.0 : samples.back();
}
BENCHMARK(BM_TypedDpiValueToReport)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

}  // namespace
}  // namespace qv
