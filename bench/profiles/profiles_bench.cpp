// First sight of a model: the worker creates its four profiles, each with the factory values of
// the description file, while the user waits for the pages to fill. Also the listing the
// profile dialog and `quorvexctl profile list` make.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "catalog/catalogue.h"
#include "core/device_context.h"
#include "core/model_selection.h"
#include "device/device_manager.h"
#include "platform/app_context.h"
#include "profiles/profile_manager.h"
#include "store/config_store.h"

namespace {

constexpr std::int32_t kVireo = 122;

// The shipped data beside the executable, a temporary data folder, and a context on them.
struct Setup {
  Setup() {
    char pattern[] = "/tmp/qv_profiles_bench_XXXXXX";
    temp = ::mkdtemp(pattern);
    const std::string program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    qv::AppContext& app = qv::AppContext::Get();
    app.SetProgramFolder(program);
    app.SetDataFolder(temp + "/data/");
    app.SetSettingsFolder(temp + "/settings/");
    app.SetCurrentLanguage(1033);
    qv::PrepareDataFolder(app.data_folder());
    catalogue = qv::ReadCatalogue(qv::CataloguePath(program), program + "skins/", "");
    context.catalogue = &catalogue;
  }
  ~Setup() {
    store.Close();
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
  }
  // A new, empty database for the model.
  bool FreshDatabase() {
    store.Close();
    std::error_code ec;
    std::filesystem::remove(store.database_path(), ec);
    return static_cast<bool>(qv::SelectModel(context, kVireo));
  }

  std::string temp;
  qv::Catalogue catalogue;
  qv::DeviceMainDef state;
  qv::DeviceManager devices;
  qv::ConfigStore store;
  qv::NullSessionEvents pages;
  qv::DeviceContext context{state, devices, store, qv::AppContext::Get(), pages, nullptr, {}};
};

void BM_InitProfilesOnNewDatabase(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    state.PauseTiming();
    if (!setup.FreshDatabase()) {
      state.SkipWithError("the model could not be selected");
      break;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(qv::InitProfiles(setup.context));
  }
}
BENCHMARK(BM_InitProfilesOnNewDatabase)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ListProfiles(benchmark::State& state) {
  Setup setup;
  if (!setup.FreshDatabase() || qv::InitProfiles(setup.context) != qv::kInitialProfileCount) {
    state.SkipWithError("no profiles");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(qv::ListProfiles(setup.context));
}
BENCHMARK(BM_ListProfiles)->Unit(benchmark::kMicrosecond);

}  // namespace
