#include "device/device_manager.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

#include "device/device_filter.h"
#include "device/hidapi_backend.h"
#include "protocol/answers.h"
#include "protocol/commands.h"

namespace qv {
namespace {

constexpr std::size_t kModelCodeLength = 4;
constexpr std::int32_t kTypeWithoutModelCode = 101;

std::size_t CodePoints(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Bytes a read returned, never more than were asked for.
std::size_t Returned(int result, std::size_t asked) {
  return result > 0 ? std::min(static_cast<std::size_t>(result), asked) : 0;
}

}  // namespace

std::string OpenFailureMessage(const std::vector<OpenFailure>& failures) {
  if (failures.empty()) return {};
  std::string text = failures.size() == 1 ? "a supported mouse is plugged in but cannot be opened: "
                                          : "supported mice are plugged in but cannot be opened: ";
  for (std::size_t i = 0; i < failures.size(); ++i) {
    const OpenFailure& f = failures[i];
    char identity[16];
    std::snprintf(identity, sizeof identity, "%04X:%04X", f.vendor_id, f.product_id);
    if (i > 0) text += "; ";
    text += f.path + " (" + identity + ")";
    if (!f.error.empty()) text += ": " + f.error;
  }
  text +=
      " (reading and writing the mouse's /dev/hidraw nodes needs the udev rule "
      "70-quorvex.rules, which the quorvex package installs in /usr/lib/udev/rules.d/ (from a "
      "build: copy build/default/packaging/70-quorvex.rules to /etc/udev/rules.d/), then "
      "'udevadm control --reload-rules && udevadm trigger' and the mouse plugged in again)";
  return text;
}

DeviceManager::DeviceManager(std::shared_ptr<HidBackend> backend) : backend_(std::move(backend)) {}

DeviceManager::~DeviceManager() = default;

DeviceManager& DeviceManager::Instance() {
  // Never destroyed: the worker may still be inside a transfer while the process ends.
  static DeviceManager* instance = new DeviceManager(MakeHidapiBackend());
  return *instance;
}

void DeviceManager::SetBackend(std::shared_ptr<HidBackend> backend) {
  std::lock_guard lock(mutex_);
  // Handles of the old layer must not outlive it.
  devices_.clear();
  open_failures_.clear();
  upgrade_handle_.reset();
  current_.reset();
  ready_ = false;
  kept_.clear();
  backend_ = std::move(backend);
  WakeWaiters();
}

void DeviceManager::SetTimings(const DeviceTimings& timings) {
  std::lock_guard lock(mutex_);
  timings_ = timings;
}

DeviceTimings DeviceManager::Timings() const {
  std::lock_guard lock(mutex_);
  return timings_;
}

// ---- catalogue -------------------------------------------------------------------------

void DeviceManager::AddCatalogueEntry(std::uint32_t vendor_id, std::uint32_t product_id,
                                      std::int32_t device_type, std::int32_t connection_mode,
                                      std::string model_code) {
  AddCatalogueEntry(CatalogueEntry{vendor_id, product_id, device_type, connection_mode,
                                   std::move(model_code)});
}

void DeviceManager::AddCatalogueEntry(const CatalogueEntry& entry) {
  std::lock_guard lock(mutex_);
  catalogue_.push_back(entry);
}

void DeviceManager::ClearCatalogue() {
  std::lock_guard lock(mutex_);
  catalogue_.clear();
}

std::vector<CatalogueEntry> DeviceManager::Catalogue() const {
  std::lock_guard lock(mutex_);
  return catalogue_;
}

bool DeviceManager::InCatalogue(std::uint32_t vendor_id, std::uint32_t product_id) const {
  return std::any_of(catalogue_.begin(), catalogue_.end(), [&](const CatalogueEntry& e) {
    return e.vendor_id == vendor_id && e.product_id == product_id;
  });
}

std::int32_t DeviceManager::ModeOf(std::uint32_t vendor_id, std::uint32_t product_id) const {
  for (const CatalogueEntry& e : catalogue_)
    if (e.vendor_id == vendor_id && e.product_id == product_id) return e.connection_mode;
  return 0;
}

std::int32_t DeviceManager::TypeOf(std::uint32_t vendor_id, std::uint32_t product_id,
                                   std::string_view model_code) const {
  std::lock_guard lock(mutex_);
  auto same_identity = [&](const CatalogueEntry& e) {
    return e.vendor_id == vendor_id && e.product_id == product_id;
  };
  // An identity listed without a full model code cannot be told apart by its code: every
  // device with it counts as the generic type, whatever it reports.
  for (const CatalogueEntry& e : catalogue_)
    if (same_identity(e) && CodePoints(e.model_code) < kModelCodeLength) return kTypeWithoutModelCode;
  for (const CatalogueEntry& e : catalogue_)
    if (same_identity(e) && e.model_code == model_code) return e.device_type;
  return 0;
}

// ---- scan ------------------------------------------------------------------------------

void DeviceManager::EnumerateDevices() {
  std::lock_guard lock(mutex_);
  current_.reset();
  open_failures_.clear();
  WakeWaiters();  // they look again once the scan lets go of the lock
  if (!backend_) return;

  // Step 1: open every accepted interface.
  std::vector<Slot> found;
  bool usb_present = false;
  for (const HidDeviceInfo& info : backend_->Enumerate()) {
    if (!InCatalogue(info.vendor_id, info.product_id)) continue;
    if (!IsAcceptedCollection(info.usage_page, info.usage)) continue;
    // hidraw gives all collections of one interface the same node; opening it twice would
    // deliver every input report twice.
    if (std::any_of(found.begin(), found.end(),
                    [&](const Slot& s) { return s.record.path == info.path; }))
      continue;
    if (std::any_of(open_failures_.begin(), open_failures_.end(),
                    [&](const OpenFailure& f) { return f.path == info.path; }))
      continue;
    std::string error;
    std::unique_ptr<HidHandle> handle = backend_->OpenWithError(info.path, error);
    if (!handle) {
      open_failures_.push_back({info.path, info.vendor_id, info.product_id, std::move(error)});
      continue;
    }
    Slot slot;
    slot.record.index = static_cast<int>(found.size());
    slot.record.vendor_id = info.vendor_id;
    slot.record.product_id = info.product_id;
    slot.record.path = info.path;
    slot.record.release_number = info.release_number;
    slot.record.connection_mode = ModeOf(info.vendor_id, info.product_id);
    slot.record.online_state = 1;
    slot.handle = std::move(handle);
    if (slot.record.connection_mode == 0) usb_present = true;
    found.push_back(std::move(slot));
  }

  // Step 2: identify, the cables first. A receiver is left alone when the cables already
  // show every model it could stand for (the wired interface wins anyway, and the radio
  // stays quiet); any other receiver is asked, or a second mouse behind it would never show.
  for (Slot& slot : found) {
    if (slot.record.connection_mode == 1) continue;
    if (QueryInfoWithRetry(slot)) IdentifyFromInfo(slot);
  }
  for (Slot& slot : found) {
    if (slot.record.connection_mode != 1) continue;
    if (usb_present && CoveredByCable(slot, found)) continue;
    slot.record.online_state = 1;
    if (QueryInfoWithRetry(slot)) IdentifyFromInfo(slot);
  }
  for (Slot& slot : found) devices_.push_back(std::move(slot));
}

bool DeviceManager::CoveredByCable(const Slot& receiver, const std::vector<Slot>& found) const {
  const auto on_cable = [&](std::int32_t type) {
    return std::any_of(found.begin(), found.end(), [&](const Slot& s) {
      return type > 0 && s.record.connection_mode != 1 && s.record.device_type == type;
    });
  };
  bool any = false;
  for (const CatalogueEntry& e : catalogue_) {
    if (e.vendor_id != receiver.record.vendor_id || e.product_id != receiver.record.product_id)
      continue;
    any = true;
    // An identity without a full model code identifies as the generic type.
    const std::int32_t type =
        CodePoints(e.model_code) < kModelCodeLength ? kTypeWithoutModelCode : e.device_type;
    if (!on_cable(type)) return false;
  }
  return any;
}

std::vector<OpenFailure> DeviceManager::OpenFailures() const {
  std::lock_guard lock(mutex_);
  return open_failures_;
}

void DeviceManager::CloseAll() {
  std::lock_guard lock(mutex_);
  if (!ready_) return;
  ready_ = false;
  current_.reset();
  devices_.clear();  // each handle closes itself, or the last wait on it does
  WakeWaiters();
}

void DeviceManager::SetReady(bool ready) {
  std::lock_guard lock(mutex_);
  ready_ = ready;
  WakeWaiters();
}

bool DeviceManager::IsReady() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

bool DeviceManager::QueryInfo(std::size_t position) {
  std::lock_guard lock(mutex_);
  if (position >= devices_.size()) return false;
  return QueryInfoLocked(devices_[position]);
}

bool DeviceManager::QueryInfoLocked(Slot& slot) {
  if (!slot.handle) return false;
  protocol::Frame buffer{};
  buffer[0] = 0x00;
  buffer[1] = protocol::kGetDeviceInfo;
  protocol::PutChecksum(buffer);
  if (slot.handle->Write(buffer.data(), protocol::kShortReport) <= 0) return false;
  for (int i = 0; i < timings_.answer_reads; ++i) {
    std::array<std::uint8_t, protocol::kShortReport> scratch{};
    const std::size_t n = Returned(
        slot.handle->Read(scratch.data(), scratch.size(), timings_.answer_read_timeout_ms),
        scratch.size());
    if (n == 0) continue;
    // A connection or DPI report is news for the notification handler, not the answer.
    if (protocol::IsUnsolicited({scratch.data(), n})) {
      Keep({scratch.data(), n}, slot.record.path, slot.record.device_type);
      continue;
    }
    std::copy_n(scratch.begin(), n, buffer.begin());
    if (protocol::IsAnswer({scratch.data(), n})) {
      slot.record.info_answer = buffer;
      return true;
    }
  }
  return false;
}

bool DeviceManager::QueryInfoWithRetry(Slot& slot) {
  if (QueryInfoLocked(slot)) return true;
  Sleep(timings_.info_retry_delay);
  return QueryInfoLocked(slot);
}

void DeviceManager::IdentifyFromInfo(Slot& slot) {
  slot.record.model_code = protocol::ParseDeviceInfo(slot.record.info_answer).model_code;
  slot.record.device_type =
      TypeOf(slot.record.vendor_id, slot.record.product_id, slot.record.model_code);
}

// ---- selection -------------------------------------------------------------------------

void DeviceManager::SetCurrentDeviceType(std::int32_t type) {
  std::lock_guard lock(mutex_);
  current_type_ = type;
  current_.reset();
  WakeWaiters();
}

std::int32_t DeviceManager::CurrentDeviceType() const {
  std::lock_guard lock(mutex_);
  return current_type_;
}

void DeviceManager::ResetCurrentHandle() {
  std::lock_guard lock(mutex_);
  current_.reset();
  WakeWaiters();
}

bool DeviceManager::SelectCurrent() {
  std::lock_guard lock(mutex_);
  return SelectLocked().has_value();
}

std::optional<std::size_t> DeviceManager::SelectLocked() {
  if (current_) return current_;
  // Unidentified interfaces are never selected.
  if (current_type_ == 0) return std::nullopt;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const DeviceRecord& r = devices_[i].record;
    if (r.device_type == current_type_ && r.connection_mode == 0 && devices_[i].handle) {
      current_ = i;
      return current_;
    }
  }
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const DeviceRecord& r = devices_[i].record;
    if (r.device_type == current_type_ && r.connection_mode == 1) {
      // A receiver whose mouse is away is no way to the mouse.
      if (r.online_state == 1 && devices_[i].handle) current_ = i;
      return current_;
    }
  }
  return std::nullopt;
}

int DeviceManager::CurrentConnection() const {
  std::lock_guard lock(mutex_);
  bool wireless = false;
  for (const Slot& s : devices_) {
    if (s.record.device_type != current_type_) continue;
    if (s.record.connection_mode == 0) return 0;
    if (s.record.connection_mode == 1) wireless = true;
  }
  return wireless ? 1 : -1;
}

bool DeviceManager::IsTypeAvailable(std::int32_t type) const {
  std::lock_guard lock(mutex_);
  return std::any_of(devices_.begin(), devices_.end(), [&](const Slot& s) {
    return s.record.device_type == type && !s.record.model_code.empty() &&
           s.record.online_state > 0;
  });
}

bool DeviceManager::DevicesOfCurrentType(std::vector<DeviceRecord>& out) const {
  std::lock_guard lock(mutex_);
  out.clear();
  if (devices_.empty()) return false;
  for (const Slot& s : devices_)
    if (current_type_ == 0 || s.record.device_type == current_type_) out.push_back(s.record);
  return true;
}

bool DeviceManager::OnlineDevicesOfCurrentType(std::vector<DeviceRecord>& out) const {
  std::lock_guard lock(mutex_);
  out.clear();
  if (devices_.empty()) return false;
  for (const Slot& s : devices_)
    if ((current_type_ == 0 || s.record.device_type == current_type_) && s.record.online_state == 1)
      out.push_back(s.record);
  return true;
}

std::vector<DeviceRecord> DeviceManager::Devices() const {
  std::lock_guard lock(mutex_);
  std::vector<DeviceRecord> out;
  out.reserve(devices_.size());
  for (const Slot& s : devices_) out.push_back(s.record);
  return out;
}

void DeviceManager::SetOnlineState(std::int32_t type, std::int32_t mode, std::int32_t state) {
  std::lock_guard lock(mutex_);
  SetOnlineStateLocked(type, mode, state);
}

void DeviceManager::SetOnlineStateLocked(std::int32_t type, std::int32_t mode, std::int32_t state) {
  bool changed = false;
  for (Slot& s : devices_)
    if (s.record.device_type == type && s.record.connection_mode == mode) {
      changed = changed || s.record.online_state != state;
      s.record.online_state = state;
    }
  if (changed) WakeWaiters();  // the receivers may be the way to the mouse now, or no longer
}

bool DeviceManager::ReleaseOfMode(std::int32_t mode, std::uint32_t& release) const {
  std::lock_guard lock(mutex_);
  if (!ready_) return false;
  for (const Slot& s : devices_) {
    if (s.record.connection_mode == mode) {
      release = s.record.release_number;
      return true;
    }
  }
  return false;
}

bool DeviceManager::CurrentIdentity(std::uint16_t& vendor_id, std::uint16_t& product_id) {
  std::lock_guard lock(mutex_);
  const auto current = SelectLocked();
  if (!current) return false;
  vendor_id = devices_[*current].record.vendor_id;
  product_id = devices_[*current].record.product_id;
  return true;
}

// ---- transfers -------------------------------------------------------------------------

bool DeviceManager::Transact(protocol::Frame& frame, std::size_t length) {
  return Transact(std::span<std::uint8_t>(frame.data(), std::min(length, frame.size())));
}

bool DeviceManager::Transact(std::span<std::uint8_t> report) {
  std::lock_guard lock(mutex_);
  if (!ready_) return false;
  // The checksum lives in byte 32, and every report fits the long frame.
  if (report.size() < protocol::kShortReport || report.size() > protocol::kLongReport) return false;
  const auto current = SelectLocked();
  if (!current) return false;
  Slot& slot = devices_[*current];

  protocol::PutChecksum(report);
  std::array<std::uint8_t, protocol::kLongReport> work{};
  std::copy(report.begin(), report.end(), work.begin());
  if (slot.handle->Write(work.data(), report.size()) <= 0) return false;

  bool answered = false;
  for (int i = 0; i < timings_.answer_reads && !answered; ++i) {
    std::array<std::uint8_t, protocol::kLongReport> scratch{};
    const std::size_t n = Returned(
        slot.handle->Read(scratch.data(), report.size(), timings_.answer_read_timeout_ms),
        report.size());
    if (n == 0) continue;
    // A connection report "C0 00 ..." has byte 1 = 0 and used to pass for the answer, so a
    // read-back stored it as settings and the disconnection was lost. Unsolicited reports
    // are kept for the notification handler instead and never end the wait.
    if (protocol::IsUnsolicited({scratch.data(), n})) {
      Keep({scratch.data(), n}, slot.record.path, current_type_);
      continue;
    }
    std::copy_n(scratch.begin(), n, work.begin());
    answered = protocol::IsAnswer({scratch.data(), n});
  }
  std::copy_n(work.begin(), report.size(), report.begin());
  return answered;
}

// ---- notifications ---------------------------------------------------------------------

void DeviceManager::Keep(std::span<const std::uint8_t> report, const std::string& path,
                         std::int32_t type) {
  if (kept_.size() >= kKeptReportLimit) kept_.pop_front();  // the newest state matters most
  KeptReport kept;
  kept.length = std::min(report.size(), kept.bytes.size());
  std::copy_n(report.begin(), kept.length, kept.bytes.begin());
  kept.path = path;
  kept.type = type;
  kept_.push_back(std::move(kept));
  WakeWaiters();
}

std::size_t DeviceManager::KeptReportCount() const {
  std::lock_guard lock(mutex_);
  return kept_.size();
}

DeviceManager::Slot* DeviceManager::FindSlotByPath(std::string_view path) {
  for (Slot& s : devices_)
    if (s.record.path == path) return &s;
  return nullptr;
}

void DeviceManager::ApplyConnectionReport(Slot& slot, std::span<const std::uint8_t> report) {
  if (report.size() > 1 && report[1] == 1) {
    slot.record.online_state = 1;
    if (QueryInfoWithRetry(slot)) IdentifyFromInfo(slot);
  } else {
    slot.record.online_state = 0;
  }
  SetOnlineStateLocked(slot.record.device_type, slot.record.connection_mode,
                       slot.record.online_state);
}

// A kept report is handed out as if it were read now from the interface it came from: from
// the current interface like a fresh read there, from a receiver while no interface is
// usable with the receiver's bookkeeping. Reports of interfaces that are gone, or that this
// read would not look at now (another model), are dropped: they would be stored under the
// wrong model. Nothing delivered gives no value; otherwise the result a fresh read would have.
std::optional<bool> DeviceManager::DeliverKept(protocol::Frame& buffer, std::int32_t& type) {
  while (!kept_.empty()) {
    KeptReport kept = std::move(kept_.front());
    kept_.pop_front();
    const std::span<const std::uint8_t> bytes(kept.bytes.data(), kept.length);
    Slot* source = FindSlotByPath(kept.path);
    if (source == nullptr) continue;
    const auto current = SelectLocked();
    if (current) {
      if (devices_[*current].record.path != kept.path) continue;
      buffer.fill(0);
      std::copy(bytes.begin(), bytes.end(), buffer.begin());
      type = current_type_;
      return true;
    }
    if (source->record.connection_mode != 1 || !source->handle) continue;
    buffer.fill(0);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    if (bytes[0] == protocol::kConnectionReport) ApplyConnectionReport(*source, bytes);
    type = source->record.device_type;
    return false;  // as for a fresh read on the receiver path
  }
  return std::nullopt;
}

bool DeviceManager::ReadNotification(protocol::Frame& buffer, std::int32_t& type, int timeout_ms) {
  std::lock_guard lock(mutex_);
  if (!ready_) return false;
  type = current_type_;

  if (const std::optional<bool> kept = DeliverKept(buffer, type)) return *kept;

  if (const auto current = SelectLocked()) {
    const int wait = timeout_ms >= 0 ? timeout_ms : timings_.notification_timeout_ms;
    return devices_[*current].handle->Read(buffer.data(), buffer.size(), wait) > 0;
  }

  // No usable interface, for example a wireless mouse that is switched off: listen to the
  // receivers, which report the mouse coming back.
  for (Slot& slot : devices_) {
    if (slot.record.connection_mode != 1 || !slot.handle) continue;
    protocol::Frame read{};
    const std::size_t n = Returned(
        slot.handle->Read(read.data(), protocol::kShortReport, timings_.receiver_read_timeout_ms),
        protocol::kShortReport);
    if (n == 0) continue;
    type = slot.record.device_type;
    if (read[0] == protocol::kConnectionReport) {
      ApplyConnectionReport(slot, {read.data(), n});
      type = slot.record.device_type;  // the model the report turned out to belong to
    }
    buffer = read;
    return false;  // the caller looks at the bytes
  }
  return false;
}

// Every pass copies the handles to watch under the lock and waits on them without it. A
// private waker, set by whatever changes that choice, sends the wait back for a new copy;
// the copies keep handles that a scan closes meanwhile alive until the wait lets go.
bool DeviceManager::WaitForNotification(std::chrono::milliseconds timeout, const Waker& waker) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
  auto left_ms = [&] {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  };

  Waker changed;
  {
    std::lock_guard lock(mutex_);
    waiters_.push_back(&changed);
  }
  struct Unregister {
    DeviceManager& dm;
    Waker* waker;
    ~Unregister() {
      std::lock_guard lock(dm.mutex_);
      std::erase(dm.waiters_, waker);
    }
  } unregister{*this, &changed};

  const Waker* const wakers[] = {&waker, &changed};
  std::vector<std::shared_ptr<HidHandle>> watched;
  std::vector<HidHandle*> handles;
  for (;;) {
    watched.clear();  // a handle dropped by a scan closes here, outside the lock
    std::chrono::milliseconds look_interval;
    {
      std::lock_guard lock(mutex_);
      changed.Reset();
      if (ready_ && !kept_.empty()) return true;
      watched = WatchedLocked();
      look_interval = timings_.look_interval;
    }
    handles.clear();
    for (const auto& h : watched) handles.push_back(h.get());

    switch (WaitReadable(handles, wakers, left_ms())) {
      case WaitResult::kReadable:
        return true;
      case WaitResult::kTimedOut:
        return false;
      case WaitResult::kWoken:
        if (waker.IsWoken()) return false;
        break;  // something changed: look again
      case WaitResult::kCannotWait: {
        // Sleep a slice, then let the caller read, as it did before waits existed.
        const int slice = std::min(left_ms(), static_cast<int>(look_interval.count()));
        const WaitResult slept = WaitReadable({}, wakers, slice);
        return !(slept == WaitResult::kWoken && waker.IsWoken());
      }
    }
  }
}

std::vector<std::shared_ptr<HidHandle>> DeviceManager::WatchedLocked() {
  std::vector<std::shared_ptr<HidHandle>> out;
  if (!ready_) return out;
  // The same choice as ReadNotification's.
  if (const auto current = SelectLocked()) {
    out.push_back(devices_[*current].handle);
    return out;
  }
  for (const Slot& slot : devices_)
    if (slot.record.connection_mode == 1 && slot.handle) out.push_back(slot.handle);
  return out;
}

void DeviceManager::WakeWaiters() {
  for (Waker* w : waiters_) w->Wake();
}

void DeviceManager::PollConnection() {
  std::lock_guard lock(mutex_);
  for (Slot& slot : devices_) {
    const DeviceRecord& r = slot.record;
    if (r.device_type != current_type_ || r.connection_mode != 1 || !slot.handle) continue;
    std::array<std::uint8_t, protocol::kShortReport> read{};
    const std::size_t n = Returned(
        slot.handle->Read(read.data(), read.size(), timings_.receiver_read_timeout_ms), read.size());
    if (n == 0) continue;
    if (read[0] == protocol::kConnectionReport) {
      const std::int32_t state = (n > 1 && read[1] == 1) ? 1 : 2;
      slot.record.online_state = state;
      SetOnlineStateLocked(r.device_type, r.connection_mode, state);
    } else if (read[0] == protocol::kDpiStageReport) {
      Keep({read.data(), n}, r.path, r.device_type);  // not this poll's business, but not lost
    }
  }
}

// ---- firmware upgrade ------------------------------------------------------------------

bool DeviceManager::OpenUpgradeInterface(std::uint16_t vendor_id, std::uint16_t product_id) {
  std::lock_guard lock(mutex_);
  upgrade_handle_.reset();
  if (!backend_) return false;
  for (const HidDeviceInfo& info : backend_->Enumerate()) {
    if (info.vendor_id != vendor_id || info.product_id != product_id) continue;
    if (!IsUpgradeCollection(info.usage_page, info.usage)) continue;
    upgrade_handle_ = backend_->Open(info.path);
    if (upgrade_handle_) return true;
  }
  return false;
}

bool DeviceManager::HasUpgradeInterface() const {
  std::lock_guard lock(mutex_);
  return upgrade_handle_ != nullptr;
}

void DeviceManager::CloseUpgradeInterface() {
  std::lock_guard lock(mutex_);
  upgrade_handle_.reset();
}

bool DeviceManager::UpgradeTransfer(const std::array<std::uint8_t, kUpgradeReport>& report) {
  std::lock_guard lock(mutex_);
  if (!upgrade_handle_) return false;
  if (upgrade_handle_->Write(report.data(), report.size()) > 0) return true;
  // The boot loader sometimes refuses a write while busy; only a second write that it takes
  // counts. Any input report that happens to wait says nothing about this one.
  Sleep(timings_.upgrade_retry_delay);
  return upgrade_handle_->Write(report.data(), report.size()) > 0;
}

DeviceManager::UpgradeOpen DeviceManager::OpenUpgradeOfCurrent() {
  std::lock_guard lock(mutex_);
  upgrade_handle_.reset();
  const std::optional<std::size_t> current = SelectLocked();
  if (!current || !backend_) return UpgradeOpen::kNoDevice;
  const DeviceRecord& record = devices_[*current].record;
  if (record.connection_mode != 0) return UpgradeOpen::kNotCable;
  const std::vector<HidDeviceInfo> all = backend_->Enumerate();
  std::string usb_device;
  for (const HidDeviceInfo& info : all) {
    if (info.path == record.path) usb_device = info.usb_device;
  }
  // Without knowing the device, no guess: a wrong guess flashes another mouse.
  if (usb_device.empty()) return UpgradeOpen::kNoInterface;
  for (const HidDeviceInfo& info : all) {
    if (info.usb_device != usb_device || !IsUpgradeCollection(info.usage_page, info.usage)) continue;
    upgrade_handle_ = backend_->Open(info.path);
    if (upgrade_handle_) return UpgradeOpen::kOpened;
  }
  return UpgradeOpen::kNoInterface;
}

// ---- device changes --------------------------------------------------------------------

bool DeviceManager::IsAcceptedArrival(std::string_view interface_name, std::string_view path) {
  std::lock_guard lock(mutex_);
  const int entry = FindArrivalEntry(interface_name, catalogue_);
  if (entry < 0 || !backend_) return false;
  const CatalogueEntry& e = catalogue_[static_cast<std::size_t>(entry)];
  const int interface_number = InterfaceNumberOf(interface_name);
  for (const HidDeviceInfo& info : backend_->Enumerate()) {
    if (!path.empty()) {
      if (info.path != path) continue;
    } else {
      if (info.vendor_id != e.vendor_id || info.product_id != e.product_id) continue;
      if (interface_number >= 0 && info.interface_number != interface_number) continue;
    }
    if (!IsAcceptedCollection(info.usage_page, info.usage)) continue;
    // An interface that cannot be opened is not worth a re-scan; the probe closes at once.
    if (backend_->Open(info.path)) return true;
  }
  return false;
}

void DeviceManager::Sleep(std::chrono::milliseconds delay) const {
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

}  // namespace qv
