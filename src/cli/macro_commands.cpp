/*
 * Carries out the macro sub-commands against the model's settings database. CheckMacroUsage
 * matches the first argument to a row of kUsages and checks the exact argument count, so
 * MacroRunner::Run can index args without further checks. RunMacroCommand first has the session
 * prepare the mouse. MacroRunner then reads all macros once into macros_ and dispatches on the
 * sub-command word. Show, export, rename and delete find their macro by name or 1-based number,
 * while import works out the file's layout before handing it to the import rules.
 */
#include "cli/macro_commands.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "cli/commands.h"
#include "cli/session.h"
#include "i18n/language_text.h"
#include "keys/key_functions.h"
#include "macros/button_jobs.h"
#include "macros/macro_edits.h"
#include "macros/macro_file.h"
#include "macros/macro_model.h"
#include "store/config_store.h"
#include "xml/xml_document.h"

namespace qv::cli {
namespace {

void Error(std::ostream& err, const std::string& line) {
  err << "quorvexctl: " << line << '\n';
}

// One row per sub-command: its word, the exact number of arguments that must follow it, and the
// synopsis shown in help and in usage errors.
struct Usage {
  const char* sub;
  std::size_t args;  // after the sub-command
  const char* synopsis;
};

// CheckMacroUsage and MacroCommandHelp both walk this table, so a new sub-command needs a row here
// and a branch in MacroRunner::Run.
constexpr Usage kUsages[] = {
    {"list", 0, "macro list"},
    {"show", 1, "macro show NAME|N"},
    {"export", 2, "macro export NAME|N FILE"},
    {"import", 1, "macro import FILE"},
    {"delete", 1, "macro delete NAME|N"},
    {"rename", 2, "macro rename NAME|N NEW-NAME"},
};

// Puts a macro's play type into words. kPlayCount uses play_times, so 1 gives "plays once" and 3
// gives "plays 3 times". The value 3 is worded like kPlayLoop1, and any other unknown value prints
// its number.
std::string PlayText(const Macro& m) {
  switch (m.play_type) {
    case macros::kPlayCount:
      return m.play_times == 1 ? "plays once" : "plays " + std::to_string(m.play_times) + " times";
    case macros::kPlayLoop1:
    case 3:
      return "repeats while the button is held";
    case macros::kPlayLoop2:
      return "repeats until the button is pressed again";
    default:
      return "play mode " + std::to_string(m.play_type);
  }
}

class MacroRunner {
 public:
  MacroRunner(Session& s, std::ostream& out, std::ostream& err)
      : s_(s), ctx_(s.context()), out_(out), err_(err) {}

  // Relies on CheckMacroUsage having passed, so args[1] and args[2] exist for the sub-commands
  // that read them. The list is read once here, so Find's numbers match the order List prints. Any
  // word other than list, import, show, export or rename reaches Delete.
  int Run(const std::vector<std::string>& args) {
    s_.store().ReadAllMacros(macros_);
    const std::string& sub = args[0];
    if (sub == "list") return List();
    if (sub == "import") return Import(args[1]);
    const Macro* m = Find(args[1]);
    if (m == nullptr) return kExitUsage;
    if (sub == "show") return Show(*m);
    if (sub == "export") return Export(*m, args[2]);
    if (sub == "rename") return Rename(*m, args[2]);
    return Delete(*m);
  }

 private:
  // The name as the window lists it, built from the stored name and the translated custom-name and
  // copy words. It is used both for output and for matching in Find.
  std::string Shown(const Macro& m) const {
    return macros::ListedMacroName(m.name, LookupText(macros::kCustomNameText),
                                   LookupText(macros::kCopyWordText));
  }

  // By its stored or shown name first (a macro may be called "2"), then by its number.
  const Macro* Find(const std::string& text) {
    for (const Macro& m : macros_)
      if (m.name == text || Shown(m) == text) return &m;
    // Numbers are 1-based in list order. With three macros, "2" picks macros_[1], while "0" or "4"
    // falls through to the error.
    const std::optional<int> n = WholeNumber(text);
    if (n && *n >= 1 && *n <= static_cast<int>(macros_.size()))
      return &macros_[static_cast<std::size_t>(*n - 1)];
    // Find reports the miss itself, so its callers only return the usage status.
    Error(err_, macros_.empty() ? std::string("There are no macros yet")
                                : "The macro must be 1 to " + std::to_string(macros_.size()) +
                                      " or the name of one, not \"" + text + "\"");
    return nullptr;
  }

  int List() {
    for (std::size_t i = 0; i < macros_.size(); ++i) {
      const Macro& m = macros_[i];
      std::vector<MacroRecord> rows;
      s_.store().ReadRecords(m.macro_id, rows);
      // The count is that of the device events built from the stored records, not the number of
      // records, so it matches what Show checks against the device limit.
      const std::size_t events = macros::BuildDeviceEvents(rows).size();
      out_ << (i + 1) << "  " << Shown(m) << "  (" << events
           << (events == 1 ? " event, " : " events, ") << PlayText(m) << ")\n";
    }
    return kExitOk;
  }

  int Show(const Macro& m) {
    std::vector<MacroRecord> rows;
    s_.store().ReadRecords(m.macro_id, rows);
    out_ << Shown(m) << ": " << PlayText(m) << '\n';
    // Every stored record is printed, even past the device limit; the limit is only reported
    // afterwards.
    for (const MacroRecord& r : rows)
      out_ << "  " << macros::EventText(r.type, r.value, nullptr, r.desc) << '\n';
    const std::size_t events = macros::BuildDeviceEvents(rows).size();
    if (events > macros::kMaxDeviceEvents)
      out_ << "(" << events << " events: more than the " << macros::kMaxDeviceEvents
           << " the mouse takes)\n";
    return kExitOk;
  }

  int Export(const Macro& m, const std::string& path) {
    const macros::FileResult r = macros::ExportMacro(s_.store(), m.macro_id, Shown(m), path);
    // A failed write ends with kExitNoDevice, the status the help names for a file that cannot be
    // written.
    if (!r.ok) {
      Error(err_, r.error);
      return kExitNoDevice;
    }
    out_ << "exported \"" << Shown(m) << "\" to " << r.path << '\n';
    return kExitOk;
  }

  int Import(const std::string& path) {
    // The layout is the file's own: several macro_item elements or one macroinfo.
    XmlDocument probe;
    // The layout defaults to one macro. Only a file that loads and has a macro element holding a
    // macro_item child is read as a file of all macros. A file that fails to load here keeps the
    // single layout and is still handed to ImportMacros.
    macros::MacroFileLayout layout = macros::MacroFileLayout::kSingle;
    if (probe.LoadFile(path) && probe.FindElement("macro") && probe.EnterElement() &&
        probe.FindElement("macro_item"))
      layout = macros::MacroFileLayout::kAll;
    macros::ImportRules rules;
    rules.device_type = ctx_.state.current_device_type();
    // A nameless imported macro gets the custom-name word and the next number: with 4 macros
    // stored, it is numbered 5.
    rules.default_name =
        LookupText(macros::kCustomNameText) + " " + std::to_string(macros_.size() + 1);
    const macros::ImportResult r = macros::ImportMacros(s_.store(), path, layout, rules);
    // The created macros and the counts of skipped and adjusted values are printed before r.ok is
    // checked, so a partly failed import still says what it made.
    for (std::int32_t id : r.created) {
      Macro m;
      s_.store().ReadMacro(id, m);
      out_ << "imported \"" << Shown(m) << "\"\n";
    }
    const auto count = [](int n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (r.skipped_events > 0)
      out_ << "left out " << count(r.skipped_events, "event", "events")
           << " the mouse cannot play\n";
    if (r.adjusted_values > 0)
      out_ << "brought " << count(r.adjusted_values, "value", "values")
           << " into the range the mouse takes\n";
    if (!r.ok) {
      Error(err_, r.error);
      return kExitNoDevice;
    }
    return kExitOk;
  }

  // The buttons that play it show the new name in every profile, as in the window.
  int Rename(const Macro& m, const std::string& name) {
    // An empty name is refused with the usage status before the store is touched.
    if (name.empty()) {
      Error(err_, "The new name must not be empty");
      return kExitUsage;
    }
    const std::string old = Shown(m);
    if (!macros::RenameMacroEverywhere(s_.store(), m.macro_id, name)) {
      Error(err_, "could not rename the macro in the settings database");
      return kExitNoDevice;
    }
    out_ << "renamed \"" << old << "\" to \"" << name << "\"\n";
    return kExitOk;
  }

  int Delete(const Macro& m) {
    // The name is taken before deleting so the message can still show it.
    const std::string name = Shown(m);
    if (!s_.store().DeleteMacro(m.macro_id)) {
      Error(err_, "could not delete the macro from the settings database");
      return kExitNoDevice;
    }
    out_ << "deleted \"" << name << "\"\n";
    // Buttons of the current profile that played it do their factory function again.
    std::vector<KeyAssignment> rows;
    // Only the current profile's assignments are checked. If any button there has the macro-play
    // kind with this macro's id, that profile's key functions are sent again; otherwise nothing is
    // written to the mouse.
    s_.store().ReadAssignments(ctx_.profile(), rows);
    bool used = false;
    for (const KeyAssignment& r : rows)
      used = used || (r.macro_type == static_cast<std::int32_t>(keys::FunctionKind::kMacroPlay) &&
                      r.macro_value == m.macro_id);
    if (used && !macros::SendKeyFunctions(ctx_, ctx_.profile())) {
      Error(err_, "the mouse did not accept the button functions without the macro");
      return kExitNoDevice;
    }
    return kExitOk;
  }

  // These references live only as long as the runner made in RunMacroCommand. macros_ holds the
  // copy read at the start of Run.
  Session& s_;
  DeviceContext& ctx_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<Macro> macros_;
};

}  // namespace

bool IsMacroCommand(const std::string& command) {
  return command == "macro";
}

std::string MacroCommandHelp() {
  std::string text;
  for (const Usage& u : kUsages)
    text += std::string("usage: quorvexctl [global options] ") + u.synopsis + '\n';
  text +=
      "\nList the stored macros (numbered from 1), show the events of one with their\n"
      "delays, write one to an XML file (.xml is added when the name lacks it), read the\n"
      "macros of a file (one macro or a file of all macros; new macros are made, none\n"
      "is changed), rename one, or delete one. A renamed macro's buttons show the new\n"
      "name in every profile. A button that played a deleted macro does its factory\n"
      "function again. Macros are recorded in the window; quorvexctl button set BUTTON\n"
      "macro NAME gives one to a button.\n"
      "\nA file's values are checked on import: values out of range are brought into it,\n"
      "events the mouse cannot play are left out, and the line printed says how many.\n"
      "Exit status 1 when no mouse is found, or a file cannot be read or written.\n";
  return text;
}

// The last kUsages row whose word equals args[0] is chosen. The count of arguments after it must
// equal the row's count exactly, so "rename 2" fails with the rename synopsis.
int CheckMacroUsage(const std::vector<std::string>& args, std::ostream& err) {
  const Usage* usage = nullptr;
  for (const Usage& u : kUsages)
    if (!args.empty() && args[0] == u.sub) usage = &u;
  if (usage == nullptr) {
    Error(err, "macro: unknown or missing sub-command (try quorvexctl macro --help)");
    return kExitUsage;
  }
  if (args.size() - 1 != usage->args) {
    Error(err, std::string("usage: quorvexctl ") + usage->synopsis);
    return kExitUsage;
  }
  return kExitOk;
}

int RunMacroCommand(Session& session, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err) {
  int status = kExitOk;
  // Without a prepared mouse, the status set by PrepareDevice is returned and no macro is read.
  if (!session.PrepareDevice(status)) return status;
  MacroRunner runner(session, out, err);
  return runner.Run(args);
}

}  // namespace qv::cli
