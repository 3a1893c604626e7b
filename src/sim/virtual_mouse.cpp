/*
 * Plays a set of mouse models as HID devices inside the process. Plugging a model's cable or
 * receiver adds four collections (pointer, keyboard, command, upgrade) that Enumerate lists and
 * Open turns into handles. A handle's writes reach the command interface, where the model's
 * MouseDevice answers into that handle's own queue, or the upgrade interface, where a
 * FirmwareReceiver gathers a firmware image. All state lives in one Core under one mutex, and
 * handles keep the Core alive. Test controls inject dropped, delayed or garbled answers and
 * refused upgrade writes, and each model's memory can be saved to or loaded from a state file.
 */
#include "sim/virtual_mouse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "device/hid_wait.h"
#include "protocol/report_frame.h"
#include "sim/sim_state.h"

namespace qv::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Which of a model's two connections an interface belongs to.
enum class Link { kCable, kReceiver };

// One queued input report and the earliest time a read may return it; a configured answer delay
// pushes this into the future.
struct Pending {
  std::vector<std::uint8_t> bytes;
  Clock::time_point ready;
};

// The input reports waiting for one open handle. `signal` is set whenever a report is
// queued or the handle dies, for waits that poll() (see Handle::PrepareWait).
struct Queue {
  std::deque<Pending> reports;
  // Once set, Push discards new reports and Read and PrepareWait return -1.
  bool closed = false;
  std::condition_variable cv;
  Waker signal;

  // Runs on unplug or backend destruction; wakes blocked reads and poll() waiters so they see the
  // closure instead of waiting out their timeout.
  void Close() {
    closed = true;
    reports.clear();
    cv.notify_all();
    signal.Wake();
  }
};

// One HID collection of a plugged connection; `model` indexes Core::models, and `queues` holds one
// weak entry per open handle, pruned once expired.
struct Interface {
  HidDeviceInfo info;
  std::size_t model = 0;
  Link link = Link::kCable;
  std::vector<std::weak_ptr<Queue>> queues;
};

// Short reports (unsolicited, and answers to 33-byte requests) are 32 bytes.
constexpr std::size_t kShortInput = protocol::kShortReport - 1;
// The long report length minus its report-id byte, as for the short form.
constexpr std::size_t kLongInput = protocol::kLongReport - 1;

// At the limit the oldest report is discarded before inserting. With ready times 10, 20, 20, a new
// report at 20 goes after both 20s, so equal times keep arrival order, while one at 15 lands
// between 10 and 20.
void Push(Queue& q, std::vector<std::uint8_t> bytes, Clock::time_point ready) {
  if (q.closed) return;
  if (q.reports.size() >= kQueuedReportLimit) q.reports.pop_front();
  // Ordered by the time a report becomes readable: a late answer lets later reports pass.
  auto at = std::find_if(q.reports.begin(), q.reports.end(),
                         [&](const Pending& p) { return p.ready > ready; });
  q.reports.insert(at, Pending{std::move(bytes), ready});
  q.cv.notify_all();
  q.signal.Wake();
}

// The unsigned char cast keeps std::tolower defined for bytes above 127.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The first catalogue identity with this connection mode; Model's constructor takes mode 0 as the
// cable and 1 as the receiver.
std::optional<CatalogueEntry> IdentityOf(const ModelDescription& m, std::int32_t mode) {
  for (const CatalogueEntry& e : m.identities)
    if (e.connection_mode == mode) return e;
  return std::nullopt;
}

}  // namespace

struct VirtualMouse::Core {
  struct Model {
    // Both upgrade receivers start from the first identity's four-character code, and Reset then
    // puts memory and versions in factory state.
    explicit Model(const ModelDescription& d)
        : device(d),
          cable_id(IdentityOf(d, 0)),
          receiver_id(IdentityOf(d, 1)),
          cable_flash(FirstCode(d)),
          receiver_flash(FirstCode(d)) {
      Reset();
    }
    // The first four characters of the first identity's model code, or empty with no identities;
    // also used to start a fresh receiver on every plug change.
    static std::string FirstCode(const ModelDescription& d) {
      return d.identities.empty() ? std::string() : d.identities[0].model_code.substr(0, 4);
    }
    // Factory state of everything that is not plugging or switching.
    void Reset() {
      device.FactoryReset();
      firmware_version = device.Model().facts.firmware_version;
      receiver_version = device.Model().facts.receiver_version;
      // Wired models report level 0; wireless ones start at 80.
      battery_level = device.Model().facts.wireless ? 80 : 0;
      battery_state = 0;
    }
    bool HasReceiver() const { return receiver_id.has_value(); }

    MouseDevice device;
    std::optional<CatalogueEntry> cable_id;
    std::optional<CatalogueEntry> receiver_id;
    bool cable = false;
    bool receiver = false;
    // Only matters for the receiver link; a cable connection works whether or not this is set.
    bool powered = true;
    std::uint8_t battery_level = 0;
    std::uint8_t battery_state = 0;
    std::uint16_t firmware_version = 0;
    std::uint16_t receiver_version = 0;
    FirmwareReceiver cable_flash;
    FirmwareReceiver receiver_flash;
    // Outcome of the most recent finished upload on either link, reported by Models.
    FlashResult last_flash = FlashResult::kNone;
  };

  // Guards every field below and every Queue's fields, including those reached through handles.
  std::mutex mutex;
  std::vector<Model> models;
  std::vector<Interface> interfaces;  // present ones, in plug order
  // Never reset, so each plug gets fresh node names and a path kept from an earlier plug never
  // finds the new interface.
  unsigned next_node = 0;
  // Counts of following answers to drop or garble, each consumed by one answered command.
  int drop = 0;
  int garble = 0;
  std::chrono::milliseconds delay{0};
  bool restart_after_flash = true;
  // Upgrade-write fault: after `upgrade_pass` more writes are taken, `upgrade_fail` are refused.
  int upgrade_pass = 0;
  int upgrade_fail = 0;
  // Called only from Fire, outside the lock.
  DeviceChangeCallback callback;

  Model* Find(std::int32_t type) {
    for (Model& m : models)
      if (m.device.Model().device_type == type) return &m;
    return nullptr;
  }
  // Address arithmetic holds because models is filled only in the constructor and never grows
  // afterwards.
  std::size_t IndexOf(const Model& m) const { return static_cast<std::size_t>(&m - models.data()); }

  Interface* FindInterface(std::string_view path) {
    for (Interface& i : interfaces)
      if (i.info.path == path) return &i;
    return nullptr;
  }

  // The mouse can talk through this connection now.
  bool Reachable(const Model& m, Link link) const {
    // A cable only has to be plugged; the receiver also needs the mouse powered.
    return link == Link::kCable ? m.cable : m.receiver && m.powered;
  }

  // The caller must have checked that the identity for `link` exists. With next_node at 4 this
  // names the USB device "sim-usb4" and the nodes simhidraw4 to simhidraw7, leaving next_node at
  // 8: the four collections share usb_device but have distinct paths.
  void Plug(Model& m, Link link, std::vector<DeviceChangeEvent>& events) {
    const CatalogueEntry& id = link == Link::kCable ? *m.cable_id : *m.receiver_id;
    const HardwareFacts& facts = m.device.Model().facts;
    struct Collection {
      int number;
      std::uint16_t usage_page;
      std::uint16_t usage;
    };
    static constexpr Collection kCollections[] = {{kPointerInterface, 0x0001, 0x0002},
                                                  {kKeyboardInterface, 0x0001, 0x0006},
                                                  {kCommandInterface, 0xFF01, 0x0010},
                                                  {kUpgradeInterface, 0xFFEF, 0x0000}};
    const std::string usb_device = "sim-usb" + std::to_string(next_node);
    for (const Collection& c : kCollections) {
      Interface i;
      const std::string node = "simhidraw" + std::to_string(next_node++);
      i.info.path = "sim:" + node;
      i.info.vendor_id = static_cast<std::uint16_t>(id.vendor_id);
      i.info.product_id = static_cast<std::uint16_t>(id.product_id);
      // The upgrade collection may carry its own vendor and product IDs from the facts; zero keeps
      // the identity's.
      if (c.number == kUpgradeInterface && facts.upgrade_vendor_id != 0)
        i.info.vendor_id = facts.upgrade_vendor_id;
      if (c.number == kUpgradeInterface && facts.upgrade_product_id != 0)
        i.info.product_id = facts.upgrade_product_id;
      // Fixed at plug time here; Enumerate replaces it with the current version.
      i.info.release_number = link == Link::kCable ? m.firmware_version : m.receiver_version;
      i.info.usage_page = c.usage_page;
      i.info.usage = c.usage;
      i.info.interface_number = c.number;
      i.info.usb_device = usb_device;
      i.info.product = m.device.Model().name + (link == Link::kReceiver ? " Receiver" : "");
      i.model = IndexOf(m);
      i.link = link;
      // One arrival event per collection, delivered only when the caller runs Fire.
      events.push_back({true,
                        MakeInterfaceName(i.info.vendor_id, i.info.product_id, c.number, node),
                        i.info.path});
      interfaces.push_back(std::move(i));
    }
  }

  // Queues are closed before the interfaces are erased, so blocked reads on them return -1 rather
  // than waiting on a collection that no longer exists.
  void Unplug(const Model& m, Link link, std::vector<DeviceChangeEvent>& events) {
    const std::size_t index = IndexOf(m);
    for (Interface& i : interfaces) {
      if (i.model != index || i.link != link) continue;
      for (auto& weak : i.queues) {
        if (auto q = weak.lock()) q->Close();
      }
      // Plug built the path as "sim:" plus the node, so this recovers the node for the removal
      // name.
      const std::string_view node = std::string_view(i.info.path).substr(4);  // after "sim:"
      events.push_back({false,
                        MakeInterfaceName(i.info.vendor_id, i.info.product_id,
                                          i.info.interface_number, node),
                        i.info.path});
    }
    std::erase_if(interfaces, [&](const Interface& i) { return i.model == index && i.link == link; });
  }

  // An input report to every open handle of the connection's command interface.
  void Report(const Model& m, Link link, std::vector<std::uint8_t> bytes) {
    const std::size_t index = IndexOf(m);
    const Clock::time_point now = Clock::now();
    for (Interface& i : interfaces) {
      if (i.model != index || i.link != link || i.info.interface_number != kCommandInterface)
        continue;
      // Drops entries of handles that have been destroyed.
      std::erase_if(i.queues, [](const std::weak_ptr<Queue>& w) { return w.expired(); });
      for (auto& weak : i.queues)
        if (auto q = weak.lock()) Push(*q, bytes, now);
    }
  }

  // Where the mouse sends what happens on it: the cable, else the receiver while it is on.
  std::optional<Link> Route(const Model& m) const {
    if (m.cable) return Link::kCable;
    if (Reachable(m, Link::kReceiver)) return Link::kReceiver;
    return std::nullopt;
  }

  static std::vector<std::uint8_t> Short(const protocol::Answer& a) {
    // Keeps the first kShortInput bytes, the size of every unsolicited report.
    return {a.begin(), a.begin() + kShortInput};
  }

  // The callback is copied under the lock and called after releasing it, so a callback may call
  // back into VirtualMouse without deadlock; the lock stays released, so callers must not touch
  // Core afterwards.
  void Fire(std::unique_lock<std::mutex>& lock, std::vector<DeviceChangeEvent>& events) {
    DeviceChangeCallback cb = callback;
    lock.unlock();
    if (cb)
      for (const DeviceChangeEvent& e : events) cb(e);
  }

  int WriteCommand(Interface& i, Queue& q, const std::uint8_t* data, std::size_t length) {
    // Report id must be zero and the write no longer than a long report; any other failure below
    // still returns `length`, like a device that accepts a report and stays silent.
    if (data[0] != 0x00 || length > protocol::kLongReport) return -1;
    Model& m = models[i.model];
    if (!Reachable(m, i.link)) return static_cast<int>(length);  // the receiver hears nobody
    protocol::Frame f{};
    // A shorter write leaves the rest of the frame zero.
    std::copy_n(data, length, f.begin());
    if (!protocol::HasValidChecksum(f)) return static_cast<int>(length);  // ignored
    InfoContext context;
    // The link's own identity supplies the model code, so cable and receiver can answer with
    // different codes.
    const CatalogueEntry& id = i.link == Link::kCable ? *m.cable_id : *m.receiver_id;
    context.model_code = id.model_code.substr(0, 4);
    if (m.device.Model().facts.wireless) {
      context.battery_level = m.battery_level;
      context.battery_state = m.battery_state;
    }
    context.firmware_version = m.firmware_version;
    // The command is handled before the faults apply, so a dropped or garbled answer still changes
    // the mouse's state.
    protocol::Answer answer = m.device.Handle({f.data(), length}, context);
    if (drop > 0) {
      --drop;
      return static_cast<int>(length);
    }
    if (garble > 0) {
      --garble;
      // The header stays, so the program takes it for an answer and must cope with the data.
      for (std::size_t b = 4; b < answer.size(); ++b) answer[b] ^= 0xA5;
    }
    // A write of up to kShortReport bytes, such as a 33-byte request, gets a 32-byte answer;
    // anything longer gets kLongInput bytes.
    const std::size_t size = length <= protocol::kShortReport ? kShortInput : kLongInput;
    Push(q, {answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(size)},
         Clock::now() + delay);
    return static_cast<int>(length);
  }

  int WriteUpgrade(Interface& i, const std::uint8_t* data, std::size_t length,
                   std::vector<DeviceChangeEvent>& events) {
    if (data[0] != kUpgradeReportId || length > kUpgradeReportBytes + 1) return -1;
    // upgrade_pass counts down only while failures remain. With FailUpgradeWrites(2, 1), writes
    // one and two pass, write three returns -1, and every later write passes.
    if (upgrade_fail > 0) {
      if (upgrade_pass > 0) {
        --upgrade_pass;
      } else {
        --upgrade_fail;
        return -1;
      }
    }
    Model& m = models[i.model];
    FirmwareReceiver& receiver = i.link == Link::kCable ? m.cable_flash : m.receiver_flash;
    std::uint16_t version = 0;
    // kNone means the image is still incomplete; `version` is filled when the upload is accepted.
    const FlashResult result = receiver.Feed({data, length}, version);
    if (result == FlashResult::kNone) return static_cast<int>(length);
    m.last_flash = result;
    if (result == FlashResult::kAccepted) {
      (i.link == Link::kCable ? m.firmware_version : m.receiver_version) = version;
      if (restart_after_flash) {
        const Link link = i.link;  // `i` goes away with the unplug
        // Re-plugging closes every handle's queue on this link and gives the collections new
        // paths, so clients must enumerate and open again.
        Unplug(m, link, events);
        Plug(m, link, events);
      }
    }
    return static_cast<int>(length);
  }
};

// A HidHandle onto one simulated collection, sharing the Core with the backend and owning the
// queue its interface points at weakly.
class VirtualMouse::Handle final : public HidHandle {
 public:
  Handle(std::shared_ptr<Core> core, std::shared_ptr<Queue> queue, std::string path)
      : core_(std::move(core)), queue_(std::move(queue)), path_(std::move(path)) {}

  ~Handle() override {
    std::lock_guard lock(core_->mutex);
    // Taken under the mutex so it cannot race a Push from another thread.
    queue_->closed = true;  // its weak entry expires with it
  }

  int Write(const std::uint8_t* data, std::size_t length) override {
    // Returns -1 for no data, a closed handle or an interface that is gone; otherwise the count
    // from the interface's writer.
    if (data == nullptr || length == 0) return -1;
    std::unique_lock lock(core_->mutex);
    if (queue_->closed) return -1;
    Interface* i = core_->FindInterface(path_);
    if (i == nullptr) return -1;
    std::vector<DeviceChangeEvent> events;
    int result = -1;
    switch (i->info.interface_number) {
      case kCommandInterface:
        result = core_->WriteCommand(*i, *queue_, data, length);
        break;
      case kUpgradeInterface:
        result = core_->WriteUpgrade(*i, data, length, events);
        break;
      default:
        break;  // the pointer and keyboard take no output reports
    }
    // Always runs, releasing the lock even when there are no events.
    core_->Fire(lock, events);
    return result;
  }

  // A negative timeout waits until a report is ready or the handle closes. Returns -1 when closed,
  // 0 on timeout, else the bytes copied; a report longer than `length` is cut short and the rest
  // discarded.
  int Read(std::uint8_t* data, std::size_t length, int timeout_ms) override {
    if (data == nullptr) return -1;
    std::unique_lock lock(core_->mutex);
    // With a timeout of 0 the deadline is already reached, so a report that is not yet ready
    // returns 0 on the next check without waiting.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (queue_->closed) return -1;
      const Clock::time_point now = Clock::now();
      if (!queue_->reports.empty() && queue_->reports.front().ready <= now) {
        const std::vector<std::uint8_t> bytes = std::move(queue_->reports.front().bytes);
        queue_->reports.pop_front();
        const std::size_t n = std::min(length, bytes.size());
        std::copy_n(bytes.begin(), n, data);
        return static_cast<int>(n);
      }
      if (timeout_ms >= 0 && now >= deadline) return 0;
      std::optional<Clock::time_point> wake;
      if (timeout_ms >= 0) wake = deadline;
      if (!queue_->reports.empty())
        wake = wake ? std::min(*wake, queue_->reports.front().ready) : queue_->reports.front().ready;
      // Sleeps until the earlier of the deadline and the front report's ready time; any wakeup
      // just loops back to check again.
      if (wake)
        queue_->cv.wait_until(lock, *wake);
      else
        queue_->cv.wait(lock);
    }
  }

  // Returns 1 when a report is readable now, -1 when closed, otherwise 0 with the fd to poll and a
  // possibly shortened wait.
  int PrepareWait(int& fd, int& wait_ms) override {
    std::lock_guard lock(core_->mutex);
    if (queue_->closed) return -1;
    if (!queue_->reports.empty()) {
      const Clock::time_point now = Clock::now();
      const Clock::time_point ready = queue_->reports.front().ready;
      if (ready <= now) return 1;
      // A late answer becomes readable without anything being queued.
      const int until =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(ready - now).count());
      // A report ready 2.3 ms ahead gives 3 after ceil; a wait of -1 (unlimited) becomes 3, while
      // a wait of 1 stays 1.
      wait_ms = wait_ms < 0 ? until : std::min(wait_ms, until);
    }
    // Cleared under the lock that Push holds while it sets it, so no report slips by.
    queue_->signal.Reset();
    fd = queue_->signal.fd();
    return 0;
  }

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<Queue> queue_;
  std::string path_;
};

// Nothing is plugged at start: each Model begins with cable and receiver unplugged and in factory
// state.
VirtualMouse::VirtualMouse(std::vector<ModelDescription> models) : core_(std::make_shared<Core>()) {
  core_->models.reserve(models.size());
  for (const ModelDescription& m : models) core_->models.emplace_back(m);
}

VirtualMouse::~VirtualMouse() {
  // Handles may outlive the backend; they must see their interfaces gone.
  std::lock_guard lock(core_->mutex);
  for (Interface& i : core_->interfaces)
    for (auto& weak : i.queues)
      if (auto q = weak.lock()) q->Close();
  core_->interfaces.clear();
  // No further device-change events reach the caller after this.
  core_->callback = nullptr;
}

// A copy of every present collection in plug order.
std::vector<HidDeviceInfo> VirtualMouse::Enumerate() {
  std::lock_guard lock(core_->mutex);
  std::vector<HidDeviceInfo> out;
  out.reserve(core_->interfaces.size());
  for (const Interface& i : core_->interfaces) {
    out.push_back(i.info);
    // A flash without a restart shows its new version at the next enumeration.
    const Core::Model& m = core_->models[i.model];
    out.back().release_number = i.link == Link::kCable ? m.firmware_version : m.receiver_version;
  }
  return out;
}

// Each handle gets its own queue, so an answer goes only to the handle that wrote the command,
// while unsolicited reports go to every handle. An unknown or stale path gives null.
std::unique_ptr<HidHandle> VirtualMouse::Open(const std::string& path) {
  std::lock_guard lock(core_->mutex);
  Interface* i = core_->FindInterface(path);
  if (i == nullptr) return nullptr;
  std::erase_if(i->queues, [](const std::weak_ptr<Queue>& w) { return w.expired(); });
  auto queue = std::make_shared<Queue>();
  i->queues.push_back(queue);
  return std::make_unique<Handle>(core_, std::move(queue), path);
}

// A snapshot taken under the lock; it does not change afterwards.
std::vector<ModelStatus> VirtualMouse::Models() const {
  std::lock_guard lock(core_->mutex);
  std::vector<ModelStatus> out;
  for (const Core::Model& m : core_->models) {
    ModelStatus s;
    s.name = m.device.Model().name;
    s.device_type = m.device.Model().device_type;
    s.has_cable = m.cable_id.has_value();
    s.has_receiver = m.receiver_id.has_value();
    s.cable_plugged = m.cable;
    s.receiver_plugged = m.receiver;
    s.powered = m.powered;
    s.battery_level = m.battery_level;
    s.battery_state = m.battery_state;
    s.firmware_version = m.firmware_version;
    s.receiver_version = m.receiver_version;
    s.last_flash = m.last_flash;
    out.push_back(std::move(s));
  }
  return out;
}

std::optional<ModelStatus> VirtualMouse::Status(std::int32_t type) const {
  // Models takes the lock itself, so none is held here.
  for (ModelStatus& s : Models())
    if (s.device_type == type) return std::move(s);
  return std::nullopt;
}

// A string that is wholly a number, such as "120", matches device types only; anything else, such
// as "12a", is compared case-insensitively with names, then model codes. Returns 0 when nothing
// matches.
std::int32_t VirtualMouse::FindModel(std::string_view what) const {
  std::lock_guard lock(core_->mutex);
  std::int32_t number = 0;
  const auto [end, ec] = std::from_chars(what.data(), what.data() + what.size(), number);
  const bool numeric = ec == std::errc{} && end == what.data() + what.size();
  for (const Core::Model& m : core_->models) {
    const ModelDescription& d = m.device.Model();
    if (numeric && d.device_type == number) return d.device_type;
    if (!numeric && EqualsIgnoringCase(d.name, what)) return d.device_type;
  }
  if (numeric) return 0;
  for (const Core::Model& m : core_->models)
    for (const CatalogueEntry& e : m.device.Model().identities)
      if (EqualsIgnoringCase(e.model_code, what)) return m.device.Model().device_type;
  return 0;
}

// False only for an unknown model or one without a cable identity; asking for the current state
// returns true with no events.
bool VirtualMouse::PlugCable(std::int32_t type, bool plugged) {
  std::unique_lock lock(core_->mutex);
  Core::Model* m = core_->Find(type);
  if (m == nullptr || !m->cable_id) return false;
  std::vector<DeviceChangeEvent> events;
  if (m->cable != plugged) {
    m->cable = plugged;
    if (plugged)
      core_->Plug(*m, Link::kCable, events);
    else
      core_->Unplug(*m, Link::kCable, events);
    // A fresh receiver on every plug change, so a half-finished upload is discarded.
    m->cable_flash = FirmwareReceiver(Core::Model::FirstCode(m->device.Model()));
  }
  core_->Fire(lock, events);
  return true;
}

// The same as PlugCable for the receiver link.
bool VirtualMouse::PlugReceiver(std::int32_t type, bool plugged) {
  std::unique_lock lock(core_->mutex);
  Core::Model* m = core_->Find(type);
  if (m == nullptr || !m->receiver_id) return false;
  std::vector<DeviceChangeEvent> events;
  if (m->receiver != plugged) {
    m->receiver = plugged;
    if (plugged)
      core_->Plug(*m, Link::kReceiver, events);
    else
      core_->Unplug(*m, Link::kReceiver, events);
    m->receiver_flash = FirmwareReceiver(Core::Model::FirstCode(m->device.Model()));
  }
  core_->Fire(lock, events);
  return true;
}

// Only for models with a receiver. The connection report goes out only while the receiver is
// plugged, and it carries battery values only when the mouse comes on.
bool VirtualMouse::SetPowered(std::int32_t type, bool on) {
  std::lock_guard lock(core_->mutex);
  Core::Model* m = core_->Find(type);
  if (m == nullptr || !m->HasReceiver()) return false;
  if (m->powered == on) return true;
  m->powered = on;
  if (m->receiver) {
    // A mouse that went away cannot tell its battery.
    protocol::ConnectionReport report;
    report.connected = on;
    if (on) {
      report.battery_level = m->battery_level;
      report.battery_state = m->battery_state;
    }
    core_->Report(*m, Link::kReceiver, Core::Short(protocol::BuildConnectionReport(report)));
  }
  return true;
}

// The stage changes whenever the cable is plugged or a receiver model is powered, even with its
// receiver unplugged; the report is sent only if Route finds a connection.
bool VirtualMouse::PressDpiButton(std::int32_t type) {
  std::lock_guard lock(core_->mutex);
  Core::Model* m = core_->Find(type);
  if (m == nullptr || !(m->cable || (m->HasReceiver() && m->powered))) return false;
  const protocol::DpiStageReport report = m->device.CycleDpiStage();
  if (const std::optional<Link> link = core_->Route(*m))
    core_->Report(*m, *link, Core::Short(protocol::BuildDpiStageReport(report)));
  return true;
}

// Wireless models only; the values are always stored but reported only while the receiver can hear
// the mouse, never over the cable.
bool VirtualMouse::SetBattery(std::int32_t type, std::uint8_t level, std::uint8_t state) {
  std::lock_guard lock(core_->mutex);
  Core::Model* m = core_->Find(type);
  if (m == nullptr || !m->device.Model().facts.wireless) return false;
  m->battery_level = level;
  m->battery_state = state;
  if (m->HasReceiver() && core_->Reachable(*m, Link::kReceiver)) {
    protocol::ConnectionReport report{true, level, state};
    core_->Report(*m, Link::kReceiver, Core::Short(protocol::BuildConnectionReport(report)));
  }
  return true;
}

void VirtualMouse::SetDeviceChangeCallback(DeviceChangeCallback callback) {
  std::lock_guard lock(core_->mutex);
  core_->callback = std::move(callback);
}

// Replaces any remaining count; a negative count becomes zero.
void VirtualMouse::DropAnswers(int count) {
  std::lock_guard lock(core_->mutex);
  core_->drop = std::max(count, 0);
}

// Applies to answers queued after the call; a negative delay becomes zero.
void VirtualMouse::DelayAnswers(std::chrono::milliseconds delay) {
  std::lock_guard lock(core_->mutex);
  core_->delay = std::max(delay, std::chrono::milliseconds(0));
}

void VirtualMouse::GarbleAnswers(int count) {
  std::lock_guard lock(core_->mutex);
  core_->garble = std::max(count, 0);
}

// Upgrade-write faults and the restart setting are kept.
void VirtualMouse::ClearFaults() {
  std::lock_guard lock(core_->mutex);
  core_->drop = 0;
  core_->garble = 0;
  core_->delay = std::chrono::milliseconds(0);
}

// See WriteUpgrade for the order in which passes and failures are taken.
void VirtualMouse::FailUpgradeWrites(int after, int count) {
  std::lock_guard lock(core_->mutex);
  core_->upgrade_pass = std::max(0, after);
  core_->upgrade_fail = std::max(0, count);
}

void VirtualMouse::SetRestartAfterFlash(bool restart) {
  std::lock_guard lock(core_->mutex);
  core_->restart_after_flash = restart;
}

std::optional<MouseMemory> VirtualMouse::Memory(std::int32_t type) const {
  std::lock_guard lock(core_->mutex);
  const Core::Model* m = core_->Find(type);
  if (m == nullptr) return std::nullopt;
  return m->device.Memory();
}

// Memory that fails IsPlausible is refused and the model keeps what it had.
bool VirtualMouse::SetMemory(std::int32_t type, const MouseMemory& memory) {
  std::lock_guard lock(core_->mutex);
  Core::Model* m = core_->Find(type);
  if (m == nullptr || !IsPlausible(memory)) return false;
  m->device.SetMemory(memory);
  return true;
}

// Plug and power state, and the present interfaces, are left as they are.
void VirtualMouse::FactoryResetAll() {
  std::lock_guard lock(core_->mutex);
  for (Core::Model& m : core_->models) m.Reset();
}

// Snapshots under the lock and writes after releasing it, so file I/O never blocks handles;
// `error` may be null.
bool VirtualMouse::SaveState(const std::string& path, std::string* error) const {
  std::vector<SavedMouse> mice;
  {
    std::lock_guard lock(core_->mutex);
    for (const Core::Model& m : core_->models) {
      SavedMouse s;
      s.device_type = m.device.Model().device_type;
      s.firmware_version = m.firmware_version;
      s.receiver_version = m.receiver_version;
      s.battery_level = m.battery_level;
      s.battery_state = m.battery_state;
      s.memory = m.device.Memory();
      mice.push_back(std::move(s));
    }
  }
  std::string reason;
  const bool written = WriteStateFile(path, FormatState(mice), reason);
  if (error != nullptr) *error = std::move(reason);
  return written;
}

// Every model is reset first, so a missing, refused or damaged file leaves factory state.
// Inspecting and reading run outside the lock.
VirtualMouse::StateLoad VirtualMouse::LoadStateFile(const std::string& path, std::string& problem) {
  problem.clear();
  {
    std::lock_guard lock(core_->mutex);
    for (Core::Model& m : core_->models) m.Reset();
  }
  StatePath where = InspectStatePath(path);
  if (where.kind == StatePath::kMissing) return StateLoad::kMissing;
  if (where.kind == StatePath::kRefused) {
    problem = std::move(where.problem);
    return StateLoad::kRefused;
  }
  const std::optional<std::string> text = ReadWholeFile(path);
  const std::optional<std::vector<SavedMouse>> mice =
      text ? ParseState(*text) : std::optional<std::vector<SavedMouse>>();
  if (!mice) {
    // Worded to follow the path in a sentence, as StatePathRefusal expects.
    problem = text ? "its contents do not read as a virtual mouse's memory" : "it cannot be read";
    return StateLoad::kDamaged;
  }
  std::lock_guard lock(core_->mutex);
  // Models the file does not name keep factory state; models it names that this sim does
  // not play are skipped.
  for (const SavedMouse& s : *mice) {
    Core::Model* m = core_->Find(s.device_type);
    if (m == nullptr) continue;
    m->device.SetMemory(s.memory);
    m->firmware_version = s.firmware_version;
    m->receiver_version = s.receiver_version;
    m->battery_level = s.battery_level;
    m->battery_state = s.battery_state;
  }
  return StateLoad::kLoaded;
}

bool VirtualMouse::LoadState(const std::string& path) {
  std::string problem;
  // A missing file also gives false, as do refused and damaged ones.
  return LoadStateFile(path, problem) == StateLoad::kLoaded;
}

}  // namespace qv::sim
