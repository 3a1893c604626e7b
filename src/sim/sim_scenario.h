#pragma once
// The virtual-mouse scenario of --simulate and the scheduled events of --sim-events: their
// grammar and how they are put into the virtual mouse. Shared by quorvexctl and quorvex, so
// both start the same scenario from the same words.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/virtual_mouse.h"

namespace qv::sim {

enum class SimAttach { kWired, kReceiver, kReceiverOff };

struct SimDevice {
  std::int32_t device_type = 0;
  SimAttach attach = SimAttach::kReceiver;
};

enum class SimEventKind {
  kDpiButton,
  kMouseOff,
  kMouseOn,
  kUnplugCable,
  kPlugCable,
  kUnplugReceiver,
  kPlugReceiver,
  kBattery,
};

struct SimEvent {
  std::int64_t at_ms = 0;          // after start
  SimEventKind kind = SimEventKind::kDpiButton;
  std::int32_t device_type = 0;  // 0: the first model plugged at the start
  int value = 0;                 // battery level in percent for kBattery
};

inline constexpr int kMinSimBattery = 1;  // 0 would mean "no battery information"
inline constexpr int kMaxSimBattery = 100;

// Parses "120:wired,121:receiver-off". Empty result with `error` set on bad input.
std::optional<std::vector<SimDevice>> ParseSimSpec(const std::string& spec, std::string& error);

// Parses "1.5:dpi,3:off,4.2:on@122,5:battery=40,6:unplug-cable,7:plug-receiver".
std::optional<std::vector<SimEvent>> ParseSimEvents(const std::string& list, std::string& error);

const char* SimEventName(SimEventKind kind);

// Plugs each listed model by cable or receiver (switched off for receiver-off). Without a list:
// the first model with both a cable and a receiver, through its receiver; else the first model
// by cable. False with `error` set for a model the catalogue lacks or a part it does not have.
bool ApplySimScenario(sim::VirtualMouse& mouse, std::vector<SimDevice> devices, std::string& error);

// Gives every event without a model (@DEVICE_TYPE) the first model plugged now, at the start,
// so an event still reaches it after an earlier one unplugged it. Then every event must name a
// model of the catalogue with the part the event needs: a cable for the cable events, a
// receiver for the others but the DPI button. False with `error` set otherwise.
bool ResolveSimEventTargets(const sim::VirtualMouse& mouse, std::vector<SimEvent>& events,
                            std::string& error);

}  // namespace qv::sim
