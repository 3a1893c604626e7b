// The quorvex program as main() builds it, on the offscreen platform and the virtual mouse (one
// model through its receiver): the first start of the process until the home page shows the
// mouse online, with the resident memory after it; later starts; and the CPU the whole program
// uses over 30 s idle with the mouse present. Run from the build's bin folder.
//   startup_bench            all of them
// Aims: a start under 300 ms, idle under 1 % of one core, under 80 MB resident.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/startup.h"
#include "gui/app_main/command_line.h"
#include "gui/app_main/quorvex_app.h"

namespace qv::gui {
namespace {

using Clock = std::chrono::steady_clock;

// One start: start-up, devices, renderer, main window and virtual-device window, until the
// home page shows the mouse online and the renderer has applied it.
struct Started {
  StartupResult startup;
  std::unique_ptr<QuorvexApp> app;
  double seconds = 0;
  bool online = false;
};

std::unique_ptr<Started> StartOnce() {
  auto s = std::make_unique<Started>();
  CommandLine line;
  std::string error;
  ParseCommandLine({"--simulate=120:receiver"}, line, error);
  const auto begin = Clock::now();
  StartupOptions options;
  options.arguments = line.arguments;
  s->startup = RunStartup(options);
  s->app = std::make_unique<QuorvexApp>(line, s->startup);
  if (s->startup.outcome == StartupOutcome::kRun && s->app->Create(error)) {
    QElapsedTimer limit;
    limit.start();
    while (!(s->online = s->app->HomeShowsMouseOnline()) && limit.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    s->app->GetRenderer().PumpNow();
    QApplication::processEvents();
  }
  s->seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  return s;
}

void Stop(std::unique_ptr<Started>& s) {
  s->app.reset();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  s.reset();
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The whole process, or with RUSAGE_THREAD the calling thread.
double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The first start of the process: fonts, art, the database created with its four profiles.
void BM_FirstStartUntilOnline(benchmark::State& state) {
  for (auto _ : state) {
    auto s = StartOnce();
    state.SetIterationTime(s->seconds);
    if (!s->online) state.SkipWithError("the mouse never showed online");
    state.counters["start_ms"] = s->seconds * 1000;
    state.counters["rss_MB"] = ResidentMegabytes();
    Stop(s);
  }
}
BENCHMARK(BM_FirstStartUntilOnline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Later starts in the same process (the model's database exists).
void BM_StartUntilOnline(benchmark::State& state) {
  for (auto _ : state) {
    auto s = StartOnce();
    state.SetIterationTime(s->seconds);
    if (!s->online) state.SkipWithError("the mouse never showed online");
    Stop(s);
  }
}
BENCHMARK(BM_StartUntilOnline)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Idle with the mouse present: the worker looking for the mouse's reports, the virtual-device
// window's poll, the renderer; 30 s of the program's own event loop.
void BM_IdleCpuWithDevice(benchmark::State& state) {
  for (auto _ : state) {
    auto s = StartOnce();
    if (!s->online) state.SkipWithError("the mouse never showed online");
    // Let the start's own work settle first.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const double cpu_before = CpuSeconds();
    const double ui_before = CpuSeconds(RUSAGE_THREAD);
    const auto begin = Clock::now();
    QEventLoop idle;
    QTimer::singleShot(30000, &idle, &QEventLoop::quit);
    idle.exec();
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    const double cpu = CpuSeconds() - cpu_before;
    const double ui = CpuSeconds(RUSAGE_THREAD) - ui_before;
    state.SetIterationTime(wall);
    state.counters["cpu_percent_of_core"] = cpu / wall * 100;
    // The UI thread's share (renderer, virtual-device window); the rest is the device worker
    // and the event source.
    state.counters["ui_thread_percent"] = ui / wall * 100;
    state.counters["rss_MB"] = ResidentMegabytes();
    Stop(s);
  }
}
BENCHMARK(BM_IdleCpuWithDevice)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace qv::gui

int main(int argc, char** argv) {
  // A user of its own, so no running quorvex is met and no real settings are touched.
  char folder[] = "/tmp/quorvex-startup-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const std::string home = folder;
  ::mkdir((home + "/run").c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qt_argc = 1;
  char name[] = "startup_bench";
  char* qt_argv[] = {name, nullptr};
  QApplication app(qt_argc, qt_argv);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
