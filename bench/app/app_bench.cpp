// The main window on the virtual mouse, headless: start until the home page shows the mouse,
// the time from queuing a DPI task to the write of its report, the CPU the idle worker uses
// with a device present, and the resident memory after a start. Run from the build's bin
// folder (config.xml and language/ beside the executable).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "app/device_main_dlg.h"
#include "catalog/catalogue.h"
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
    mouse->PlugReceiver(kStrixPro, true);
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
    window = std::make_unique<DeviceMainDlg>(std::move(options));
    if (!window->CreateMain()) return false;
    auto* list = window->GetControlAs<DUI::CDeviceList>(ctl::kDeviceList);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      DUI::Manager::Pump();
      const auto entry = list->FindDevice(kStrixPro);
      if (entry && entry->online > 0 && window->ConnectionTitleId() == 52) return true;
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
  std::unique_ptr<DeviceMainDlg> window;

 private:
  std::string home_;
};

void BM_StartUntilMouseOnline(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    const auto start = Clock::now();
    if (!rig.StartAndWait()) state.SkipWithError("the mouse never showed online");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    rig.WaitIdle();  // let the read-back finish outside the measurement
  }
}
BENCHMARK(BM_StartUntilMouseOnline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Queue task 9 at random moments of the idle notification reads and time the 0x03 write.
void BM_ApplyLatency(benchmark::State& state) {
  Rig rig;
  if (!rig.StartAndWait()) state.SkipWithError("no mouse");
  rig.WaitIdle();
  rig.backend->watched = protocol::kSetDpiStages;
  std::mt19937 random(7);
  std::vector<double> samples;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 15000));
    rig.backend->written_at = 0;
    const auto queued = Clock::now();
    rig.window->QueueTask(task::kDpiValues);
    while (rig.backend->written_at.load() == 0) std::this_thread::yield();
    const Clock::duration took(rig.backend->written_at.load() - queued.time_since_epoch().count());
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
BENCHMARK(BM_ApplyLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// Press the mouse's DPI button at random moments of the idle wait and time until the worker
// has taken the new stage into the shared state.
void BM_DpiButtonLatency(benchmark::State& state) {
  Rig rig;
  if (!rig.StartAndWait()) state.SkipWithError("no mouse");
  rig.WaitIdle();
  std::mt19937 random(11);
  std::vector<double> samples;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 15000));
    const int before = rig.window->State().dpi_stage_index();
    const auto pressed = Clock::now();
    rig.mouse->PressDpiButton(kStrixPro);
    while (rig.window->State().dpi_stage_index() == before &&
           Clock::now() - pressed < std::chrono::seconds(2))
      std::this_thread::yield();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    rig.WaitIdle();
  }
  std::sort(samples.begin(), samples.end());
  state.counters["p50_ms"] = samples.empty() ? 0.0 : samples[samples.size() / 2];
  state.counters["max_ms"] = samples.empty() ? 0.0 : samples.back();
}
BENCHMARK(BM_DpiButtonLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Whole process (the window's worker and the virtual mouse) over 30 s while nothing happens,
// and how often the worker woke up. Aim: at most 0.1 % of a core, a few wake-ups a second.
void BM_IdleCpuWithDevice(benchmark::State& state) {
  Rig rig;
  if (!rig.StartAndWait()) state.SkipWithError("no mouse");
  rig.WaitIdle();
  double percent = 0;
  double wakeups = 0;
  for (auto _ : state) {
    const double cpu = CpuSeconds();
    const std::uint64_t woke = rig.window->Session().Wakeups();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(30));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    percent = 100.0 * (CpuSeconds() - cpu) / wall;
    wakeups = static_cast<double>(rig.window->Session().Wakeups() - woke) / wall;
  }
  state.counters["cpu_percent_of_one_core"] = percent;
  state.counters["worker_wakeups_per_s"] = wakeups;
}
BENCHMARK(BM_IdleCpuWithDevice)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ResidentMemoryAfterStart(benchmark::State& state) {
  Rig rig;
  if (!rig.StartAndWait()) state.SkipWithError("no mouse");
  rig.WaitIdle();
  double kib = 0;
  for (auto _ : state) {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    kib = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
  }
  state.counters["rss_kib"] = kib;
}
BENCHMARK(BM_ResidentMemoryAfterStart)->Iterations(1);

}  // namespace
}  // namespace qv
