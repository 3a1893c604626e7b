// The device manager's own overhead: a command round trip and a scan, against a HID layer
// that answers at once. To measure against the virtual mouse instead, change MakeRig only.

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

// Per-call latency, with the median and the 99th percentile as counters.
void BM_TransactRoundTrip(benchmark::State& state) {
  qv::DeviceManager dm;
  Rig rig = MakeRig(dm, 1);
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
BENCHMARK(BM_TransactRoundTrip)->Arg(33)->Arg(65);

void BM_EnumerateFourMice(benchmark::State& state) {
  qv::DeviceManager dm;
  Rig rig = MakeRig(dm, 4);
  dm.SetBackend(rig.backend);
  for (auto _ : state) {
    Scan(dm);
    benchmark::DoNotOptimize(dm.CurrentConnection());
  }
  if (dm.Devices().size() != 4) state.SkipWithError("scan did not find four mice");
}
BENCHMARK(BM_EnumerateFourMice);

}  // namespace
