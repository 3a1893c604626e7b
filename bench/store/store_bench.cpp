// Costs of the store operations the pages and the worker run on every change: a value write,
// a value read, and the first start of a model (four profiles with their default rows).
// Per-call median and p99 are reported as counters (microseconds).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "store/config_store.h"

namespace {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_store_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

using Clock = std::chrono::steady_clock;

void ReportPercentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    const auto i = static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1));
    return micros[i];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = micros.back();
}

double Micros(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void OpenWithProfiles(qv::ConfigStore& store, const TempFolder& folder) {
  if (!store.OpenForModel(folder.path(), "bench")) return;
  for (int k = 0; k < 4; ++k) store.AddProfile({0, "Profile " + std::to_string(k + 1), "", 0, 0});
}

void BM_SetConfigValue(benchmark::State& state) {
  TempFolder folder;
  qv::ConfigStore store;
  OpenWithProfiles(store, folder);
  const auto rows = qv::DefaultConfigRows();
  std::vector<double> micros;
  std::int32_t i = 0;
  for (auto _ : state) {
    const auto& row = rows[static_cast<std::size_t>(i) % rows.size()];
    const auto start = Clock::now();
    const bool ok = store.SetConfigValue(1 + i % 4, row.key, i);
    micros.push_back(Micros(start));
    benchmark::DoNotOptimize(ok);
    ++i;
  }
  ReportPercentiles(state, micros);
}
BENCHMARK(BM_SetConfigValue);

void BM_GetConfigValue(benchmark::State& state) {
  TempFolder folder;
  qv::ConfigStore store;
  OpenWithProfiles(store, folder);
  const auto rows = qv::DefaultConfigRows();
  std::vector<double> micros;
  std::string value;
  std::int32_t i = 0;
  for (auto _ : state) {
    const auto& row = rows[static_cast<std::size_t>(i) % rows.size()];
    const auto start = Clock::now();
    const bool ok = store.GetConfigValue(1 + i % 4, row.key, value);
    micros.push_back(Micros(start));
    benchmark::DoNotOptimize(ok);
    ++i;
  }
  ReportPercentiles(state, micros);
}
BENCHMARK(BM_GetConfigValue);

// The store side of a model's first start: four profiles with their default rows on a newly
// created file. Only the four AddProfile calls are timed (manual time keeps the temporary
// folder's setup and removal out).
void BM_CreateFourProfiles(benchmark::State& state) {
  std::vector<double> micros;
  for (auto _ : state) {
    TempFolder folder;
    qv::ConfigStore store;
    store.OpenForModel(folder.path(), "bench");
    const auto start = Clock::now();
    for (int k = 0; k < 4; ++k) {
      benchmark::DoNotOptimize(store.AddProfile({0, "Profile", "", 0, 0}));
    }
    const double elapsed = Micros(start);
    micros.push_back(elapsed);
    state.SetIterationTime(elapsed / 1e6);
  }
  ReportPercentiles(state, micros);
}
BENCHMARK(BM_CreateFourProfiles)->UseManualTime()->Unit(benchmark::kMillisecond);

// Creating a new model file with its schema (first start, before the profiles).
void BM_CreateDatabase(benchmark::State& state) {
  for (auto _ : state) {
    TempFolder folder;
    qv::ConfigStore store;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(store.OpenForModel(folder.path(), "bench"));
    state.SetIterationTime(Micros(start) / 1e6);
  }
}
BENCHMARK(BM_CreateDatabase)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
