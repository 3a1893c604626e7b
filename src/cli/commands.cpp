/*
 * Runs one parsed command line from start to finish. RunCommand answers the version and help
 * requests first, refuses unknown commands and stray "--" options, and checks each command
 * family's usage before any device is touched. The window-options commands then run without a
 * session. Every other command opens a Session, with folders of its own when simulating, and
 * dispatches to the family's runner or to the local list, info, watch and factory-reset code.
 * Closing the session can still turn success into exit status 1 when the changed memory was not
 * kept.
 */
#include "cli/commands.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "catalog/catalogue.h"
#include "cli/button_commands.h"
#include "cli/light_commands.h"
#include "cli/macro_commands.h"
#include "cli/options_commands.h"
#include "cli/session.h"
#include "cli/settings_commands.h"
#include "cli/update_commands.h"
#include "performance/factory_reset.h"
#include "core/dpi_scale.h"
#include "device/device_filter.h"
#include "platform/sim_folders.h"
#include "protocol/answers.h"
#include "protocol/commands.h"
#include "session/battery_alerts.h"
#include "sim/sim_state.h"

namespace qv::cli {

// Accepts only text that is a whole int from its first character to its last. "12" gives 12, while
// "12x", "", " 12" and values beyond int's range give nullopt.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

void Error(std::ostream& err, const std::string& line) { err << "quorvexctl: " << line << '\n'; }

// Mode 0 is the cable; any other value is shown as the receiver.
const char* ConnectionName(std::int32_t mode) { return mode == 0 ? "wired" : "receiver"; }

const char* OnlineName(std::int32_t state) {
  switch (state) {
    case 1: return "online";
    case 0: return "offline";
    default: return "not-connected";
  }
}

int NoDevice(Session& s, std::ostream& err) {
  Error(err, s.NoDeviceMessage());
  return kExitNoDevice;
}

// A level of 0 stands for no reading. It reads "unknown" for a model that has a battery and "none
// (wired only)" for one that has not, so a wired-only model never shows "0 %".
std::string BatteryText(const Session& s, std::int32_t type, unsigned level, unsigned state) {
  if (level == 0) return ModelHasBattery(s.catalogue(), type) ? "unknown" : "none (wired only)";
  return std::to_string(level) + " %, " + (state != 0 ? "charging" : "not charging");
}

// Joins the rates OfferedRates gives for the step, separated by ", ", for the human-readable
// output. The porcelain output of Info builds its own list without spaces.
std::string RatesText(int rate_step) {
  std::string text;
  for (int hz : OfferedRates(rate_step)) text += (text.empty() ? "" : ", ") + std::to_string(hz);
  return text;
}

// Options of list and info: --porcelain, for scripts.
bool Porcelain(const std::string& command, const std::vector<std::string>& args, bool& porcelain,
               std::ostream& err) {
  // Every argument must be "--porcelain"; repeating it is allowed, and the first other word fails
  // the whole command with a usage error.
  porcelain = false;
  for (const std::string& a : args) {
    if (a != "--porcelain") {
      Error(err,
            command + ": unexpected argument '" + a + "' (see quorvexctl " + command + " --help)");
      return false;
    }
    porcelain = true;
  }
  return true;
}

int List(Session& s, bool porcelain, std::ostream& out, std::ostream& err) {
  int lines = 0;
  for (const DeviceRecord& r : s.manager().Devices()) {
    // Records with no positive device type are interfaces not yet identified as a model, and they
    // are left out of the listing.
    if (r.device_type <= 0) continue;
    // A receiver that was not asked (its mouse is on the cable) has no fresh information.
    const bool queried = !r.model_code.empty();
    const protocol::DeviceInfo info = protocol::ParseDeviceInfo(r.info_answer);
    // When the receiver was not queried, its stored answer is not trusted. The level is forced to
    // 0, so the battery shows as unknown or "-".
    const unsigned level = queried ? info.battery_level : 0;
    if (porcelain) {
      out << "name=" << s.ModelName(r.device_type) << "\ttype=" << r.device_type
          << "\tconnection=" << ConnectionName(r.connection_mode)
          << "\tstate=" << OnlineName(r.online_state)
          << "\tfirmware=" << FirmwareText(r.release_number);
      if (level != 0)
        out << "\tbattery=" << level << "\tcharging=" << (info.battery_state != 0 ? "yes" : "no");
      else
        out << "\tbattery=-\tcharging=-";
    } else {
      out << s.ModelName(r.device_type) << "  (type " << r.device_type << ")  "
          << ConnectionName(r.connection_mode) << "  " << OnlineName(r.online_state)
          << "  firmware " << FirmwareText(r.release_number) << "  battery "
          << BatteryText(s, r.device_type, level, info.battery_state);
    }
    out << '\n';
    ++lines;
  }
  // A listing with no identified device counts as "no device" (exit 1), even when unidentified
  // interfaces exist.
  if (lines == 0) return NoDevice(s, err);
  return kExitOk;
}

int Info(Session& s, bool porcelain, std::ostream& out, std::ostream& err) {
  // ChooseCurrent returns 0 when no model can be made current, and that ends the command before
  // any request is sent.
  const std::int32_t type = s.ChooseCurrent();
  if (type == 0) return NoDevice(s, err);
  protocol::Request request = protocol::BuildGet(protocol::kGetDeviceInfo);
  if (!s.manager().Transact(request.Sent())) {
    Error(err, s.ModelName(type) + " did not answer the device-information command");
    return kExitNoDevice;
  }
  // The device information is parsed from the request's buffer after the transaction, so the
  // command's answer is read from the buffer that was sent.
  const protocol::DeviceInfo info = protocol::ParseDeviceInfo(request.Sent());
  const int connection = s.manager().CurrentConnection();
  std::uint32_t release = 0;
  // The result of ReleaseOfMode is not checked, and release starts at 0 for the case where nothing
  // is written into it.
  s.manager().ReleaseOfMode(connection, release);
  // The DPI range depends on both the sensor code the mouse reports and the device type.
  const DpiScale scale = DpiScale::For(info.sensor_code, type);
  if (porcelain) {
    std::string rates;
    for (int hz : OfferedRates(info.rate_step))
      rates += (rates.empty() ? "" : ",") + std::to_string(hz);
    out << "name=" << s.ModelName(type) << "\ndevice_type=" << type
        << "\nmodel_code=" << info.model_code << "\nconnection=" << ConnectionName(connection)
        << "\nsensor_code=" << unsigned(info.sensor_code) << "\ndpi_min=" << scale.lowest()
        << "\ndpi_max=" << scale.highest() << "\nrate_step=" << info.rate_step
        << "\nreport_rates=" << rates << "\nbattery_level=" << unsigned(info.battery_level)
        << "\nbattery_state=" << unsigned(info.battery_state)
        << "\nconnected=" << (info.connected ? 1 : 0) << "\nfirmware=" << FirmwareText(release)
        << '\n';
    return kExitOk;
  }
  out << "name:          " << s.ModelName(type) << '\n'
      << "device type:   " << type << '\n'
      << "model code:    " << info.model_code << '\n'
      << "connection:    " << ConnectionName(connection) << '\n'
      << "DPI range:     " << scale.lowest() << " to " << scale.highest() << " (sensor code "
      << unsigned(info.sensor_code) << ")\n"
      << "report rates:  " << RatesText(info.rate_step) << " Hz\n"
      << "battery:       " << BatteryText(s, type, info.battery_level, info.battery_state) << '\n'
      << "mouse:         " << (info.connected ? "connected" : "not connected") << '\n'
      << "firmware:      " << FirmwareText(release) << '\n';
  return kExitOk;
}

// "device arrived: Quorvex Strix Pro, receiver (/dev/hidraw3)".
std::string DeviceChangeText(const Session& s, const DeviceChangeEvent& e) {
  const auto& entries = s.catalogue().entries;
  // Arrival and removal are looked up by different functions over the same catalogue entries. A
  // negative index means no entry matched, and the text then says "unknown model".
  const int at = e.arrived ? FindArrivalEntry(e.interface_name, entries)
                           : FindRemovalEntry(e.interface_name, entries);
  std::string text = std::string("device ") + (e.arrived ? "arrived: " : "removed: ");
  if (at >= 0) {
    const CatalogueEntry& entry = entries[static_cast<std::size_t>(at)];
    text += s.ModelName(entry.device_type) + ", " + ConnectionName(entry.connection_mode);
  } else {
    text += "unknown model";
  }
  std::string node = e.path;
  // When the event has no path, the node is taken from the interface name. "...#hidraw3" gives
  // "/dev/hidraw3", while a name ending in '#' or holding no '#' gives no node, and then no
  // parentheses are printed.
  if (node.empty()) {
    // The node is the last part of the interface name ("...#hidraw3").
    const std::size_t hash = e.interface_name.rfind('#');
    if (hash != std::string::npos && hash + 1 < e.interface_name.size())
      node = "/dev/" + e.interface_name.substr(hash + 1);
  }
  if (!node.empty()) text += " (" + node + ")";
  return text;
}

bool ParseSeconds(const std::vector<std::string>& args, std::optional<double>& seconds,
                  std::ostream& err) {
  // Takes "--seconds N" or "--seconds=N", and when the option is repeated the last value wins. A
  // "--seconds" with no following word leaves value empty, which the test below refuses.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == "--seconds") {
      if (i + 1 < args.size()) value = args[++i];
    } else if (args[i].rfind("--seconds=", 0) == 0) {
      value = args[i].substr(10);
    } else {
      Error(err, "watch: unexpected argument '" + args[i] + "' (see quorvexctl watch --help)");
      return false;
    }
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    // The negated comparison also rejects NaN. The upper bound of 1e7 seconds keeps the conversion
    // to milliseconds in Watch far inside int64. "2.5" passes and becomes a deadline of 2500 ms.
    if (value.empty() || *end != '\0' || !(v >= 0) || v > 1e7) {
      Error(err, "watch: --seconds needs a number of seconds, not '" + value + "'");
      return false;
    }
    seconds = v;
  }
  return true;
}

// Polls in short slices until Ctrl+C or the deadline. Each pass rescans for plugged or unplugged
// interfaces, re-chooses the current model, and reads at most one notification for at most 50 ms.
// Each DPI, connection and battery report becomes one printed line.
int Watch(Session& s, std::optional<double> seconds, std::ostream& out, std::ostream& err,
          const std::atomic<bool>& interrupted) {
  const auto start = std::chrono::steady_clock::now();
  // Without --seconds, the deadline is the latest time_point, so only an interruption ends the
  // loop.
  const auto deadline =
      seconds ? start + std::chrono::milliseconds(static_cast<std::int64_t>(*seconds * 1000.0))
              : std::chrono::steady_clock::time_point::max();
  // A device seen at the start, or appearing in any later rescan, makes the run a success. Only a
  // watch that never saw any device exits with status 1.
  bool saw_device = s.ChooseCurrent() != 0 || s.UnidentifiedCount() > 0;
  // Event delivery is started once, before the loop, so that RescanIfChanged can report changes
  // from the first pass on.
  s.StartEvents();
  BatteryAlerts alerts;
  while (!interrupted && std::chrono::steady_clock::now() < deadline) {
    std::vector<DeviceChangeEvent> changes;
    if (s.RescanIfChanged(&changes)) {
      saw_device = saw_device || !s.manager().Devices().empty();
      for (const DeviceChangeEvent& e : changes) out << DeviceChangeText(s, e) << '\n';
      out.flush();
    }
    s.ChooseCurrent();
    // With no device to read from, the loop pauses 20 ms and checks again, rather than calling
    // ReadNotification.
    if (s.manager().Devices().empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    protocol::Frame buffer{};
    std::int32_t type = 0;
    // Short slices so Ctrl+C and the deadline are honoured at once.
    s.manager().ReadNotification(buffer, type, 50);
    const auto note = protocol::ParseNotification(buffer);
    if (const auto* dpi = std::get_if<protocol::DpiStageReport>(&note)) {
      // The report's index counts from 0, and the printed stage counts from 1 as in the window:
      // index 2 of 5 prints "dpi stage 3 of 5".
      out << "dpi stage " << unsigned(dpi->index) + 1 << " of " << unsigned(dpi->count) << '\n';
    } else if (const auto* conn = std::get_if<protocol::ConnectionReport>(&note)) {
      if (!conn->connected) {
        out << "mouse offline\n";
      } else {
        out << "mouse online";
        if (conn->HasBattery())
          out << ", battery " << unsigned(conn->battery_level) << " %, "
              << (conn->battery_state != 0 ? "charging" : "not charging");
        out << '\n';
        // The same warnings the window gives as desktop notifications.
        switch (alerts.Update(type, conn->battery_level, conn->battery_state != 0,
                              ModelHasBattery(s.catalogue(), type))) {
          case BatteryAlert::kLow:
            out << "battery low: " << unsigned(conn->battery_level) << " % left\n";
            break;
          case BatteryAlert::kCritical:
            out << "battery almost empty: " << unsigned(conn->battery_level) << " % left\n";
            break;
          case BatteryAlert::kNone: break;
        }
        // A mouse switched on behind its receiver is identified by this report.
        s.ChooseCurrent();
      }
    } else if (s.manager().CurrentDeviceType() == 0 && s.UnidentifiedCount() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    out.flush();
  }
  // Exit status 1 only when no device was seen at any point during the watch.
  if (!saw_device) return NoDevice(s, err);
  return kExitOk;
}

}  // namespace

// The general help printed for "--help", for "help" alone, or for no command with help set. Its
// exit codes match kExitOk, kExitNoDevice and kExitUsage as used below.
std::string GeneralHelp() {
  return R"(usage: quorvexctl [global options] <command> [command options]

Configure a Quorvex gaming mouse connected by cable or through its 2.4 GHz receiver.

commands:
  list [--porcelain]   one line per identified device: name, device type, connection,
                       online state, firmware version and battery
  info [--porcelain]   the current model: name, device type, model code, connection,
                       DPI range, report rates, battery, whether the mouse is connected,
                       firmware version
  watch [--seconds N]  print what the mouse reports until N seconds have passed or Ctrl+C:
                       DPI button presses, the mouse going on- or offline, devices
                       plugged and unplugged
  profile list | switch N | rename N NAME | export N FILE | import [N] FILE
  dpi show | stage N VALUE | count COUNT | current N | colour N #RRGGBB
  rate show | set HZ
  lod 1|2, sensor MASK, response MS, sleep MINUTES, wake on|off, lightsoff on|off
  light show | mode NAME|N | brightness 0..4 | speed 0..15 | colour [SLOT] #RRGGBB | reset
  button list | set BUTTON FUNCTION | reset BUTTON|all
  macro list | show NAME | export NAME FILE | import FILE | delete NAME | rename NAME NEW
  options show | autostart on|off | minimized on|off | close tray|exit | language ID|NAME
  autostart on|off, language show | set ID|NAME   short forms of options
  update check [--server URL]   current and offered software and firmware versions
  firmware flash FILE [--yes]   write a firmware image into the mouse on its cable
  sync                 read every setting back from the mouse into the store
  factory-reset --yes  restore the mouse's factory settings and the store's with them
  settings             every stored configuration value of the current profile
  help [COMMAND]       this help, or the help of one command

Stages and profiles count from 1, as in the window. A value out of range is
refused with the valid range (exit status 2); nothing is clamped. A DPI value
inside the sensor's range is rounded down to the sensor's step, and every change
prints the value stored.

global options:
  --simulate[=SPEC]    run on the virtual mouse instead of the HID devices. SPEC is a
                       comma-separated list of <device_type>:wired, <device_type>:receiver
                       or <device_type>:receiver-off (switched off behind its receiver).
                       Without SPEC: the first model with cable and receiver, through
                       its receiver. The run has data and settings folders of its own
                       (temporary ones, removed at the end), so it never changes the
                       profiles of a real mouse.
  --sim-state FILE     keep the virtual mouse's memory in FILE between runs, and the
                       data and settings of the runs on it in the folder FILE.d
  --sim-events LIST    virtual-mouse events at times after start: a comma-separated list
                       of SECONDS:EVENT[@DEVICE_TYPE], EVENT one of
                         dpi               press the DPI button
                         off, on           switch the mouse off or on
                         unplug-cable, plug-cable
                         unplug-receiver, plug-receiver
                         battery=LEVEL     set the battery level (1-100 %)
                       e.g. --sim-events 1:dpi,2:off,3.5:on,5:battery=40
                       Without @DEVICE_TYPE the event goes to the first model plugged
                       at the start.
  --hid-trace          write every HID write and every read that returned data to
                       standard error: "W" or "R" and the bytes in hexadecimal
  -h, --help           this help; "quorvexctl <command> --help" for one command
  --version            the program's version
  --                   what follows is the command and its arguments, even words that
                       begin with "-"

exit status: 0 success, 1 no device found or the device did not answer, 2 usage error
)";
}

// RunCommand takes an empty result from this function as an unknown command. Any name not matched
// here falls through to SettingsCommandHelp, so the settings family is the last one tried.
std::string CommandHelp(const std::string& command) {
  if (command == "list")
    return "usage: quorvexctl [global options] list [--porcelain]\n\n"
           "One line per identified device: name, device type, connection (wired or\n"
           "receiver), online state, firmware version and battery (level and whether it\n"
           "charges; unknown when the device was not asked, such as a receiver while the\n"
           "cable is in; none for a model without a receiver).\n"
           "--porcelain: tab-separated key=value fields for scripts (name, type, connection,\n"
           "state, firmware, battery as a number or -, charging yes, no or -).\n"
           "Exit status 1 when no supported mouse is found.\n";
  if (command == "info")
    return "usage: quorvexctl [global options] info [--porcelain]\n\n"
           "Asks the current model (cable preferred over receiver) for its device\n"
           "information and prints name, device type, model code, connection, the DPI\n"
           "range of its sensor, the report rates it offers, battery, whether the mouse is\n"
           "connected and the firmware version.\n"
           "--porcelain: one key=value line each, with the mouse's own codes (sensor_code,\n"
           "rate_step, battery_level, battery_state, connected 0 or 1) for scripts.\n"
           "Exit status 1 when no mouse is found or it does not answer.\n";
  if (command == "watch")
    return "usage: quorvexctl [global options] watch [--seconds N]\n\n"
           "Prints one line per report of the mouse until N seconds have passed (or Ctrl+C):\n"
           "  dpi stage N of COUNT                  the DPI button was pressed\n"
           "  mouse online[, battery L %, charging] the mouse behind the receiver was\n"
           "  mouse offline                         switched on or off\n"
           "  battery low: L % left                 the level fell below 20 %, and\n"
           "  battery almost empty: L % left        below 10 % (once each, until the\n"
           "                                        mouse has been charged)\n"
           "  device arrived|removed: MODEL, wired|receiver (NODE)\n"
           "                                        an interface was plugged or unplugged;\n"
           "                                        NODE is /dev/hidrawN, or the virtual\n"
           "                                        node with --simulate\n"
           "With --simulate, --sim-events plays such events on the virtual mouse.\n";
  if (command == "help")
    return "usage: quorvexctl help [COMMAND]\n\n"
           "The help of quorvexctl, or of one command (as quorvexctl COMMAND --help).\n";
  if (IsLightCommand(command)) return LightCommandHelp();
  if (IsButtonCommand(command)) return ButtonCommandHelp();
  if (command == "factory-reset")
    return "usage: quorvexctl [global options] factory-reset --yes\n\n"
           "Restore the mouse's factory settings: DPI stages, report rate, lights and button\n"
           "functions. Profiles 1 to 4 get the model's factory values and profile 1 becomes\n"
           "current; the button functions and lights of profiles 1 to 5 are cleared. Then\n"
           "every setting is read back from the mouse. Nothing is changed without --yes, and\n"
           "nothing in the store is cleared when the mouse does not take the reset (exit\n"
           "status 1).\n";
  if (IsMacroCommand(command)) return MacroCommandHelp();
  if (IsOptionsCommand(command)) return OptionsCommandHelp();
  if (IsUpdateCommand(command)) return UpdateCommandHelp(command);
  return SettingsCommandHelp(command);
}

namespace {

// Options a command takes itself; any other word starting with "--" before "--" is refused.
bool IsCommandOption(const std::string& command, const std::string& arg) {
  // Only these words starting with "--" are let through for list, info, watch and factory-reset.
  // Every other command's options are decided by IsUpdateOption.
  if (command == "list" || command == "info") return arg == "--porcelain";
  if (command == "watch") return arg == "--seconds" || arg.rfind("--seconds=", 0) == 0;
  if (command == "factory-reset") return arg == "--yes";
  return IsUpdateOption(command, arg);
}

int FactoryResetCommand(Session& session, std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  // PrepareDevice sets the exit status itself when it fails, and that status is returned
  // unchanged.
  if (!session.PrepareDevice(status)) return status;
  if (!performance::FactoryReset(session.context(), session.session().SynchronisedModels())) {
    Error(err, "the mouse did not take the factory reset; nothing was changed");
    return kExitNoDevice;
  }
  out << "the mouse is back to its factory settings; profile 1 is current\n";
  return kExitOk;
}

// The version comes from the catalogue file in the program folder, not from the mouse. A catalogue
// that cannot be read, or that has no version, gives exit status 1.
int Version(const std::string& program_folder, std::ostream& out, std::ostream& err) {
  const std::string path = CataloguePath(program_folder);
  const Catalogue catalogue = ReadCatalogue(path, program_folder + "skins/");
  if (!catalogue.loaded || catalogue.software.version.empty()) {
    Error(err, "cannot read the program's version from " + path);
    return kExitNoDevice;
  }
  out << "quorvexctl " << catalogue.software.version << '\n';
  return kExitOk;
}

}  // namespace

int RunCommand(const GlobalOptions& options, const std::string& program_folder, std::ostream& out,
               std::ostream& err, const std::atomic<bool>& interrupted) {
  // --version is answered before anything else, even with a command or --help on the same line.
  if (options.version) return Version(program_folder, out, err);
  std::string command = options.command;
  std::vector<std::string> args = options.args;
  bool help = options.help;
  // When help is already set by --help, "help" is left as the command and prints its own usage.
  // Otherwise "help X" turns into "X --help".
  if (command == "help" && !help) {
    // "help" alone is the general help; "help COMMAND" the help of that command.
    if (args.size() > 1) {
      Error(err, "help takes one command at most (try quorvexctl help)");
      return kExitUsage;
    }
    command = args.empty() ? "" : args.front();
    args.clear();
    help = true;
  }
  if (command.empty()) {
    if (help) {
      out << GeneralHelp();
      return kExitOk;
    }
    Error(err, "no command given (try quorvexctl --help)");
    return kExitUsage;
  }
  const std::string text = CommandHelp(command);
  if (text.empty()) {
    Error(err, "unknown command '" + command + "' (try quorvexctl --help)");
    return kExitUsage;
  }
  if (help) {
    out << text;
    return kExitOk;
  }
  // Only the words before "--" are checked for unknown options. For "macro rename -- --old new",
  // args is [rename, --old, new] and first_plain_arg is 1, so "--old" passes as a value.
  for (std::size_t i = 0; i < args.size() && i < options.first_plain_arg; ++i) {
    if (args[i].rfind("--", 0) == 0 && !IsCommandOption(command, args[i])) {
      Error(err,
            command + ": unknown option '" + args[i] + "' (see quorvexctl " + command + " --help)");
      return kExitUsage;
    }
  }

  if (IsOptionsCommand(command)) {
    // The window's own options need no mouse; a run on the virtual mouse keeps them apart.
    args = OptionsArguments(command, args);
    if (const int usage = CheckOptionsUsage(args, err)) return usage;
    Environment environment = Environment::FromProcess();
    std::unique_ptr<SimulationFolders> sim_folders;
    if (options.simulate) {
      std::string error;
      sim_folders = SimulationFolders::Make(options.sim_state, error);
      if (!sim_folders) {
        Error(err, error);
        return kExitNoDevice;
      }
      sim_folders->ApplyTo(environment);
    }
    return RunOptionsCommand(args, environment, program_folder, out, err);
  }

  const bool settings = IsSettingsCommand(command);
  const bool light = IsLightCommand(command);
  const bool buttons = IsButtonCommand(command);
  const bool macro = IsMacroCommand(command);
  const bool update = IsUpdateCommand(command);
  const bool factory_reset = command == "factory-reset";
  bool porcelain = false;
  std::optional<double> seconds;
  // Each family checks its arguments before any folder or device is opened, so a usage error (exit
  // 2) never touches the mouse or the store. The last branch is reached only by list and info.
  if (light) {
    if (const int usage = CheckLightUsage(args, err)) return usage;
  } else if (buttons) {
    if (const int usage = CheckButtonUsage(args, err)) return usage;
  } else if (macro) {
    if (const int usage = CheckMacroUsage(args, err)) return usage;
  } else if (update) {
    if (const int usage = CheckUpdateUsage(command, args, err)) return usage;
  } else if (settings) {
    if (const int usage = CheckSettingsUsage(command, args, err)) return usage;
  } else if (factory_reset) {
    // Exactly one argument, "--yes", is accepted. Anything else, including "--yes" given twice, is
    // refused without touching the mouse.
    if (args.size() != 1 || args[0] != "--yes") {
      Error(err, "factory-reset clears the mouse's settings: confirm with quorvexctl factory-reset --yes");
      return kExitUsage;
    }
  } else if (command == "watch") {
    if (!ParseSeconds(args, seconds, err)) return kExitUsage;
  } else if (!Porcelain(command, args, porcelain, err)) {
    return kExitUsage;
  }

  // A path that holds something else than the virtual mouse's memory is refused before
  // anything runs, so it is never read as memory nor replaced.
  if (options.simulate && !options.sim_state.empty()) {
    const sim::StatePath state = sim::InspectStatePath(options.sim_state);
    if (state.kind == sim::StatePath::kRefused) {
      Error(err, sim::StatePathRefusal(options.sim_state, state.problem));
      return kExitUsage;
    }
  }
  // A run on the virtual mouse keeps its data and settings apart from the real mouse's.
  std::unique_ptr<SimulationFolders> sim_folders;
  Environment environment = Environment::FromProcess();
  if (options.simulate) {
    std::string error;
    // SimulationFolders::Make is called with an empty sim_state when no --sim-state was given.
    sim_folders = SimulationFolders::Make(options.sim_state, error);
    if (!sim_folders) {
      Error(err, error);
      return kExitNoDevice;
    }
    sim_folders->ApplyTo(environment);
  }
  // The environment, redirected to the simulation folders when simulating, must be set before
  // Open, because Open reads from the program folder.
  Session session(options, out, err);
  session.SetEnvironment(std::move(environment));
  // When the session fails to open, open_failure supplies the exit status, and no command runs.
  if (!session.Open(program_folder)) return session.open_failure();
  int status = kExitOk;
  // Dispatch follows the same family order as the usage checks above. The final branch runs watch,
  // the only command left once all other families, list and info are excluded.
  if (light)
    status = RunLightCommand(session, args, out, err);
  else if (buttons)
    status = RunButtonCommand(session, args, out, err);
  else if (macro)
    status = RunMacroCommand(session, args, out, err);
  else if (update)
    status = RunUpdateCommand(session, command, args, std::cin, out, err);
  else if (settings)
    status = RunSettingsCommand(session, command, args, out, err);
  else if (factory_reset)
    status = FactoryResetCommand(session, out, err);
  else if (command == "list")
    status = List(session, porcelain, out, err);
  else if (command == "info")
    status = Info(session, porcelain, out, err);
  else
    status = Watch(session, seconds, out, err, interrupted);
  // A command that did its work still fails when the memory it changed was not kept.
  if (!session.Close() && status == kExitOk) status = kExitNoDevice;
  return status;
}

}  // namespace qv::cli
