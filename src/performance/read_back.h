#pragma once
// Reading the mouse's settings back into the store. The mouse keeps its settings itself and
// they change without this program (another computer, its DPI button, a reset), so when a
// device is found or reconnects the program asks for its identity and, once per model and run,
// for every settings group, and writes the answers into the current profile.
//
// What the mouse answers is checked before it is stored; a field the program could not have
// written itself is left out and the stored value stays (see StoreDpiStages and the others).

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/device_context.h"
#include "protocol/answers.h"

namespace qv::performance {

// Models whose full read-back has begun in this run. Shared by the worker and the UI thread
// (the factory-reset option clears it), so it has its own lock.
class SynchronisedTypes {
 public:
  bool Contains(std::int32_t type) const;
  // True when the type was not in the set before.
  bool Add(std::int32_t type);
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::set<std::int32_t> types_;
};

struct ReadBackOptions {
  // The pause before the third device-information attempt; tests replace it. Empty: sleep.
  std::function<void(std::chrono::milliseconds)> pause;
};

// What a read-back saw, for the caller's displays and for tests.
struct ReadBackDetails {
  int info_attempts = 0;         // device-information commands sent
  bool identified = false;       // one of them was answered
  bool full = false;             // the settings groups were asked
  int groups_failed = 0;         // get commands without a valid answer (0x11 included)
  std::string wireless_version;  // "%X%02X" of the 0x20 answer; empty when not asked or failed
};

// The mouse version line of the version area: "<label>: <first>.<last two>" of the wireless
// version text ("105" → "1.05", "1234" → "1.34"); `label` is the language's text for it.
std::string WirelessVersionLine(std::string_view label, std::string_view version);

// Tasks 1 to 4: battery display from the remembered values, the device information (up to
// three attempts, the third after a 1000 ms pause), then, unless the model is already
// synchronised, 0x11 and every settings group, and 0x20 through the receiver. False when the
// mouse is not connected (command-failure handling has run then).
bool ReadBackSettings(DeviceContext& context, SynchronisedTypes& synced,
                      const ReadBackOptions& options = {}, ReadBackDetails* details = nullptr);

// After the receiver reported the mouse connected: pages reloaded, one device-information
// attempt that keeps the battery values, the settings groups as above without 0x20, pages
// reloaded again. False when the mouse is not connected.
bool ReadBackAfterConnect(DeviceContext& context, SynchronisedTypes& synced,
                          ReadBackDetails* details = nullptr);

// The device-information answer into the state: sensor code and the DPI limits of its scale,
// the report-rate step, the connected flag, and (when take_battery) the battery values.
void ApplyDeviceInfo(DeviceContext& context, const protocol::DeviceInfo& info, bool take_battery);

// Each settings group's answer into the current profile. The checks, field by field (a value
// that fails its check is not stored; the others of the group are):
// - report rate: a rate code the program knows (1, 2, 4, 8, 16, 32, 64);
// - DPI stages: a count of 1 to the model's stage limit, with an index below it; a stage value
//   (from its device code) of 50 and the sensor's minimum up to its maximum;
// - colours: always (three bytes cannot be out of range);
// - lift-off 1 or 2; the two sensor options always, bit 0x10 of the stored flags kept, since
//   the mouse does not carry that option;
// - sleep time: any non-zero value; wake and lights-off 0 or 1; response time 4 to 20.
void StoreReportRate(DeviceContext& context, std::span<const std::uint8_t> answer);
void StoreDpiStages(DeviceContext& context, std::span<const std::uint8_t> answer);
void StoreDpiColours(DeviceContext& context, std::span<const std::uint8_t> answer);
// The light state, as lighting::StoreLightState stores it for the current profile.
void StoreLightState(DeviceContext& context, std::span<const std::uint8_t> answer);
void StoreSensorOptions(DeviceContext& context, std::span<const std::uint8_t> answer);
void StorePowerOptions(DeviceContext& context, std::span<const std::uint8_t> answer);

}  // namespace qv::performance
