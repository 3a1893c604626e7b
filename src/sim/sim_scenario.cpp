/*
 * Parses the comma-separated --simulate and --sim-events lists and applies them to a VirtualMouse.
 * ParseSimSpec and ParseSimEvents turn the text into SimDevice and SimEvent records, and fail on
 * the first bad item with a message in `error`. ApplySimScenario then plugs the listed devices.
 * ResolveSimEventTargets must run after it, because events without a device type take the first
 * model plugged at that moment.
 */
#include "sim/sim_scenario.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace qv::sim {
namespace {

// Always yields at least one part: "" gives one empty part, and "a,,b" gives "a", "", "b". The
// parsers refuse such empty items because they lack a colon.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t pos = text.find(sep, start);
    // When pos is npos, substr(start, npos) takes the rest of the text.
    parts.push_back(text.substr(start, pos == std::string_view::npos ? pos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return parts;
}

// Only spaces and tabs are trimmed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The whole trimmed text must be a decimal int, so "12x" and an out-of-range value both fail.
bool ParseInt(std::string_view s, int& out) {
  s = Trim(s);
  if (s.empty()) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Seconds with an optional fraction ("2", "1.5", "0.25") to milliseconds.
bool ParseSeconds(std::string_view s, std::int64_t& ms) {
  s = Trim(s);
  // The 12-character limit keeps whole * 1000 within int64_t.
  if (s.empty() || s.size() > 12) return false;
  std::int64_t whole = 0;
  std::size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) whole = whole * 10 + (s[i] - '0');
  // The text must begin with a digit or a dot, so ".5" gives 500 ms but "x" fails.
  if (i == 0 && (i >= s.size() || s[i] != '.')) return false;
  std::int64_t frac_ms = 0;
  if (i < s.size()) {
    if (s[i] != '.') return false;
    ++i;
    // The first fraction digit counts hundreds of milliseconds. scale reaches 0 after three
    // digits, so further digits are accepted but dropped: "1.2345" gives 1000 + 200 + 30 + 4 =
    // 1234 ms.
    std::int64_t scale = 100;
    const std::size_t digits_start = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      frac_ms += (s[i] - '0') * scale;
      scale /= 10;
    }
    // A dot needs at least one digit after it, and nothing else may follow, so "5." and "1.5s"
    // both fail.
    if (i != s.size() || i == digits_start) return false;
  }
  ms = whole * 1000 + frac_ms;
  return true;
}

struct EventName {
  const char* name;
  SimEventKind kind;
};
// The event words of --sim-events; SimEventName maps kinds back to words through the same table.
constexpr EventName kEventNames[] = {
    {"dpi", SimEventKind::kDpiButton},
    {"off", SimEventKind::kMouseOff},
    {"on", SimEventKind::kMouseOn},
    {"unplug-cable", SimEventKind::kUnplugCable},
    {"plug-cable", SimEventKind::kPlugCable},
    {"unplug-receiver", SimEventKind::kUnplugReceiver},
    {"plug-receiver", SimEventKind::kPlugReceiver},
    {"battery", SimEventKind::kBattery},
};

}  // namespace

const char* SimEventName(SimEventKind kind) {
  for (const auto& e : kEventNames)
    if (e.kind == kind) return e.name;
  // "?" is returned for a kind that is not in the table.
  return "?";
}

// Each item is DEVICE_TYPE:HOW with a positive device type, as in "121:receiver-off". The first
// bad item fails the whole list, so an empty spec fails too.
std::optional<std::vector<SimDevice>> ParseSimSpec(const std::string& spec, std::string& error) {
  std::vector<SimDevice> devices;
  for (std::string_view item : Split(spec, ',')) {
    item = Trim(item);
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) {
      error = "bad --simulate item '" + std::string(item) +
              "': expected <device_type>:wired, :receiver or :receiver-off";
      return std::nullopt;
    }
    SimDevice dev;
    if (!ParseInt(item.substr(0, colon), dev.device_type) || dev.device_type <= 0) {
      error = "bad device type in --simulate item '" + std::string(item) + "'";
      return std::nullopt;
    }
    const std::string_view how = Trim(item.substr(colon + 1));
    if (how == "wired") {
      dev.attach = SimAttach::kWired;
    } else if (how == "receiver") {
      dev.attach = SimAttach::kReceiver;
    } else if (how == "receiver-off") {
      dev.attach = SimAttach::kReceiverOff;
    } else {
      error = "bad connection '" + std::string(how) +
              "' in --simulate: expected wired, receiver or receiver-off";
      return std::nullopt;
    }
    devices.push_back(dev);
  }
  return devices;
}

std::optional<std::vector<SimEvent>> ParseSimEvents(const std::string& list, std::string& error) {
  std::vector<SimEvent> events;
  for (std::string_view item : Split(list, ',')) {
    item = Trim(item);
    const std::size_t colon = item.find(':');
    SimEvent ev;
    // The text before the first colon is read by ParseSeconds, so "1.5:dpi" fires at 1500 ms.
    if (colon == std::string_view::npos || !ParseSeconds(item.substr(0, colon), ev.at_ms)) {
      error = "bad --sim-events item '" + std::string(item) + "': expected SECONDS:EVENT";
      return std::nullopt;
    }
    std::string_view what = Trim(item.substr(colon + 1));
    // The @DEVICE_TYPE suffix is removed before any =VALUE is looked for, so "5:battery=40@122"
    // reads level 40 for model 122.
    if (const std::size_t at = what.find('@'); at != std::string_view::npos) {
      if (!ParseInt(what.substr(at + 1), ev.device_type) || ev.device_type <= 0) {
        error = "bad device type in --sim-events item '" + std::string(item) + "'";
        return std::nullopt;
      }
      what = what.substr(0, at);
    }
    std::string_view arg;
    if (const std::size_t eq = what.find('='); eq != std::string_view::npos) {
      arg = what.substr(eq + 1);
      what = what.substr(0, eq);
    }
    bool known = false;
    // The loop does not stop at a match, but the names are distinct, so at most one matches.
    for (const auto& e : kEventNames) {
      if (what == e.name) {
        ev.kind = e.kind;
        known = true;
      }
    }
    if (!known) {
      error = "unknown event '" + std::string(what) + "' in --sim-events";
      return std::nullopt;
    }
    // Only battery takes a value, which must lie between kMinSimBattery and kMaxSimBattery; any
    // other event given a =VALUE is refused.
    if (ev.kind == SimEventKind::kBattery) {
      if (!ParseInt(arg, ev.value) || ev.value < kMinSimBattery || ev.value > kMaxSimBattery) {
        error = "bad battery level '" + std::string(arg) + "' in --sim-events: the level is " +
                std::to_string(kMinSimBattery) + " to " + std::to_string(kMaxSimBattery) +
                " (percent), as in 5:battery=40";
        return std::nullopt;
      }
    } else if (!arg.empty()) {
      error = "event '" + std::string(what) + "' takes no value";
      return std::nullopt;
    }
    events.push_back(ev);
  }
  return events;
}


// The list is taken by value, so an empty one can be filled with the default choice without
// touching the caller's list.
bool ApplySimScenario(VirtualMouse& mouse, std::vector<SimDevice> devices, std::string& error) {
  if (devices.empty()) {
    for (const ModelStatus& m : mouse.Models()) {
      if (m.has_cable && m.has_receiver) {
        devices.push_back({m.device_type, SimAttach::kReceiver});
        break;
      }
    }
    // With an empty catalogue nothing is added, and the function returns true without plugging
    // anything.
    if (devices.empty() && !mouse.Models().empty())
      devices.push_back({mouse.Models().front().device_type, SimAttach::kWired});
  }
  for (const SimDevice& d : devices) {
    const auto status = mouse.Status(d.device_type);
    if (!status) {
      error = "--simulate: no model of device type " + std::to_string(d.device_type) +
              " in the catalogue";
      return false;
    }
    const bool wired = d.attach == SimAttach::kWired;
    // A receiver device is first powered (on for receiver, off for receiver-off) and then has its
    // receiver plugged. The && skips the plugging when powering fails, and either failure is
    // reported as a missing receiver.
    const bool ok = wired ? mouse.PlugCable(d.device_type, true)
                          : mouse.SetPowered(d.device_type, d.attach == SimAttach::kReceiver) &&
                                mouse.PlugReceiver(d.device_type, true);
    if (!ok) {
      error = "--simulate: " + status->name + " has no " + (wired ? "cable" : "receiver");
      return false;
    }
  }
  return true;
}

bool ResolveSimEventTargets(const VirtualMouse& mouse, std::vector<SimEvent>& events,
                            std::string& error) {
  // Stays 0 when nothing is plugged; events without a target are then left as they are and not
  // checked.
  std::int32_t first_plugged = 0;
  for (const ModelStatus& m : mouse.Models()) {
    if (m.cable_plugged || m.receiver_plugged) {
      first_plugged = m.device_type;
      break;
    }
  }
  for (SimEvent& e : events) {
    if (e.device_type == 0) e.device_type = first_plugged;
    if (e.device_type == 0) continue;  // nothing plugged: the event finds no mouse
    const auto status = mouse.Status(e.device_type);
    const std::string event =
        std::string(SimEventName(e.kind)) + "@" + std::to_string(e.device_type);
    if (!status) {
      error = "--sim-events: no model of device type " + std::to_string(e.device_type) +
              " in the catalogue (" + event + ")";
      return false;
    }
    // Cable events need a cable, and every other event except the DPI button needs a receiver; the
    // DPI button needs neither.
    const bool cable_event =
        e.kind == SimEventKind::kPlugCable || e.kind == SimEventKind::kUnplugCable;
    if (cable_event && !status->has_cable) {
      error = "--sim-events: " + status->name + " has no cable (" + event + ")";
      return false;
    }
    if (!cable_event && e.kind != SimEventKind::kDpiButton && !status->has_receiver) {
      error = "--sim-events: " + status->name + " has no receiver, so no switch and no battery (" +
              event + ")";
      return false;
    }
  }
  return true;
}

}  // namespace qv::sim
