#pragma once
// The one object through which every byte to and from the mouse passes: it knows the
// catalogue of supported USB identities, opens the matching HID interfaces of the mouse
// (wired) and of its receiver (wireless), identifies the model behind each, keeps the
// connection state of a wireless mouse, and performs command/answer transfers and the
// reads of unsolicited reports.
//
// Thread safety: one recursive lock around every operation. Records are handed out as
// copies, so a re-scan on the worker can never free something a caller still looks at.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalogue_entry.h"
#include "device/hid_backend.h"
#include "device/hid_wait.h"
#include "protocol/report_frame.h"

namespace qv {

// One opened HID interface, as the callers see it (the handle stays inside the manager).
struct DeviceRecord {
  int index = 0;  // position in the enumeration that created it
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string path;
  std::uint32_t release_number = 0;  // shown as the firmware version
  std::int32_t device_type = 0;      // 0 = not (yet) identified
  std::int32_t connection_mode = 0;  // 0 wired, 1 through the receiver
  // 1 the mouse answers; 0 the receiver reported it disconnected; 2 the connection poll
  // found it not connected.
  std::int32_t online_state = 1;
  std::string model_code;  // from bytes 4 to 7 of the device-information answer
  protocol::Frame info_answer{};
};

// An interface of the catalogue that a scan found but could not open, with the HID
// library's reason: a hidraw node the user has no permission for looks like this, not like
// an absent mouse.
struct OpenFailure {
  std::string path;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string error;  // empty when the HID library gave no reason
  bool operator==(const OpenFailure&) const = default;
};

// One line for the user naming each node that could not be opened and why, and how to grant
// access (the udev rule); empty for no failures.
std::string OpenFailureMessage(const std::vector<OpenFailure>& failures);

// Waits and retries. The defaults are the device's real timing; tests shorten the sleeps.
struct DeviceTimings {
  int answer_reads = protocol::kAnswerReads;  // reads while waiting for an answer
  int answer_read_timeout_ms = static_cast<int>(protocol::kAnswerReadTimeout.count());
  std::chrono::milliseconds info_retry_delay = protocol::kInfoRetryDelay;
  int notification_timeout_ms = 100;  // read on the current interface
  int receiver_read_timeout_ms = 10;  // reads on receivers without a usable mouse
  std::chrono::milliseconds upgrade_retry_delay{3};
  // How often WaitForNotification ends so that interfaces that cannot be waited on are read.
  std::chrono::milliseconds look_interval{15};
};

class DeviceManager {
 public:
  static constexpr std::size_t kUpgradeReport = 64;
  // Unsolicited reports kept aside while waiting for an answer; the oldest goes first.
  static constexpr std::size_t kKeptReportLimit = 32;

  // A null backend finds nothing. Tests make their own instances; the program uses Instance().
  explicit DeviceManager(std::shared_ptr<HidBackend> backend = nullptr);
  ~DeviceManager();
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // The process-wide manager, created on first use on the hidapi backend and never
  // destroyed. `--simulate` swaps in the virtual mouse with SetBackend before the first scan.
  static DeviceManager& Instance();

  // Replaces the HID layer. Every interface opened on the old one is closed first, the
  // manager becomes not ready and the current handle is reset.
  void SetBackend(std::shared_ptr<HidBackend> backend);

  void SetTimings(const DeviceTimings& timings);
  DeviceTimings Timings() const;

  // Catalogue.
  void AddCatalogueEntry(std::uint32_t vendor_id, std::uint32_t product_id, std::int32_t device_type,
                         std::int32_t connection_mode, std::string model_code);
  void AddCatalogueEntry(const CatalogueEntry& entry);
  void ClearCatalogue();
  std::vector<CatalogueEntry> Catalogue() const;

  // Scan: opens every accepted interface and identifies the model behind it; appends to the
  // device list. The caller runs CloseAll first and SetReady(true) afterwards. A receiver is
  // not asked while every model it can stand for is already identified on a cable, which
  // keeps radio traffic down; a receiver that may hold another model is asked.
  void EnumerateDevices();
  // Accepted interfaces the last scan could not open, in enumeration order, one per node.
  std::vector<OpenFailure> OpenFailures() const;
  // Only if ready: not ready, every interface closed, device list empty.
  void CloseAll();
  void SetReady(bool ready);
  bool IsReady() const;

  // Selection.
  void SetCurrentDeviceType(std::int32_t type);  // also resets the current handle
  std::int32_t CurrentDeviceType() const;
  void ResetCurrentHandle();
  // Whether an interface talks to the current device type now (choosing and caching it).
  bool SelectCurrent();
  // 0 wired, 1 wireless (whatever its online state), -1 none, for the current device type.
  int CurrentConnection() const;
  bool IsTypeAvailable(std::int32_t type) const;
  bool DevicesOfCurrentType(std::vector<DeviceRecord>& out) const;
  bool OnlineDevicesOfCurrentType(std::vector<DeviceRecord>& out) const;
  std::vector<DeviceRecord> Devices() const;
  void SetOnlineState(std::int32_t type, std::int32_t mode, std::int32_t state);
  bool ReleaseOfMode(std::int32_t mode, std::uint32_t& release) const;
  bool CurrentIdentity(std::uint16_t& vendor_id, std::uint16_t& product_id);
  std::int32_t TypeOf(std::uint32_t vendor_id, std::uint32_t product_id,
                      std::string_view model_code) const;

  // Sends the device-information command on the record at that position of the device list
  // and keeps its answer in the record. No retry here.
  bool QueryInfo(std::size_t position);

  // One command and its answer on the current interface. The report starts with the report
  // id byte and is at least 33 bytes long (33 or 65 in practice); on return it holds the
  // answer, or on failure what the wait left there.
  bool Transact(std::span<std::uint8_t> report);
  bool Transact(protocol::Frame& frame, std::size_t length);

  // One unsolicited report into `buffer`; `type` is the device type it belongs to. A
  // negative time-out uses the configured one; the worker may pass short slices so that a
  // newly queued task never waits long.
  bool ReadNotification(protocol::Frame& buffer, std::int32_t& type, int timeout_ms = -1);

  // Sleeps until ReadNotification probably finds something: an input report waiting on an
  // interface it reads (the current one, or with none usable the receivers; nothing is taken
  // from them) or a kept report (true). Ends with false when `waker` is set (it stays set) or
  // `timeout` passes. No lock is held while it sleeps, so transfers from other threads go on;
  // a scan, a new selection or a kept report during the wait makes it look again. Where an
  // interface cannot be waited on, it returns true after at most timings.look_interval, so
  // the caller keeps looking as often as that. Any number of threads may wait at once.
  bool WaitForNotification(std::chrono::milliseconds timeout, const Waker& waker);

  // Asks each receiver of the current device type whether its mouse is connected.
  void PollConnection();

  // Firmware upgrade: opens the first openable interface of that identity with the upgrade
  // collection and keeps it as the upgrade handle (none when nothing matches); true if one
  // opened.
  bool OpenUpgradeInterface(std::uint16_t vendor_id, std::uint16_t product_id);
  // The upgrade interface of the very USB device behind the current interface, and only for a
  // mouse on its cable: through the receiver the receiver would be flashed, and with two
  // identical mice the first of that identity may be the other one.
  enum class UpgradeOpen { kOpened, kNoDevice, kNotCable, kNoInterface };
  UpgradeOpen OpenUpgradeOfCurrent();
  bool HasUpgradeInterface() const;
  void CloseUpgradeInterface();
  bool UpgradeTransfer(const std::array<std::uint8_t, kUpgradeReport>& report);

  // Device-change support: whether the interface that arrived (by its hidraw path, or when
  // that is unknown by its identity and MI_ number) is one the program talks to and opens.
  bool IsAcceptedArrival(std::string_view interface_name, std::string_view path);

  // Unsolicited reports kept aside and not yet delivered (for tests and diagnostics).
  std::size_t KeptReportCount() const;

 private:
  struct Slot {
    DeviceRecord record;
    std::shared_ptr<HidHandle> handle;  // shared with waits going on
  };
  struct KeptReport {
    std::array<std::uint8_t, protocol::kLongReport> bytes{};
    std::size_t length = 0;
    std::string path;          // interface it came from
    std::int32_t type = 0;     // device type it belonged to when read
  };

  std::optional<std::size_t> SelectLocked();
  bool QueryInfoLocked(Slot& slot);
  bool QueryInfoWithRetry(Slot& slot);
  void IdentifyFromInfo(Slot& slot);
  void SetOnlineStateLocked(std::int32_t type, std::int32_t mode, std::int32_t state);
  void Keep(std::span<const std::uint8_t> report, const std::string& path, std::int32_t type);
  std::optional<bool> DeliverKept(protocol::Frame& buffer, std::int32_t& type);
  void ApplyConnectionReport(Slot& slot, std::span<const std::uint8_t> report);
  Slot* FindSlotByPath(std::string_view path);
  std::int32_t ModeOf(std::uint32_t vendor_id, std::uint32_t product_id) const;
  bool InCatalogue(std::uint32_t vendor_id, std::uint32_t product_id) const;
  bool CoveredByCable(const Slot& receiver, const std::vector<Slot>& found) const;
  void Sleep(std::chrono::milliseconds delay) const;
  std::vector<std::shared_ptr<HidHandle>> WatchedLocked();
  void WakeWaiters();

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<HidBackend> backend_;
  DeviceTimings timings_;
  bool ready_ = false;
  std::vector<Slot> devices_;
  std::vector<OpenFailure> open_failures_;  // of the last scan
  std::vector<CatalogueEntry> catalogue_;
  std::int32_t current_type_ = 0;
  std::optional<std::size_t> current_;  // position of the current record in devices_
  std::unique_ptr<HidHandle> upgrade_handle_;
  std::deque<KeptReport> kept_;
  std::vector<Waker*> waiters_;  // one per WaitForNotification going on
};

}  // namespace qv
