// A full settings read-back and a profile switch's performance commands against the virtual
// mouse on its cable, with the store on a temporary folder: what a user waits for when a
// model is first seen, less the real device's transfer times.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/device_context.h"
#include "device/device_manager.h"
#include "performance/performance_commands.h"
#include "performance/read_back.h"
#include "platform/app_context.h"
#include "sim/virtual_mouse.h"
#include "store/config_store.h"

namespace {

// The device type used for the cable plug, for the manager's current device and for the page
// state; all three must match.
constexpr std::int32_t kStrix = 120;

struct Rig {
  Rig() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "qv_perf_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder = pattern + "/";
    // Every default model's identities are registered before the scan below.
    for (const qv::sim::ModelDescription& model : qv::sim::DefaultModels())
      for (const qv::CatalogueEntry& identity : model.identities)
        devices.AddCatalogueEntry(identity);
    // Plugged in before EnumerateDevices, so the scan finds the mouse.
    mouse->PlugCable(kStrix, true);
    devices.EnumerateDevices();
    devices.SetReady(true);
    devices.SetCurrentDeviceType(kStrix);
    state.set_current_device_type(kStrix);
    store.OpenForModel(folder, "bench");
    qv::ProfileRecord record;
    record.name = "Profile 1";
    // The new record becomes the current profile, which context.profile() hands to
    // SendAllPerformance.
    state.set_current_profile(store.AddProfile(record));
  }
  ~Rig() {
    // The store is closed before its folder is deleted.
    store.Close();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }

  std::string folder;
  // Members are built in declaration order, so mouse exists before devices takes it, and context
  // is built last because it refers to the members above it.
  std::shared_ptr<qv::sim::VirtualMouse> mouse = std::make_shared<qv::sim::VirtualMouse>();
  qv::DeviceManager devices{mouse};
  qv::ConfigStore store;
  qv::DeviceMainDef state;
  qv::AppContext app;
  qv::NullSessionEvents pages;
  qv::DeviceContext context{state, devices, store, app, pages, nullptr, {}};
};

void BM_FullReadBack(benchmark::State& s) {
  Rig rig;
  qv::performance::SynchronisedTypes synced;
  for (auto _ : s) {
    // Emptied each pass, so every pass starts with no synchronised types.
    synced.Clear();
    if (!qv::performance::ReadBackSettings(rig.context, synced))
      s.SkipWithError("read-back failed");
  }
}
// Seven repetitions, reported only as mean, median and standard deviation.
BENCHMARK(BM_FullReadBack)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_IdentifyOnly(benchmark::State& s) {
  Rig rig;
  qv::performance::SynchronisedTypes synced;
  // Added once and never cleared, so every pass starts with kStrix already in the set.
  synced.Add(kStrix);
  std::int64_t writes = 0;
  for (auto _ : s) {
    qv::performance::ReadBackDetails details;
    if (!qv::performance::ReadBackSettings(rig.context, synced, {}, &details))
      s.SkipWithError("read-back failed");
    writes += details.info_attempts;
  }
  // kAvgIterations divides the total by the iteration count, e.g. 70 attempts over 35 passes
  // reports 2.
  s.counters["attempts"] =
      benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdentifyOnly)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_SendAllPerformance(benchmark::State& s) {
  Rig rig;
  for (auto _ : s) {
    if (!qv::performance::SendAllPerformance(rig.context, rig.context.profile())) s.SkipWithError("send failed");
  }
}
BENCHMARK(BM_SendAllPerformance)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
