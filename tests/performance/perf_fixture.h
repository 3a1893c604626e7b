#pragma once
// The performance jobs on the virtual mouse: a device manager whose HID layer is the virtual
// mouse behind a small recorder (every write is kept, and a command can be made to go
// unanswered or to get a forged answer), a configuration store on a per-test folder with one
// profile of default rows, and the shared state with a page sink that counts what it is told.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/device_context.h"
#include "device/device_manager.h"
#include "platform/app_context.h"
#include "protocol/answers.h"
#include "sim/virtual_mouse.h"
#include "store/config_store.h"

namespace qv::test {

inline constexpr std::int32_t kStrix = 120;  // sensor 149, cable and receiver, all rates
inline constexpr std::int32_t kLance = 111;  // sensor 16, cable only
inline constexpr std::int32_t kShade = 125;  // sensor 17, at most four DPI stages

using Bytes = std::vector<std::uint8_t>;

// The virtual mouse behind a recorder of writes, with per-command faults.
class RecordingBackend final : public HidBackend {
 public:
  explicit RecordingBackend(std::shared_ptr<sim::VirtualMouse> mouse) : mouse_(std::move(mouse)) {}

  std::vector<HidDeviceInfo> Enumerate() override { return mouse_->Enumerate(); }
  std::unique_ptr<HidHandle> Open(const std::string& path) override {
    auto inner = mouse_->Open(path);
    if (!inner) return nullptr;
    return std::make_unique<Handle>(std::move(inner), shared_);
  }

  // The next `times` requests of that command reach nobody and get no answer.
  void Unanswered(std::uint8_t command, int times = 1000) {
    std::lock_guard lock(shared_->mutex);
    shared_->unanswered[command] = times;
  }
  // Every request of that command gets this answer instead of the mouse's.
  void Forge(std::uint8_t command, const protocol::Answer& answer) {
    std::lock_guard lock(shared_->mutex);
    shared_->forged[command] = answer;
  }
  void Note(std::string event) {
    std::lock_guard lock(shared_->mutex);
    shared_->events.push_back(std::move(event));
  }

  std::vector<Bytes> Writes() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->writes;
  }
  // Command bytes written, in order.
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> out;
    for (const Bytes& w : Writes()) out.push_back(w.size() > 1 ? w[1] : 0);
    return out;
  }
  // "W10", "pause 1000" ... in the order they happened.
  std::vector<std::string> Events() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->events;
  }
  void ClearLog() {
    std::lock_guard lock(shared_->mutex);
    shared_->writes.clear();
    shared_->events.clear();
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<Bytes> writes;
    std::vector<std::string> events;
    std::map<std::uint8_t, int> unanswered;
    std::map<std::uint8_t, protocol::Answer> forged;
  };

  class Handle final : public HidHandle {
   public:
    Handle(std::unique_ptr<HidHandle> inner, std::shared_ptr<Shared> shared)
        : inner_(std::move(inner)), shared_(std::move(shared)) {}

    int Write(const std::uint8_t* data, std::size_t length) override {
      const std::uint8_t command = length > 1 ? data[1] : 0;
      {
        std::lock_guard lock(shared_->mutex);
        shared_->writes.emplace_back(data, data + length);
        char text[8];
        std::snprintf(text, sizeof text, "W%02X", command);
        shared_->events.emplace_back(text);
        auto miss = shared_->unanswered.find(command);
        if (miss != shared_->unanswered.end() && miss->second > 0) {
          --miss->second;
          return static_cast<int>(length);
        }
        auto forged = shared_->forged.find(command);
        if (forged != shared_->forged.end()) {
          pending_ = forged->second;
          return static_cast<int>(length);
        }
      }
      return inner_->Write(data, length);
    }

    int Read(std::uint8_t* data, std::size_t length, int timeout_ms) override {
      if (pending_) {
        const std::size_t n = std::min(length, pending_->size());
        std::copy_n(pending_->begin(), n, data);
        pending_.reset();
        return static_cast<int>(n);
      }
      return inner_->Read(data, length, timeout_ms);
    }

   private:
    std::unique_ptr<HidHandle> inner_;
    std::shared_ptr<Shared> shared_;
    std::optional<protocol::Answer> pending_;
  };

  std::shared_ptr<sim::VirtualMouse> mouse_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_perf_XXXXXX").string();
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

struct CountingSink final : SessionEvents {
  void StoredDataChanged(StoredData what) override {
    switch (what) {
      case StoredData::kDpiStages: ++dpi_refreshes; break;
      case StoredData::kPerformance: ++performance_refreshes; break;
      case StoredData::kKeys: ++key_refreshes; break;
      case StoredData::kLight: ++light_refreshes; break;
      default: break;
    }
  }
  void SetBattery(std::uint8_t level, std::uint8_t state) override {
    battery.emplace_back(level, state);
  }
  void SetConnected(bool connected) override { connected_calls.push_back(connected); }

  int dpi_refreshes = 0;
  int performance_refreshes = 0;
  int key_refreshes = 0;
  int light_refreshes = 0;
  std::vector<std::pair<int, int>> battery;
  std::vector<bool> connected_calls;
};

class PerfFixture : public ::testing::Test {
 protected:
  PerfFixture() {
    DeviceTimings t;  // the virtual mouse answers at once; a missing answer costs 3 × 2 ms
    t.answer_reads = 3;
    t.answer_read_timeout_ms = 2;
    t.info_retry_delay = std::chrono::milliseconds(0);
    t.notification_timeout_ms = 2;
    t.receiver_read_timeout_ms = 2;
    devices.SetTimings(t);
    for (const sim::ModelDescription& model : sim::DefaultModels())
      for (const CatalogueEntry& identity : model.identities) devices.AddCatalogueEntry(identity);
    EXPECT_TRUE(store.OpenForModel(folder.path(), "perf"));
    ProfileRecord record;
    record.name = "Profile 1";
    profile = store.AddProfile(record);
    EXPECT_GT(profile, 0);
    state.set_current_profile(profile);
  }

  // Plugs the model in (cable or receiver), scans and selects it. The sensor code and DPI
  // limits are those of the model, as a read-back would leave them.
  void Connect(std::int32_t type, bool wireless = false) {
    ASSERT_TRUE(wireless ? mouse->PlugReceiver(type, true) : mouse->PlugCable(type, true));
    devices.CloseAll();
    devices.EnumerateDevices();
    devices.SetReady(true);
    devices.SetCurrentDeviceType(type);
    state.set_current_device_type(type);
    ASSERT_EQ(devices.CurrentConnection(), wireless ? 1 : 0);
    recorder->ClearLog();
  }

  void Store(std::string_view key, std::string_view value) {
    ASSERT_TRUE(store.SetConfigValue(profile, key, value));
  }
  std::string Stored(std::string_view key) {
    std::string value;
    store.GetConfigValue(profile, key, value);
    return value;
  }
  sim::MouseMemory Memory(std::int32_t type) {
    return mouse->Memory(type).value_or(sim::MouseMemory{});
  }

  TempFolder folder;
  std::shared_ptr<sim::VirtualMouse> mouse = std::make_shared<sim::VirtualMouse>();
  std::shared_ptr<RecordingBackend> recorder = std::make_shared<RecordingBackend>(mouse);
  DeviceManager devices{recorder};
  ConfigStore store;
  DeviceMainDef state;
  AppContext app;
  CountingSink pages;
  DeviceContext context{state, devices, store, app, pages, nullptr, {}};
  std::int32_t profile = 0;
};

}  // namespace qv::test
