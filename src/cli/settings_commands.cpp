/*
 * Parses and runs the quorvexctl commands that read or change the current profile's settings.
 * CheckSettingsUsage matches the command and its first argument against the kUsages table and
 * checks the argument count before any device is touched. RunSettingsCommand then has the session
 * prepare the device, which reads the mouse's settings back, and hands the command to a Runner.
 * The Runner checks each new value, writes it to the store under the context's current profile,
 * prints what was stored, and runs the job of the device task that sends it. IsSettingsCommand and
 * SettingsCommandHelp read the same table.
 */
#include "cli/settings_commands.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <optional>
#include <string_view>

#include "cli/session.h"
#include "core/dpi_scale.h"
#include "exchange/profile_file.h"
#include "lighting/light_jobs.h"
#include "macros/button_jobs.h"
#include "performance/performance_commands.h"
#include "performance/performance_rules.h"
#include "platform/number_text.h"
#include "profiles/profile_manager.h"
#include "store/config_keys.h"
#include "store/config_store.h"

namespace qv::cli {
namespace {

// Exit statuses. 0 is success. 1 is a store, device or file failure, or a setting the model hides.
// 2 is a usage error or a refused value.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Device tasks whose jobs these commands run.
constexpr int kTaskDpiStages = 9;
// RunTask tells only these numbers and task::kProfileSwitch apart; any other task number has no
// job here.
constexpr int kTaskDpiColours = 10;
constexpr int kTaskReportRate = 11;
constexpr int kTaskLiftOffSensor = 12;
constexpr int kTaskPower = 13;

void Error(std::ostream& err, const std::string& line) { err << "quorvexctl: " << line << '\n'; }

// One row per accepted form of a command. FindUsage matches on command and sub, CheckSettingsUsage
// checks the argument count, and SettingsCommandHelp prints the synopsis.
struct Usage {
  const char* command;
  const char* sub;  // "" when the command has no sub-command
  int args;         // arguments after the sub-command
  const char* synopsis;
};

// FindUsage takes the first matching row. Because "colour" and "color" each have a row, both
// spellings are accepted and the dpi help prints both synopses.
constexpr Usage kUsages[] = {
    {"profile", "list", 0, "profile list"},
    {"profile", "switch", 1, "profile switch N"},
    {"profile", "rename", 2, "profile rename N NAME"},
    {"profile", "export", 2, "profile export N FILE"},
    {"profile", "import", 1, "profile import [N] FILE"},
    {"dpi", "show", 0, "dpi show"},
    {"dpi", "stage", 2, "dpi stage N VALUE"},
    {"dpi", "count", 1, "dpi count COUNT"},
    {"dpi", "current", 1, "dpi current N"},
    {"dpi", "colour", 2, "dpi colour N #RRGGBB"},
    {"dpi", "color", 2, "dpi color N #RRGGBB"},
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

// A row with an empty sub matches on the command alone; any other row needs args[0] to equal its
// sub. For example, "dpi" with no arguments, or "dpi foo", finds no row and gives nullptr.
const Usage* FindUsage(const std::string& command, const std::vector<std::string>& args) {
  for (const Usage& u : kUsages) {
    if (command != u.command) continue;
    if (*u.sub == '\0') return &u;
    if (!args.empty() && args[0] == u.sub) return &u;
  }
  return nullptr;
}

// The low byte becomes the first pair, so 0x0000FF prints as #FF0000 and 0xFF0000 as #0000FF. Bits
// above the 24th are masked away, so the text is always seven characters.
std::string ColourText(int colorref) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", colorref & 0xFF, (colorref >> 8) & 0xFF,
                (colorref >> 16) & 0xFF);
  return buf;
}

// Needs at least one character before "_rgb". ShowSettings uses it to print those keys' stored
// numbers as #RRGGBB.
bool IsColourKey(std::string_view key) {
  return key.size() > 4 && key.substr(key.size() - 4) == "_rgb";
}

// A whole decimal number, optionally signed, and nothing else; nullopt for anything else,
// numbers beyond the int range included (they are out of every range anyway).
std::optional<long long> ParseNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // std::from_chars rejects a leading '+', so one is stripped here. A second one, as in "++5", is
  // refused on the next line.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  long long value = 0;
  // Trailing text such as "12x" leaves end short of the text's end and gives nullopt. An empty or
  // sign-only text has already been refused above.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  // On overflow from_chars still consumes every digit, so the end check passes. The number becomes
  // the extreme of its sign, which every range check below refuses.
  if (ec == std::errc::result_out_of_range) return text.front() == '-' ? LLONG_MIN : LLONG_MAX;
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// A number in [low, high]; anything else gets a message with the range. `unit` follows the
// range (" ms"), `note` ends the message.
performance::Checked NumberIn(std::string_view text, int low, int high, const std::string& what,
                              const std::string& unit = "", const std::string& note = "") {
  const std::optional<long long> v = ParseNumber(text);
  // The value lies between two ints, so the cast cannot change it, and the error text stays empty.
  // For example, NumberIn("25", 4, 20, "The button response time", " ms") gives "The button
  // response time must be 4 to 20 ms, not "25"".
  if (v && *v >= low && *v <= high) return {static_cast<int>(*v), {}};
  return {0, what + " must be " + std::to_string(low) + " to " + std::to_string(high) + unit +
                 ", not \"" + std::string(text) + "\"" + note};
}

// Carries out one command against the session's context. Every read and write goes to the profile
// ctx_.profile() names at that moment.
class Runner {
 public:
  Runner(Session& s, std::ostream& out, std::ostream& err)
      : s_(s), ctx_(s.context()), out_(out), err_(err) {}

  int Value(std::string_view key) {
    std::string text;
    // Reads the stored text of `key` for the current profile and converts it with
    // ParseDecimalInt32.
    s_.store().GetConfigValue(ctx_.profile(), key, text);
    return ParseDecimalInt32(text);
  }

  // Stores the checked values for the current profile, runs the task's job, and says what is
  // stored now.
  int StoreAndSend(std::initializer_list<std::pair<std::string, int>> values, int task,
                   const std::string& stored) {
    // Values are stored in the order given. A failed store returns 1 before any job runs, and the
    // values stored before it stay stored.
    for (const auto& [key, value] : values) {
      if (!s_.store().SetConfigValue(ctx_.profile(), key, value)) {
        Error(err_, "could not store " + key + " in the settings database");
        return kFailed;
      }
    }
    out_ << stored << '\n';
    // The stored value was printed before the send, so a refused send still shows what is kept;
    // Fail's message follows it.
    return RunTask(task) ? kOk : Fail();
  }

  bool RunTask(int task) {
    switch (task) {
      case kTaskDpiStages: return performance::SendDpiStages(ctx_, ctx_.profile());
      case kTaskDpiColours: return performance::SendDpiColours(ctx_, ctx_.profile());
      case kTaskReportRate: return performance::SendReportRate(ctx_, ctx_.profile());
      case kTaskLiftOffSensor: return performance::SendLiftOffAndSensor(ctx_, ctx_.profile());
      case kTaskPower: return performance::SendPowerOptions(ctx_, ctx_.profile());
      // Each job's result is saved before they are combined, and SendAllPerformance is the first
      // operand. So all three jobs run even when one fails, and the result is true only if all
      // succeeded.
      case task::kProfileSwitch: {
        // Keys, then the light, then the performance settings, as on the worker.
        const bool keys = macros::SendKeyFunctions(ctx_, ctx_.profile());
        const bool light = lighting::SendProfileLight(ctx_, ctx_.profile());
        return performance::SendAllPerformance(ctx_, ctx_.profile()) && light && keys;
      }
      // A task with no job here counts as sent.
      default: return true;
    }
  }

  int Fail() {
    Error(err_, "the mouse did not accept the new setting (it is stored and will be sent again "
                "with the next change)");
    return kFailed;
  }

  // The refusal text comes from the check itself, and the exit status is 2.
  int Reject(const performance::Checked& checked) {
    Error(err_, checked.error);
    return kUsage;
  }

  // Guards settings the model's state does not show. The callers turn false into exit status 1,
  // not 2.
  bool Offered(bool shown, const char* what) {
    if (shown) return true;
    Error(err_, s_.ModelName(ctx_.state.current_device_type()) + " has no " + what + " setting");
    return false;
  }

  int MaxStages() { return performance::MaxDpiStages(ctx_.state.current_device_type()); }
  // The stages the DPI button cycles through; a stored count out of range counts as its limit.
  int EnabledStages() { return std::clamp(Value(config_key::kDpiCount), 1, MaxStages()); }

  // A stage number as people count: 1 up to the enabled stages. Stored 0-based in `slot`.
  int Stage(const std::string& text, int& slot) {
    // For example, with 4 of 6 stages enabled, "5" is refused with the hint about dpi count, and
    // "3" sets slot to 2. It returns 0 on success so callers can write `if (int r = Stage(...))
    // return r;`.
    const int count = EnabledStages();
    const auto c = NumberIn(text, 1, count, "The DPI stage", "",
                            " (" + std::to_string(count) + " of " + std::to_string(MaxStages()) +
                                " stages are enabled; quorvexctl dpi count changes that)");
    if (!c) return Reject(c);
    slot = c.value - 1;
    return kOk;
  }

  int Run(const std::string& command, const std::vector<std::string>& args) {
    using namespace performance;
    namespace key = config_key;
    // CheckSettingsUsage has already fixed the argument count for each form, so the indexing of
    // args[1] and args[2] below relies on having passed it.
    const std::string sub = args.empty() ? "" : args[0];
    if (command == "profile") return Profile(sub, args);
    if (command == "dpi") {
      if (sub == "show") return ShowDpi();
      // DpiStage parses both the stage and the value, and rounds the value to the sensor.
      if (sub == "stage") return DpiStage(args[1], args[2]);
      if (sub == "count") {
        // The " for <model>" text goes in the unit slot, so it is printed right after the range.
        const auto c = NumberIn(args[1], 1, MaxStages(), "The number of DPI stages",
                                " for " + s_.ModelName(ctx_.state.current_device_type()));
        if (!c) return Reject(c);
        // The current stage must stay one of the stages.
        const int index = std::clamp(Value(key::kDpiIndex), 0, c.value - 1);
        return StoreAndSend(
            {{std::string(key::kDpiCount), c.value}, {std::string(key::kDpiIndex), index}},
            kTaskDpiStages,
            std::to_string(c.value) + " DPI stages, current stage " + std::to_string(index + 1));
      }
      int slot = 0;
      // Only "current" and "colour"/"color" remain here, and both take a stage number as args[1].
      if (int r = Stage(args[1], slot)) return r;
      if (sub == "current")
        return StoreAndSend({{std::string(key::kDpiIndex), slot}}, kTaskDpiStages,
                            "current DPI stage: " + std::to_string(slot + 1) + " (" +
                                std::to_string(Value(DpiValueKey(slot))) + " DPI)");
      // CheckColour comes from the performance namespace opened above. The number it returns is
      // stored as is and printed back through ColourText.
      const auto c = CheckColour(args[2]);  // colour or color
      if (!c) return Reject(c);
      return StoreAndSend({{DpiRgbKey(slot), c.value}}, kTaskDpiColours,
                          "stage " + std::to_string(slot + 1) + " colour: " + ColourText(c.value));
    }
    if (command == "rate") {
      if (sub == "show") return ShowRate();
      // What is offered depends on the model's rate_capability, so a rate another model accepts
      // can be refused here.
      const auto c = CheckReportRate(args[1], ctx_.state.rate_capability());
      if (!c) return Reject(c);
      // The same rate code goes into both the wired and the wireless key. The message converts the
      // code back to Hz.
      return StoreAndSend({{std::string(key::kReportRate), c.value},
                           {std::string(key::kReportRateWireless), c.value}},
                          kTaskReportRate,
                          "report rate: " + std::to_string(ReportRateHz(c.value)) + " Hz");
    }
    // Commands without a sub-command take their single argument from args[0]. For sync and
    // settings args is empty and value is "".
    const std::string& value = args.empty() ? sub : args[0];
    if (command == "lod") {
      // The setting is checked before the value, so a model without it reports that even for a
      // malformed value.
      if (!Offered(ctx_.state.show_lod(), "lift-off distance")) return kFailed;
      const auto c = CheckLiftOff(value);
      return c ? StoreAndSend({{std::string(key::kLiftoffHeight), c.value}}, kTaskLiftOffSensor,
                              "lift-off distance: " + std::to_string(c.value) + " mm")
               : Reject(c);
    }
    if (command == "sensor") {
      if (!Offered(ctx_.state.show_sensor(), "sensor option")) return kFailed;
      const auto c = CheckSensorFlags(value);
      return c ? StoreAndSend({{std::string(key::kSensorFlag), c.value}}, kTaskLiftOffSensor,
                              "sensor options: " + SensorText(c.value))
               : Reject(c);
    }
    if (command == "response") {
      if (!Offered(ctx_.state.show_respondtime(), "button response time")) return kFailed;
      // The page corrects the number as it is typed; here a number out of range is refused.
      const auto c =
          NumberIn(value, kMinResponseTime, kMaxResponseTime, "The button response time", " ms");
      // The power task sends this value along with the sleep and movement options, which share
      // kTaskPower.
      return c ? StoreAndSend({{std::string(key::kButtonRespondTime), c.value}}, kTaskPower,
                              "button response time: " + std::to_string(c.value) + " ms")
               : Reject(c);
    }
    if (command == "sleep") {
      const auto c = CheckSleepMinutes(value);
      // c.value is in the model's sleep units. Only the message divides it by
      // kSleepUnitsPerMinute; the units are what gets stored.
      return c ? StoreAndSend(
                     {{std::string(key::kSleepLight), c.value}}, kTaskPower,
                     "sleep after " + std::to_string(c.value / kSleepUnitsPerMinute) + " minutes")
               : Reject(c);
    }
    if (command == "wake" || command == "lightsoff") {
      const auto c = CheckOnOff(value);
      const bool wake = command == "wake";
      // wake and lightsoff share one on/off check and differ only in the key they store and the
      // wording of the message.
      const std::string k(wake ? key::kMoveWakeup : key::kMoveCloseLight);
      return c ? StoreAndSend(
                     {{k, c.value}}, kTaskPower,
                     std::string(wake ? "wake on movement: " : "lights off on movement: ") +
                         (c.value ? "on" : "off"))
               : Reject(c);
    }
    // PrepareDevice has already done all the work, so this only reports it.
    if (command == "sync") {
      // The read-back that every command starts with has just run in full.
      out_ << "settings of " << s_.ModelName(ctx_.state.current_device_type())
           << " read back into profile " << ctx_.profile() << '\n';
      return kOk;
    }
    // Any other command reaching Run, "settings" among them, prints the stored values.
    return ShowSettings();
  }

  int DpiStage(const std::string& stage, const std::string& text) {
    int slot = 0;
    if (int r = Stage(stage, slot)) return r;
    // The allowed range comes from the current model's DPI scale, and dpi show prints the same
    // bounds.
    const DpiScale scale = performance::CurrentDpiScale(ctx_);
    const auto c = NumberIn(text, scale.lowest(), scale.highest(), "The DPI value",
                            " for this mouse's sensor");
    if (!c) return Reject(c);
    // Inside the range a value off the sensor's grid goes down to the next step, as on the page.
    const int stored = scale.RoundTyped(c.value);
    std::string said = "stage " + std::to_string(slot + 1) + ": " + std::to_string(stored) + " DPI";
    // The typed value is mentioned only when rounding changed it. The rounded value is what gets
    // stored.
    if (stored != c.value)
      said += " (" + std::to_string(c.value) + " rounded down to the sensor's step)";
    return StoreAndSend({{DpiValueKey(slot), stored}}, kTaskDpiStages, said);
  }

  static std::string SensorText(int flags) {
    if (flags == 0) return "none";
    std::string text;
    // Only these three bits are named, lowest first, so 0x14 prints as "0x04 0x10". Other set bits
    // are not printed.
    for (int bit : {0x04, 0x08, 0x10}) {
      if ((flags & bit) == 0) continue;
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", bit);
      text += (text.empty() ? "" : " ") + std::string(buf);
    }
    return text;
  }

  int Profile(const std::string& sub, const std::vector<std::string>& args) {
    const std::vector<ProfileEntry> profiles = ListProfiles(ctx_);
    if (sub == "list") {
      for (const ProfileEntry& p : profiles)
        out_ << (p.current ? "* " : "  ") << p.id << "  " << p.display_name << '\n';
      return kOk;
    }
    // "profile import FILE" has exactly two arguments and goes to the current profile. Every other
    // form has a profile number in args[1].
    if (sub == "import" && args.size() == 2) return ImportProfileFile(ctx_.profile(), args[1]);
    // N is matched against profile ids, not list positions. A text that is not a number matches no
    // profile.
    const std::optional<long long> number = ParseNumber(args[1]);
    const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const ProfileEntry& p) {
      return number && p.id == *number;
    });
    // The message lists the valid ids in list order, and the exit status is 2.
    if (found == profiles.end()) {
      std::string ids;
      for (const ProfileEntry& p : profiles)
        ids += (ids.empty() ? "" : ", ") + std::to_string(p.id);
      Error(err_, "The profile must be one of " + ids + ", not \"" + args[1] +
                      "\" (see quorvexctl profile list)");
      return kUsage;
    }
    const std::int32_t id = found->id;
    if (sub == "import") return ImportProfileFile(id, args[2]);
    if (sub == "switch") {
      std::vector<std::int32_t> tasks;
      // SwitchProfile hands the tasks it would queue to this callback, and they are collected
      // here. The callback holds a reference to the local vector, so it is cleared before that
      // vector goes out of scope.
      ctx_.queue_task = [&tasks](std::int32_t t) { tasks.push_back(t); };
      const bool switched = SwitchProfile(ctx_, id);
      ctx_.queue_task = nullptr;
      if (!switched) {
        Error(err_, "could not switch to profile " + args[1]);
        return kFailed;
      }
      bool sent = true;
      // RunTask is the first operand, so every collected task runs even after a failed one.
      for (int t : tasks) sent = RunTask(t) && sent;
      out_ << "profile " << id << " (" << ProfileDisplayNameOf(ctx_, id) << ") is current\n";
      return sent ? kOk : Fail();
    }
    if (sub == "export") {
      // The profile's display name goes into the file along with its settings.
      const exchange::ExportResult r =
          exchange::ExportProfile(ctx_, id, ProfileDisplayNameOf(ctx_, id), args[2]);
      if (!r.ok) {
        Error(err_, r.error);
        return kFailed;
      }
      out_ << "profile " << id << " (" << ProfileDisplayNameOf(ctx_, id) << ") exported to "
           << args[2] << '\n';
      return kOk;
    }
    const RenameResult r = RenameProfile(ctx_, id, args[2]);
    // Only rename remains here. A store failure gives 1, and any other refusal, such as an
    // unacceptable name, gives 2.
    if (r != RenameResult::kOk) {
      Error(err_, std::string(DescribeRenameResult(r)));
      return r == RenameResult::kStoreFailed ? kFailed : kUsage;
    }
    out_ << "profile " << id << " is now called " << ProfileDisplayNameOf(ctx_, id) << '\n';
    return kOk;
  }

  // A profile file into profile `id`; when that is the current profile it is then sent to the
  // mouse as a switch sends it.
  int ImportProfileFile(std::int32_t id, const std::string& path) {
    // ImportProfile writes into the store. It reports how many values it skipped and how many
    // macros it dropped, and those counts are printed below.
    const exchange::ImportResult r = exchange::ImportProfile(ctx_, id, path);
    if (!r.ok) {
      Error(err_, r.error);
      return kFailed;
    }
    out_ << "imported " << path << " into profile " << id << " ("
         << ProfileDisplayNameOf(ctx_, id) << ")\n";
    // Picks the singular word for exactly 1, so 1 gives "1 value" and 3 gives "3 values".
    const auto count = [](int n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (r.skipped > 0)
      out_ << "left out " << count(r.skipped, "value", "values")
           << " the mouse or this model does not take\n";
    if (r.macros_dropped > 0)
      out_ << count(r.macros_dropped, "button", "buttons")
           << (r.macros_dropped == 1 ? " plays" : " play")
           << " its factory function: the macro in the file is not here\n";
    // A profile that is not current is only stored. The current one is sent with the same three
    // jobs a profile switch runs.
    if (id != ctx_.profile()) return kOk;
    return RunTask(task::kProfileSwitch) ? kOk : Fail();
  }

  int ShowDpi() {
    const DpiScale scale = performance::CurrentDpiScale(ctx_);
    const int count = EnabledStages();
    const int index = Value(config_key::kDpiIndex);
    out_ << "stages: " << count << "  current: " << index + 1 << "  range: " << scale.lowest()
         << "-" << scale.highest() << " DPI\n";
    for (int i = 0; i < MaxStages(); ++i) {
      // Every slot up to the model's maximum is listed. Slots from the enabled count on are marked
      // unused, and the index read from the store is shown without clamping.
      out_ << (i == index ? "* " : "  ") << i + 1 << "  " << Value(DpiValueKey(i)) << "  "
           << ColourText(Value(DpiRgbKey(i))) << (i < count ? "" : "  (unused)") << '\n';
    }
    return kOk;
  }

  int ShowRate() {
    // ReportRateHz gives 0 for a code in none of the rates, so the raw stored code is printed
    // instead.
    const int code = Value(config_key::kReportRate);
    const int hz = performance::ReportRateHz(code);
    out_ << "report rate: "
         << (hz ? std::to_string(hz) + " Hz"
                : "none of the rates (stored code " + std::to_string(code) + ")")
         << "\noffered:";
    // Lists the same rates `rate set` would accept for this model.
    for (int offered : OfferedRates(ctx_.state.rate_capability())) out_ << ' ' << offered;
    out_ << '\n';
    return kOk;
  }

  int ShowSettings() {
    for (const ConfigDefault& row : DefaultConfigRows()) {
      std::string text;
      s_.store().GetConfigValue(ctx_.profile(), row.key, text);
      // Only keys ending in _rgb are converted. Every other value is printed exactly as stored.
      if (IsColourKey(row.key)) text = ColourText(ParseDecimalInt32(text));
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

std::vector<int> OfferedRates(int rate_step) {
  // What `rate set` accepts is what is offered.
  std::vector<int> rates;
  // Each table rate is run through the same check `rate set` uses, as text, so the listed rates
  // and the accepted ones cannot differ.
  for (const performance::ReportRate& r : performance::kReportRates)
    if (performance::CheckReportRate(std::to_string(r.hz), rate_step)) rates.push_back(r.hz);
  return rates;
}

std::string SettingsCommandHelp(const std::string& command) {
  std::string text;
  for (const Usage& u : kUsages)
    if (command == u.command) text += std::string("usage: quorvexctl [global options] ") + u.synopsis + '\n';
  // An unknown command gets an empty text. A command with several rows gets one usage line per
  // row.
  if (text.empty()) return text;
  text += '\n';
  if (command == "profile")
    text += "List the profiles of the current model (* marks the current one), make profile N\n"
            "current and send its settings to the mouse, or give it a new name. export writes\n"
            "profile N (buttons, light, DPI stages, options) to an XML file; import reads one\n"
            "into profile N (the current one when N is left out), which takes the file's name;\n"
            "the current profile is then sent to the mouse.\n"
            "A file's values are checked as the window checks them: what the model does not\n"
            "take is left out, and the lines printed say how much.\n";
  else if (command == "dpi")
    text +=
        "Show the DPI stages (* marks the current one), set the DPI value of stage N, the\n"
        "number of stages the DPI button cycles through (1 to 6, 1 to 4 on some models),\n"
        "the current stage, or the colour of stage N (#RRGGBB). Stages count from 1 and\n"
        "must be enabled. A DPI value outside the sensor's range (dpi show prints it) is\n"
        "refused; inside it, a value off the sensor's step is rounded down to the step,\n"
        "and the value stored is printed.\n";
  else if (command == "rate")
    text +=
        "Show or set the report rate in Hz: 125, 250, 500, 1000, and 2000, 4000 or 8000\n"
        "where the model offers them (rate show lists them).\n";
  else if (command == "lod")
    text += "Lift-off distance: 1 or 2 mm.\n";
  else if (command == "sensor")
    text += "Sensor options as a bit mask of 0x04, 0x08 and 0x10 (decimal or 0x hexadecimal).\n";
  else if (command == "response")
    text += "Button response time, 4 to 20 ms.\n";
  else if (command == "sleep")
    text += "Sleep after 1, 2, 5, 6, 10, 15, 20 or 30 minutes without use.\n";
  else if (command == "wake")
    text += "Wake the mouse when it is moved: on or off.\n";
  else if (command == "lightsoff")
    text += "Switch the lights off while the mouse moves: on or off.\n";
  else if (command == "sync")
    text += "Read every setting back from the mouse into the current profile.\n";
  else
    text +=
        "Print every stored configuration value of the current profile as key=value, as\n"
        "the settings database keeps it (dpi_index and the dpi_groupN slots count from 0;\n"
        "report_rate is the mouse's rate code), with colours as #RRGGBB.\n";
  // A shared tail about the read-back and exit statuses closes every command's help.
  text +=
      "\nThe mouse's own settings are read back first, as the program does when it finds\n"
      "the mouse. A value out of range is refused with the valid range (exit status 2);\n"
      "nothing is clamped, and every change prints the value stored. Exit status 1 when\n"
      "no mouse is found or it does not answer.\n";
  return text;
}

int CheckSettingsUsage(const std::string& command, const std::vector<std::string>& args,
                       std::ostream& err) {
  const Usage* usage = FindUsage(command, args);
  if (!usage) {
    Error(err, command + ": unknown or missing sub-command (try quorvexctl " + command + " --help)");
    return kUsage;
  }
  // The sub-command counts as an argument. For example, "dpi stage 2 800" has args {stage, 2, 800}
  // and expects 3.
  const std::size_t expected = static_cast<std::size_t>(usage->args) + (*usage->sub ? 1 : 0);
  // profile import takes the profile to import into before the file, or imports into the
  // current one.
  const bool optional_profile = command == "profile" && args.size() == expected + 1 &&
                                std::string_view(usage->sub) == "import";
  // For import, expected is 2 (import FILE), so the 3 of "import N FILE" is also let through.
  if (args.size() != expected && !optional_profile) {
    Error(err, std::string("usage: quorvexctl ") + usage->synopsis);
    return kUsage;
  }
  return kOk;
}

int RunSettingsCommand(Session& session, const std::string& command,
                       const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int status = kOk;
  // PrepareDevice sets status on failure. Only after it succeeds does a Runner bind to the
  // session's context.
  if (!session.PrepareDevice(status)) return status;
  Runner runner(session, out, err);
  return runner.Run(command, args);
}

}  // namespace qv::cli
