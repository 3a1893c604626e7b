#pragma once
// Command-line grammar of quorvexctl: global options, the virtual-mouse scenario and the
// scheduled virtual-mouse events. Pure parsing, so it is tested without devices.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::cli {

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

struct GlobalOptions {
  bool simulate = false;
  std::vector<SimDevice> sim_devices;  // empty with --simulate: the default scenario
  std::string sim_state;
  std::vector<SimEvent> sim_events;
  bool hid_trace = false;
  bool help = false;
  bool version = false;
  std::string command;
  std::vector<std::string> args;       // after the command, its own options included
  // Whether args[i] came after "--", so it is a value even when it looks like an option.
  std::size_t first_plain_arg = static_cast<std::size_t>(-1);
};

// Parses "120:wired,121:receiver-off". Empty result with `error` set on bad input.
std::optional<std::vector<SimDevice>> ParseSimSpec(const std::string& spec, std::string& error);

// Parses "1.5:dpi,3:off,4.2:on@122,5:battery=40,6:unplug-cable,7:plug-receiver".
std::optional<std::vector<SimEvent>> ParseSimEvents(const std::string& list, std::string& error);

// Global options may stand before or after the command; after "--" every word is an argument
// of the command. Returns false with `error` set for a usage error.
bool ParseGlobalOptions(int argc, const char* const* argv, GlobalOptions& out, std::string& error);

const char* SimEventName(SimEventKind kind);

}  // namespace qv::cli
