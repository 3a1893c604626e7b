#pragma once
// The virtual mouse: every model of the catalogue with its cable, its receiver and its
// firmware-upgrade interface, as a HID layer that DeviceManager can run on. A test, the
// CLI's --simulate or the virtual-device window plays the user: plugs the cable or the
// receiver in and out, switches the mouse on and off, presses its DPI button, and injects
// faults into the answers.
//
// Every plugged connection shows four interfaces of its USB identity:
//   MI_00  usage page 0x0001 usage 0x0002  the pointer (opens, never answers)
//   MI_01  usage page 0x0001 usage 0x0006  the keyboard of macros (opens, never answers)
//   MI_02  usage page 0xFF01 usage 0x0010  commands, answers and unsolicited reports
//   MI_03  usage page 0xFFEF usage 0x0000  firmware upgrade (report id 5)
// Each plug gets fresh node names, as the kernel gives them, so a handle of an unplugged
// interface stays dead when the connection comes back.
//
// Thread-safe: one lock over all state; Read waits on a condition variable.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/hid_backend.h"
#include "platform/device_watcher.h"
#include "sim/firmware_receiver.h"
#include "sim/mouse_memory.h"
#include "sim/sim_model.h"

namespace qv::sim {

// Interface numbers of a connection.
inline constexpr int kPointerInterface = 0;
inline constexpr int kKeyboardInterface = 1;
inline constexpr int kCommandInterface = 2;
inline constexpr int kUpgradeInterface = 3;

// Reports a handle keeps when nobody reads, as the kernel does; the oldest is lost first.
inline constexpr std::size_t kQueuedReportLimit = 64;

struct ModelStatus {
  std::string name;
  std::int32_t device_type = 0;
  bool has_cable = false;     // the model has a wired identity
  bool has_receiver = false;  // the model has a receiver identity
  bool cable_plugged = false;
  bool receiver_plugged = false;
  bool powered = true;        // the mouse's switch; only a wireless mouse has one
  std::uint8_t battery_level = 0;
  std::uint8_t battery_state = 0;
  std::uint16_t firmware_version = 0;
  std::uint16_t receiver_version = 0;
  FlashResult last_flash = FlashResult::kNone;
};

class VirtualMouse final : public HidBackend {
 public:
  using DeviceChangeCallback = std::function<void(const DeviceChangeEvent&)>;

  // Nothing is plugged at first; every mouse is switched on with factory memory.
  explicit VirtualMouse(std::vector<ModelDescription> models = DefaultModels());
  ~VirtualMouse() override;
  VirtualMouse(const VirtualMouse&) = delete;
  VirtualMouse& operator=(const VirtualMouse&) = delete;

  // HidBackend.
  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<HidHandle> Open(const std::string& path) override;

  // Models, in the order given.
  std::vector<ModelStatus> Models() const;
  std::optional<ModelStatus> Status(std::int32_t type) const;
  // A model by device type number ("120"), name or model code (case-insensitive); 0 if none.
  std::int32_t FindModel(std::string_view what) const;

  // The user. Each is false for an unknown model or one without that part; doing what is
  // already so is true and changes nothing. Device-change events go to the callback (on the
  // calling thread, after the sim's lock is released), one per interface.
  bool PlugCable(std::int32_t type, bool plugged);
  bool PlugReceiver(std::int32_t type, bool plugged);
  // The mouse's switch; the plugged receiver reports C0 01 (with the battery) or C0 00.
  bool SetPowered(std::int32_t type, bool on);
  // Steps to the next DPI stage and reports C2 through the connection in use. False when the
  // mouse is neither on its cable nor switched on.
  bool PressDpiButton(std::int32_t type);
  // A wireless mouse's battery; a connected receiver reports it with C0 01.
  bool SetBattery(std::int32_t type, std::uint8_t level, std::uint8_t state);
  void SetDeviceChangeCallback(DeviceChangeCallback callback);

  // Faults, on answers to commands only (not on unsolicited or upgrade reports).
  void DropAnswers(int count);                        // the next `count` answers vanish
  void DelayAnswers(std::chrono::milliseconds delay); // every answer from now on comes late
  void GarbleAnswers(int count);                      // the next `count` answers' data is spoiled
  void ClearFaults();

  // The upgrade interface takes the next `after` writes, then refuses `count` writes (the
  // report is lost, as when the boot loader is busy).
  void FailUpgradeWrites(int after, int count);

  // After an accepted image the mouse restarts: its interfaces leave and come back with the
  // new release number. On by default.
  void SetRestartAfterFlash(bool restart);

  // Memory.
  std::optional<MouseMemory> Memory(std::int32_t type) const;
  // False for an unknown model or values no mouse could hold (see IsPlausible).
  bool SetMemory(std::int32_t type, const MouseMemory& memory);
  // Every mouse back to its factory memory, firmware versions and battery.
  void FactoryResetAll();
  // A simple text file, written atomically (a temporary beside it, then a rename). Only a
  // missing file or a state file is replaced; anything else at the path (a directory, a
  // device, a link, someone's text) is left alone and the save fails, with the reason in
  // `error` when given.
  bool SaveState(const std::string& path, std::string* error = nullptr) const;

  enum class StateLoad {
    kLoaded,   // the file's memory is in the mice
    kMissing,  // no file yet: factory memory
    kDamaged,  // a state file that does not read throughout: factory memory
    kRefused,  // not a state file (see InspectStatePath): factory memory, never to be replaced
  };
  // Every model starts from factory memory unless the file is loaded. `problem` says what is
  // wrong for kDamaged and kRefused.
  StateLoad LoadStateFile(const std::string& path, std::string& problem);
  // True only when loaded.
  bool LoadState(const std::string& path);

 private:
  struct Core;
  class Handle;
  std::shared_ptr<Core> core_;
};

}  // namespace qv::sim
