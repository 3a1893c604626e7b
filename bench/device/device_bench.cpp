// The device manager's own overhead: a command round trip and a scan, against a HID layer
// that answers at once, and the same against the virtual mouse when it is built (the Sim
// variants: manager plus device emulation). Each rig only has to provide a backend with
// mice plugged in, their catalogue entries and the device type to talk to.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "device/device_manager.h"
#if QV_BENCH_WITH_SIM
#include "sim/virtual_mouse.h"
#endif

namespace {

// A mouse that answers every request at once: the answer is the request without its report
// id, with byte 1 = 0 and the model code in bytes 4 to 7 for the device information.
class InstantHandle final : public qv::HidHandle {
 public:
  explicit InstantHandle(std::string code) : code_(std::move(code)) {}
  int Write(const std::uint8_t* data, std::size_t length) override {
    const std::size_t n = std::min(length, answer_.size()) - 1;
    std::memcpy(answer_.data(), data + 1, n);
    answer_[1] = 0x00;
    if (answer_[0] == 0x10) std::memcpy(answer_.data() + 4, code_.data(), 4);
    pending_ = n;
    return static_cast<int>(length);
  }
  int Read(std::uint8_t* data, std::size_t length, int) override {
    if (pending_ == 0) return 0;
    const std::size_t n = std::min(length, pending_);
    std::memcpy(data, answer_.data(), n);
    pending_ = 0;
    return static_cast<int>(n);
  }

 private:
  std::string code_;
  std::array<std::uint8_t, 65> answer_{};
  std::size_t pending_ = 0;
};

class InstantBackend final : public qv::HidBackend {
 public:
  void Add(qv::HidDeviceInfo info, std::string code) {
    infos_.push_back(std::move(info));
    codes_.push_back(std::move(code));
  }
  std::vector<qv::HidDeviceInfo> Enumerate() override { return infos_; }
  std::unique_ptr<qv::HidHandle> Open(const std::string& path) override {
    for (std::size_t i = 0; i < infos_.size(); ++i)
      if (infos_[i].path == path) return std::make_unique<InstantHandle>(codes_[i]);
    return nullptr;
  }

 private:
  std::vector<qv::HidDeviceInfo> infos_;
  std::vector<std::string> codes_;
};

struct Rig {
  std::shared_ptr<qv::HidBackend> backend;
  std::int32_t first_type = 0;
};

// `mice` wired mice of different models, each behind its own catalogue entry.
Rig MakeRig(qv::DeviceManager& dm, int mice) {
  auto backend = std::make_shared<InstantBackend>();
  for (int i = 0; i < mice; ++i) {
    const auto pid = static_cast<std::uint16_t>(0x0A50 + i);
    const std::string code = "QV0" + std::to_string(i);
    dm.AddCatalogueEntry(0x1209, pid, 10 + i, 0, code);
    qv::HidDeviceInfo info;
    info.path = "/dev/hidraw" + std::to_string(i);
    info.vendor_id = 0x1209;
    info.product_id = pid;
    info.usage_page = 0xFF01;
    info.usage = 0x0010;
    backend->Add(info, code);
  }
  return {backend, 10};
}

void Scan(qv::DeviceManager& dm) {
  dm.CloseAll();
  dm.EnumerateDevices();
  dm.SetReady(true);
}

#if QV_BENCH_WITH_SIM
// The first `mice` models with a cable, plugged in by cable.
Rig MakeSimRig(qv::DeviceManager& dm, int mice) {
  auto mouse = std::make_shared<qv::sim::VirtualMouse>();
  Rig rig{mouse, 0};
  int plugged = 0;
  for (const qv::sim::ModelDescription& model : qv::sim::DefaultModels()) {
    for (const qv::CatalogueEntry& identity : model.identities) dm.AddCatalogueEntry(identity);
    if (plugged < mice && mouse->PlugCable(model.device_type, true)) {
      if (plugged++ == 0) rig.first_type = model.device_type;
    }
  }
  return rig;
}
#endif

using RigMaker = Rig (*)(qv::DeviceManager&, int);

// Per-call latency, with the median and the 99th percentile as counters.
void TransactRoundTrip(benchmark::State& state, RigMaker make) {
  qv::DeviceManager dm;
  Rig rig = make(dm, 1);
  dm.SetBackend(rig.backend);
  Scan(dm);
  dm.SetCurrentDeviceType(rig.first_type);
  const auto length = static_cast<std::size_t>(state.range(0));
  std::vector<double> ns;
  ns.reserve(1 << 20);
  qv::protocol::Frame frame{};
  for (auto _ : state) {
    frame.fill(0);
    frame[1] = 0x13;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = dm.Transact(frame, length);
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("no answer");
    if (ns.size() < ns.capacity()) ns.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
  }
  if (ns.empty()) return;
  std::sort(ns.begin(), ns.end());
  state.counters["p50_ns"] = ns[ns.size() / 2];
  state.counters["p99_ns"] = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)];
}
void BM_TransactRoundTrip(benchmark::State& state) { TransactRoundTrip(state, MakeRig); }
BENCHMARK(BM_TransactRoundTrip)->Arg(33)->Arg(65);

void EnumerateFourMice(benchmark::State& state, RigMaker make) {
  qv::DeviceManager dm;
  Rig rig = make(dm, 4);
  dm.SetBackend(rig.backend);
  for (auto _ : state) {
    Scan(dm);
    benchmark::DoNotOptimize(dm.CurrentConnection());
  }
  if (dm.Devices().size() != 4) state.SkipWithError("scan did not find four mice");
}
void BM_EnumerateFourMice(benchmark::State& state) { EnumerateFourMice(state, MakeRig); }
BENCHMARK(BM_EnumerateFourMice);

#if QV_BENCH_WITH_SIM
void BM_TransactRoundTripSim(benchmark::State& state) { TransactRoundTrip(state, MakeSimRig); }
BENCHMARK(BM_TransactRoundTripSim)->Arg(33)->Arg(65);
void BM_EnumerateFourMiceSim(benchmark::State& state) { EnumerateFourMice(state, MakeSimRig); }
BENCHMARK(BM_EnumerateFourMiceSim);
#endif

}  // namespace
