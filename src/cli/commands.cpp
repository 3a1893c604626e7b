#include "cli/commands.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <variant>

#include "cli/session.h"
#include "cli/settings_commands.h"
#include "protocol/answers.h"
#include "protocol/commands.h"
#include "sim/sim_state.h"

namespace qv::cli {
namespace {

void Error(std::ostream& err, const std::string& line) { err << "quorvexctl: " << line << '\n'; }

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

int List(Session& s, std::ostream& out, std::ostream& err) {
  int lines = 0;
  for (const DeviceRecord& r : s.manager().Devices()) {
    if (r.device_type <= 0) continue;
    // A receiver that was not asked (its mouse is on the cable) has no fresh information.
    const bool queried = !r.model_code.empty();
    const protocol::DeviceInfo info = protocol::ParseDeviceInfo(r.info_answer);
    out << s.ModelName(r.device_type) << "  type=" << r.device_type
        << "  connection=" << ConnectionName(r.connection_mode)
        << "  state=" << OnlineName(r.online_state)
        << "  firmware=" << FirmwareText(r.release_number);
    if (queried)
      out << "  battery=" << unsigned(info.battery_level)
          << "  battery-state=" << unsigned(info.battery_state);
    else
      out << "  battery=-  battery-state=-";
    out << '\n';
    ++lines;
  }
  if (lines == 0) return NoDevice(s, err);
  return kExitOk;
}

int Info(Session& s, std::ostream& out, std::ostream& err) {
  const std::int32_t type = s.ChooseCurrent();
  if (type == 0) return NoDevice(s, err);
  protocol::Request request = protocol::BuildGet(protocol::kGetDeviceInfo);
  if (!s.manager().Transact(request.Sent())) {
    Error(err, s.ModelName(type) + " did not answer the device-information command");
    return kExitNoDevice;
  }
  const protocol::DeviceInfo info = protocol::ParseDeviceInfo(request.Sent());
  const int connection = s.manager().CurrentConnection();
  std::uint32_t release = 0;
  s.manager().ReleaseOfMode(connection, release);
  out << "name:                " << s.ModelName(type) << '\n'
      << "device type:         " << type << '\n'
      << "model code:          " << info.model_code << '\n'
      << "connection:          " << ConnectionName(connection) << '\n'
      << "sensor code:         " << unsigned(info.sensor_code) << '\n'
      << "report-rate step:    " << unsigned(info.rate_step) << '\n'
      << "battery level:       " << unsigned(info.battery_level) << '\n'
      << "battery state:       " << unsigned(info.battery_state) << '\n'
      << "connected:           " << (info.connected ? 1 : 0) << '\n'
      << "firmware:            " << FirmwareText(release) << '\n';
  return kExitOk;
}

bool ParseSeconds(const std::vector<std::string>& args, std::optional<double>& seconds,
                  std::ostream& err) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == "--seconds" && i + 1 < args.size()) {
      value = args[++i];
    } else if (args[i].rfind("--seconds=", 0) == 0) {
      value = args[i].substr(10);
    } else {
      Error(err, "watch: unexpected argument '" + args[i] + "' (see quorvexctl watch --help)");
      return false;
    }
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !(v >= 0) || v > 1e7) {
      Error(err, "watch: --seconds needs a number of seconds, not '" + value + "'");
      return false;
    }
    seconds = v;
  }
  return true;
}

int Watch(Session& s, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
          const std::atomic<bool>& interrupted) {
  std::optional<double> seconds;
  if (!ParseSeconds(args, seconds, err)) return kExitUsage;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline =
      seconds ? start + std::chrono::milliseconds(static_cast<std::int64_t>(*seconds * 1000.0))
              : std::chrono::steady_clock::time_point::max();
  bool saw_device = s.ChooseCurrent() != 0 || s.UnidentifiedCount() > 0;
  s.StartEvents();
  while (!interrupted && std::chrono::steady_clock::now() < deadline) {
    if (s.RescanIfChanged()) saw_device = saw_device || !s.manager().Devices().empty();
    s.ChooseCurrent();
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
      out << "dpi count=" << unsigned(dpi->count) << " index=" << unsigned(dpi->index) << '\n';
    } else if (const auto* conn = std::get_if<protocol::ConnectionReport>(&note)) {
      out << "connection connected=" << (conn->connected ? 1 : 0);
      if (conn->battery_level != 0)
        out << " battery=" << unsigned(conn->battery_level)
            << " state=" << unsigned(conn->battery_state);
      out << '\n';
      // A mouse switched on behind its receiver is identified by this report.
      if (conn->connected) s.ChooseCurrent();
    } else if (s.manager().CurrentDeviceType() == 0 && s.UnidentifiedCount() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    out.flush();
  }
  if (!saw_device) return NoDevice(s, err);
  return kExitOk;
}

}  // namespace

std::string GeneralHelp() {
  return R"(usage: quorvexctl [global options] <command> [command options]

Configure a Quorvex gaming mouse connected by cable or through its 2.4 GHz receiver.

commands:
  list                 one line per identified device: name, device type, connection,
                       online state, firmware version, battery level and state
  info                 the current model: name, device type, model code, connection,
                       sensor code, report-rate step, battery, connected flag, firmware
  watch [--seconds N]  print the mouse's own reports until N seconds have passed or
                       Ctrl+C: "dpi count=C index=I" and
                       "connection connected=0|1 [battery=L state=S]"
  profile list | switch N | rename N NAME
  dpi show | stage I VALUE | count N | current I | colour I #RRGGBB
  rate show | set HZ
  lod 1|2, sensor MASK, response MS, sleep MINUTES, wake on|off, lightsoff on|off
  sync                 read every setting back from the mouse into the store
  settings             every configuration value of the current profile

global options:
  --simulate[=SPEC]    run on the virtual mouse instead of the HID devices. SPEC is a
                       comma-separated list of <device_type>:wired, <device_type>:receiver
                       or <device_type>:receiver-off (switched off behind its receiver).
                       Without SPEC: the first model with cable and receiver, through
                       its receiver.
  --sim-state FILE     keep the virtual mouse's memory in FILE between runs
  --sim-events LIST    virtual-mouse events at times after start: a comma-separated list
                       of SECONDS:EVENT[@DEVICE_TYPE], EVENT one of
                         dpi               press the DPI button
                         off, on           switch the mouse off or on
                         unplug-cable, plug-cable
                         unplug-receiver, plug-receiver
                         battery=LEVEL     set the battery level (0-255)
                       e.g. --sim-events 1:dpi,2:off,3.5:on,5:battery=40
                       Without @DEVICE_TYPE the event goes to the first plugged model.
  --hid-trace          write every HID write and every read that returned data to
                       standard error: "W" or "R" and the bytes in hexadecimal
  -h, --help           this help; "quorvexctl <command> --help" for one command

exit status: 0 success, 1 no device found or the device did not answer, 2 usage error
)";
}

std::string CommandHelp(const std::string& command) {
  if (command == "list")
    return "usage: quorvexctl [global options] list\n\n"
           "One line per identified device: name, device type, connection (wired or\n"
           "receiver), online state, firmware version (release number), battery level and\n"
           "state ('-' when the device was not asked, such as a receiver while the cable is\n"
           "in). Exit status 1 when no supported mouse is found.\n";
  if (command == "info")
    return "usage: quorvexctl [global options] info\n\n"
           "Asks the current model (cable preferred over receiver) for its device\n"
           "information and prints name, device type, model code, connection, sensor code,\n"
           "report-rate step, battery level and state, connected flag and firmware version.\n"
           "Exit status 1 when no mouse is found or it does not answer.\n";
  if (command == "watch")
    return "usage: quorvexctl [global options] watch [--seconds N]\n\n"
           "Prints one line per report of the mouse until N seconds have passed (or Ctrl+C):\n"
           "  dpi count=C index=I                          the DPI button was pressed\n"
           "  connection connected=0|1 [battery=L state=S] the mouse behind the receiver\n"
           "                                               was switched on or off\n"
           "  device arrived|removed NAME                  an interface was plugged or\n"
           "                                               unplugged\n"
           "With --simulate, --sim-events plays such events on the virtual mouse.\n";
  return SettingsCommandHelp(command);
}

int RunCommand(const GlobalOptions& options, const std::string& program_folder, std::ostream& out,
               std::ostream& err, const std::atomic<bool>& interrupted) {
  if (options.command.empty()) {
    if (options.help) {
      out << GeneralHelp();
      return kExitOk;
    }
    Error(err, "no command given (try quorvexctl --help)");
    return kExitUsage;
  }
  const std::string help = CommandHelp(options.command);
  if (help.empty()) {
    Error(err, "unknown command '" + options.command + "' (try quorvexctl --help)");
    return kExitUsage;
  }
  if (options.help) {
    out << help;
    return kExitOk;
  }
  const bool settings = IsSettingsCommand(options.command);
  if (settings) {
    if (const int usage = CheckSettingsUsage(options.command, options.args, err)) return usage;
  } else if (options.command != "watch" && !options.args.empty()) {
    Error(err, options.command + ": unexpected argument '" + options.args.front() + "'");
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
  Session session(options, out, err);
  if (!session.Open(program_folder)) return kExitNoDevice;
  int status = kExitOk;
  if (settings)
    status = RunSettingsCommand(session, options.command, options.args, out, err);
  else if (options.command == "list")
    status = List(session, out, err);
  else if (options.command == "info")
    status = Info(session, out, err);
  else
    status = Watch(session, options.args, out, err, interrupted);
  // A command that did its work still fails when the memory it changed was not kept.
  if (!session.Close() && status == kExitOk) status = kExitNoDevice;
  return status;
}

}  // namespace qv::cli
