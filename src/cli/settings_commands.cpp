#include "cli/settings_commands.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string_view>

#include "cli/session.h"
#include "core/dpi_scale.h"
#include "performance/performance_commands.h"
#include "performance/performance_rules.h"
#include "platform/number_text.h"
#include "profiles/profile_manager.h"
#include "store/config_keys.h"
#include "store/config_store.h"

namespace qv::cli {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Device tasks whose jobs these commands run.
constexpr int kTaskDpiStages = 9;
constexpr int kTaskDpiColours = 10;
constexpr int kTaskReportRate = 11;
constexpr int kTaskLiftOffSensor = 12;
constexpr int kTaskPower = 13;

void Error(std::ostream& err, const std::string& line) { err << "quorvexctl: " << line << '\n'; }

struct Usage {
  const char* command;
  const char* sub;  // "" when the command has no sub-command
  int args;         // arguments after the sub-command
  const char* synopsis;
};

constexpr Usage kUsages[] = {
    {"profile", "list", 0, "profile list"},
    {"profile", "switch", 1, "profile switch N"},
    {"profile", "rename", 2, "profile rename N NAME"},
    {"dpi", "show", 0, "dpi show"},
    {"dpi", "stage", 2, "dpi stage I VALUE"},
    {"dpi", "count", 1, "dpi count N"},
    {"dpi", "current", 1, "dpi current I"},
    {"dpi", "colour", 2, "dpi colour I #RRGGBB"},
    {"rate", "show", 0, "rate show"},
    {"rate", "set", 1, "rate set HZ"},
    {"lod", "", 1, "lod 1|2"},
    {"sensor", "", 1, "sensor MASK"},
    {"response", "", 1, "response MS"},
    {"sleep", "", 1, "sleep MINUTES"},
    {"wake", "", 1, "wake on|off"},
    {"lightsoff", "", 1, "lightsoff on|off"},
    {"sync", "", 0, "sync"},
    {"settings", "", 0, "settings"},
};

const Usage* FindUsage(const std::string& command, const std::vector<std::string>& args) {
  for (const Usage& u : kUsages) {
    if (command != u.command) continue;
    if (*u.sub == '\0') return &u;
    if (!args.empty() && args[0] == u.sub) return &u;
  }
  return nullptr;
}

std::string ColourText(int colorref) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", colorref & 0xFF, (colorref >> 8) & 0xFF,
                (colorref >> 16) & 0xFF);
  return buf;
}

class Runner {
 public:
  Runner(Session& s, std::ostream& out, std::ostream& err)
      : s_(s), ctx_(s.context()), out_(out), err_(err) {}

  int Value(std::string_view key) {
    std::string text;
    s_.store().GetConfigValue(ctx_.profile(), key, text);
    return ParseDecimalInt32(text);
  }

  // Stores the checked values for the current profile, then runs the task's job.
  int StoreAndSend(std::initializer_list<std::pair<std::string, int>> values, int task) {
    for (const auto& [key, value] : values) {
      if (!s_.store().SetConfigValue(ctx_.profile(), key, value)) {
        Error(err_, "could not store " + key + " in the settings database");
        return kFailed;
      }
    }
    return RunTask(task) ? kOk : Fail();
  }

  bool RunTask(int task) {
    switch (task) {
      case kTaskDpiStages: return performance::SendDpiStages(ctx_, ctx_.profile());
      case kTaskDpiColours: return performance::SendDpiColours(ctx_, ctx_.profile());
      case kTaskReportRate: return performance::SendReportRate(ctx_, ctx_.profile());
      case kTaskLiftOffSensor: return performance::SendLiftOffAndSensor(ctx_, ctx_.profile());
      case kTaskPower: return performance::SendPowerOptions(ctx_, ctx_.profile());
      case task::kProfileSwitch: return performance::SendAllPerformance(ctx_, ctx_.profile());
      default: return true;
    }
  }

  int Fail() {
    Error(err_, "the mouse did not accept the new setting (it is stored and will be sent again "
                "with the next change)");
    return kFailed;
  }

  int Reject(const performance::Checked& checked) {
    Error(err_, checked.error);
    return kUsage;
  }

  bool Offered(bool shown, const char* what) {
    if (shown) return true;
    Error(err_, s_.ModelName(ctx_.state.current_device_type()) + " has no " + what + " setting");
    return false;
  }

  int Stage(const std::string& text, int& stage) {
    const auto c = performance::CheckDpiIndex(performance::kMaxDpiStages, text);
    if (!c) return Reject(c);
    stage = c.value;
    return kOk;
  }

  int Run(const std::string& command, const std::vector<std::string>& args) {
    using namespace performance;
    namespace key = config_key;
    const std::string sub = args.empty() ? "" : args[0];
    if (command == "profile") return Profile(sub, args);
    if (command == "dpi") {
      if (sub == "show") return ShowDpi();
      const DpiScale scale = CurrentDpiScale(ctx_);
      if (sub == "stage") {
        int stage = 0;
        if (int r = Stage(args[1], stage)) return r;
        const auto c = CheckDpiValue(scale, args[2]);
        if (!c) return Reject(c);
        return StoreAndSend({{DpiValueKey(stage), c.value}}, kTaskDpiStages);
      }
      if (sub == "count") {
        const auto c = CheckDpiCount(ctx_.state.current_device_type(), args[1]);
        if (!c) return Reject(c);
        // The current stage must stay one of the stages.
        const int index = std::min(Value(key::kDpiIndex), c.value - 1);
        return StoreAndSend({{std::string(key::kDpiCount), c.value},
                             {std::string(key::kDpiIndex), index}},
                            kTaskDpiStages);
      }
      if (sub == "current") {
        const auto c = CheckDpiIndex(std::max(1, Value(key::kDpiCount)), args[1]);
        if (!c) return Reject(c);
        return StoreAndSend({{std::string(key::kDpiIndex), c.value}}, kTaskDpiStages);
      }
      int stage = 0;  // colour
      if (int r = Stage(args[1], stage)) return r;
      const auto c = CheckColour(args[2]);
      if (!c) return Reject(c);
      return StoreAndSend({{DpiRgbKey(stage), c.value}}, kTaskDpiColours);
    }
    if (command == "rate") {
      if (sub == "show") return ShowRate();
      const auto c = CheckReportRate(args[1], ctx_.state.rate_capability());
      if (!c) return Reject(c);
      return StoreAndSend({{std::string(key::kReportRate), c.value},
                           {std::string(key::kReportRateWireless), c.value}},
                          kTaskReportRate);
    }
    const std::string& value = args.empty() ? sub : args[0];
    if (command == "lod") {
      if (!Offered(ctx_.state.show_lod(), "lift-off distance")) return kFailed;
      const auto c = CheckLiftOff(value);
      return c ? StoreAndSend({{std::string(key::kLiftoffHeight), c.value}}, kTaskLiftOffSensor)
               : Reject(c);
    }
    if (command == "sensor") {
      if (!Offered(ctx_.state.show_sensor(), "sensor option")) return kFailed;
      const auto c = CheckSensorFlags(value);
      return c ? StoreAndSend({{std::string(key::kSensorFlag), c.value}}, kTaskLiftOffSensor)
               : Reject(c);
    }
    if (command == "response") {
      if (!Offered(ctx_.state.show_respondtime(), "button response time")) return kFailed;
      const auto c = CheckResponseTime(value);
      return c ? StoreAndSend({{std::string(key::kButtonRespondTime), c.value}}, kTaskPower)
               : Reject(c);
    }
    if (command == "sleep") {
      const auto c = CheckSleepMinutes(value);
      return c ? StoreAndSend({{std::string(key::kSleepLight), c.value}}, kTaskPower) : Reject(c);
    }
    if (command == "wake" || command == "lightsoff") {
      const auto c = CheckOnOff(value);
      const std::string k(command == "wake" ? key::kMoveWakeup : key::kMoveCloseLight);
      return c ? StoreAndSend({{k, c.value}}, kTaskPower) : Reject(c);
    }
    if (command == "sync") {
      // The read-back that every command starts with has just run in full.
      out_ << "settings of " << s_.ModelName(ctx_.state.current_device_type())
           << " read back into profile " << ctx_.profile() << '\n';
      return kOk;
    }
    return ShowSettings();
  }

  int Profile(const std::string& sub, const std::vector<std::string>& args) {
    if (sub == "list") {
      for (const ProfileEntry& p : ListProfiles(ctx_))
        out_ << (p.current ? "* " : "  ") << p.id << "  " << p.display_name << '\n';
      return kOk;
    }
    const std::int32_t id = ParseDecimalInt32(args[1]);
    if (ProfileDisplayNameOf(ctx_, id).empty() && !HasProfile(id)) {
      Error(err_, "no profile " + args[1] + " (see quorvexctl profile list)");
      return kUsage;
    }
    if (sub == "switch") {
      std::vector<std::int32_t> tasks;
      ctx_.queue_task = [&tasks](std::int32_t t) { tasks.push_back(t); };
      const bool switched = SwitchProfile(ctx_, id);
      ctx_.queue_task = nullptr;
      if (!switched) {
        Error(err_, "could not switch to profile " + args[1]);
        return kFailed;
      }
      bool sent = true;
      for (int t : tasks) sent = RunTask(t) && sent;
      out_ << "profile " << id << " (" << ProfileDisplayNameOf(ctx_, id) << ") is current\n";
      return sent ? kOk : Fail();
    }
    const RenameResult r = RenameProfile(ctx_, id, args[2]);
    if (r != RenameResult::kOk) {
      Error(err_, std::string(DescribeRenameResult(r)));
      return r == RenameResult::kStoreFailed ? kFailed : kUsage;
    }
    return kOk;
  }

  bool HasProfile(std::int32_t id) {
    for (const ProfileEntry& p : ListProfiles(ctx_))
      if (p.id == id) return true;
    return false;
  }

  int ShowDpi() {
    const DpiScale scale = performance::CurrentDpiScale(ctx_);
    const int count = Value(config_key::kDpiCount);
    const int index = Value(config_key::kDpiIndex);
    out_ << "stages: " << count << "  current: " << index << "  range: " << scale.lowest() << "-"
         << scale.highest() << " (sensor " << scale.sensor_code() << ")\n";
    for (int i = 0; i < performance::kMaxDpiStages; ++i) {
      out_ << (i == index ? "* " : "  ") << i << "  " << Value(DpiValueKey(i)) << "  "
           << ColourText(Value(DpiRgbKey(i))) << (i < count ? "" : "  (unused)") << '\n';
    }
    return kOk;
  }

  int ShowRate() {
    const int code = Value(config_key::kReportRate);
    const int hz = performance::ReportRateHz(code);
    out_ << "report rate: " << (hz ? std::to_string(hz) + " Hz" : "unknown code " + std::to_string(code))
         << "\noffered:";
    for (const auto& r : performance::kReportRates)
      if (ctx_.state.rate_capability() >= r.step) out_ << ' ' << r.hz;
    out_ << '\n';
    return kOk;
  }

  int ShowSettings() {
    for (const ConfigDefault& row : DefaultConfigRows()) {
      std::string text;
      s_.store().GetConfigValue(ctx_.profile(), row.key, text);
      out_ << row.key << '=' << text << '\n';
    }
    return kOk;
  }

 private:
  Session& s_;
  DeviceContext& ctx_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

bool IsSettingsCommand(const std::string& command) {
  for (const Usage& u : kUsages)
    if (command == u.command) return true;
  return false;
}

std::string SettingsCommandHelp(const std::string& command) {
  std::string text;
  for (const Usage& u : kUsages)
    if (command == u.command) text += std::string("usage: quorvexctl [global options] ") + u.synopsis + '\n';
  if (text.empty()) return text;
  text += '\n';
  if (command == "profile")
    text += "List the profiles of the current model (* marks the current one), make profile N\n"
            "current and send its settings to the mouse, or give it a new name.\n";
  else if (command == "dpi")
    text += "Show the DPI stages, set the value of stage I (0-5; rounded to the sensor's step\n"
            "and clamped into its range), the number of stages, the current stage, or the\n"
            "colour of stage I (#RRGGBB).\n";
  else if (command == "rate")
    text += "Show or set the report rate in Hz: 125, 250, 500, 1000, and 2000, 4000 or 8000\n"
            "where the model offers them.\n";
  else if (command == "lod")
    text += "Lift-off distance: 1 or 2 mm.\n";
  else if (command == "sensor")
    text += "Sensor options as a bit mask of 0x04, 0x08 and 0x10 (decimal or 0x hexadecimal).\n";
  else if (command == "response")
    text += "Button response time, 4 to 20 ms (clamped).\n";
  else if (command == "sleep")
    text += "Sleep after 1, 2, 5, 6, 10, 15, 20 or 30 minutes without use.\n";
  else if (command == "wake")
    text += "Wake the mouse when it is moved: on or off.\n";
  else if (command == "lightsoff")
    text += "Switch the lights off while the mouse moves: on or off.\n";
  else if (command == "sync")
    text += "Read every setting back from the mouse into the current profile.\n";
  else
    text += "Print every configuration value of the current profile as key=value.\n";
  text += "\nThe mouse's own settings are read back first, as the program does when it finds\n"
          "the mouse. Exit status 1 when no mouse is found or it does not answer.\n";
  return text;
}

int CheckSettingsUsage(const std::string& command, const std::vector<std::string>& args,
                       std::ostream& err) {
  const Usage* usage = FindUsage(command, args);
  if (!usage) {
    Error(err, command + ": unknown or missing sub-command (try quorvexctl " + command + " --help)");
    return kUsage;
  }
  const std::size_t expected = static_cast<std::size_t>(usage->args) + (*usage->sub ? 1 : 0);
  if (args.size() != expected) {
    Error(err, std::string("usage: quorvexctl ") + usage->synopsis);
    return kUsage;
  }
  return kOk;
}

int RunSettingsCommand(Session& session, const std::string& command,
                       const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int status = kOk;
  if (!session.PrepareDevice(status)) return status;
  Runner runner(session, out, err);
  return runner.Run(command, args);
}

}  // namespace qv::cli
