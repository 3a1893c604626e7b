/*
 * Handles the options command and its short forms, which OptionsArguments first rewrites into
 * options arguments: "autostart on" becomes {autostart, on}, "language set de" becomes {language,
 * de}, and "language show" becomes {language-show}. CheckOptionsUsage checks the option word and
 * its single value. RunOptionsCommand repeats that check, prepares the application context from
 * config.xml and the environment, then reads or stores the option. No mouse is opened; results go
 * to out, errors go to err, and the exit status is 0, 1 or 2.
 */
#include "cli/options_commands.h"

#include "options/app_options.h"
#include "platform/app_context.h"
#include "session/app_setup.h"

namespace qv::cli {
namespace {

// The three exit statuses of this command: done, a value could not be read or stored, or a usage
// error.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Error(std::ostream& err, const std::string& line) {
  err << "quorvexctl: " << line << '\n';
}

// Accepts exactly "on" or "off". Any other word returns false and leaves on unchanged.
bool OnOff(const std::string& word, bool& on) {
  if (word == "on")
    on = true;
  else if (word == "off")
    on = false;
  else
    return false;
  return true;
}

// Joins the offered languages as "id name" pairs separated by commas, or gives "none" when the
// context offers none.
std::string OfferedList() {
  std::string list;
  for (const options::LanguageChoice& l :
       options::OfferedLanguages(AppContext::Get().supported_languages())) {
    if (!list.empty()) list += ", ";
    list += std::to_string(l.id) + " " + l.name;
  }
  return list.empty() ? "none" : list;
}

// Looks the id up in the full known list, so an id outside it shows as "?".
std::string NameOf(std::int32_t id) {
  for (const options::LanguageChoice& l : options::KnownLanguages())
    if (l.id == id) return l.name;
  return "?";
}

// The window's executable, which sits beside quorvexctl.
std::string WindowExecutable() {
  // Replaces the last path component of this program with quorvex. With no slash in the path, the
  // result is empty.
  const std::string self = ExecutablePath();
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + "quorvex";
}

}  // namespace

bool IsOptionsCommand(const std::string& command) {
  return command == "options" || command == "autostart" || command == "language";
}

std::vector<std::string> OptionsArguments(const std::string& command,
                                          const std::vector<std::string>& args) {
  if (command == "autostart") {
    std::vector<std::string> out = {"autostart"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
  }
  if (command == "language") {
    // show must stand alone, so "language show x" falls to the usage marker.
    if (args.size() == 1 && args[0] == "show") return {"language-show"};
    if (!args.empty() && args[0] == "set") {
      std::vector<std::string> out = {"language"};
      out.insert(out.end(), args.begin() + 1, args.end());
      return out;
    }
    // Any other language form becomes a marker that CheckOptionsUsage rejects with its own
    // message.
    return {"language-usage"};
  }
  return args;
}

std::string OptionsCommandHelp() {
  return "usage: quorvexctl [global options] options show\n"
         "       quorvexctl options autostart on|off\n"
         "       quorvexctl options minimized on|off\n"
         "       quorvexctl options close tray|exit\n"
         "       quorvexctl options language ID|NAME\n\n"
         "The window's own options, as its settings page keeps them:\n"
         "  autostart   start the window with the desktop session (an entry in\n"
         "              $XDG_CONFIG_HOME/autostart that starts it with -autorun);\n"
         "              off removes that entry, and also turns minimized off\n"
         "  minimized   a start with the session stays hidden in the tray (needs autostart)\n"
         "  close       what closing the window does: hide it in the tray, or exit (without\n"
         "              a tray on the desktop, closing exits whatever is chosen)\n"
         "  language    the interface language, by id (1033) or name (English, Deutsch,\n"
         "              German, de); only the languages config.xml offers\n"
         "Short forms: quorvexctl autostart on|off, quorvexctl language show|set ID|NAME.\n"
         "A running window reads the language at its next start.\n"
         "Exit status 1 when a value cannot be stored or the autostart entry is not this\n"
         "program's, 2 for a usage error.\n";
}

int CheckOptionsUsage(const std::vector<std::string>& args, std::ostream& err) {
  if (args.empty()) {
    Error(err,
          "options: say what to do: show, autostart, minimized, close or language (see quorvexctl "
          "options --help)");
    return kUsage;
  }
  const std::string& what = args[0];
  if (what == "language-usage") {
    Error(err, "language: say show, or set ID|NAME (see quorvexctl language --help)");
    return kUsage;
  }
  // show and language-show take no value, so they expect one argument. Every other option expects
  // two: its word and a value.
  const std::size_t want = (what == "show" || what == "language-show") ? 1 : 2;
  if (what != "show" && what != "language-show" && what != "autostart" && what != "minimized" &&
      what != "close" && what != "language") {
    Error(err,
          "options: unknown option '" + what + "' (show, autostart, minimized, close or language)");
    return kUsage;
  }
  if (args.size() != want) {
    Error(err, "options " + what + (want == 1 ? ": takes no value" : ": takes one value") +
                   " (see quorvexctl options --help)");
    return kUsage;
  }
  bool on = false;
  // Only autostart and minimized take on or off; close is checked against tray or exit next, and
  // language values are checked only when run.
  if ((what == "autostart" || what == "minimized") && !OnOff(args[1], on)) {
    Error(err, "options " + what + ": '" + args[1] + "' is not on or off");
    return kUsage;
  }
  if (what == "close" && args[1] != "tray" && args[1] != "exit") {
    Error(err, "options close: '" + args[1] + "' is not tray or exit");
    return kUsage;
  }
  return kOk;
}

int RunOptionsCommand(const std::vector<std::string>& args, const Environment& environment,
                      const std::string& program_folder, std::ostream& out, std::ostream& err) {
  // The check runs again here, so every later read of args[1] has a value behind it.
  if (const int usage = CheckOptionsUsage(args, err)) return usage;
  StartupOptions startup;
  startup.environment = environment;
  startup.program_folder = program_folder;
  AppContext& context = AppContext::Get();
  if (!PrepareContext(startup, context)) {
    Error(err, "cannot read " + CataloguePath(program_folder));
    return kFailed;
  }
  // The entry path depends on the environment and the application name, so it is computed only
  // after the context is prepared.
  const std::string path = options::AutostartPath(environment, context.application_name());
  const std::string& what = args[0];

  if (what == "language-show") {
    const std::int32_t current = context.current_language();
    out << "language: " << current << ' ' << NameOf(current) << '\n';
    out << "languages offered: " << OfferedList() << '\n';
    return kOk;
  }
  if (what == "show") {
    const options::AutostartState state = options::InspectAutostart(path);
    out << "autostart: "
        << (state == options::AutostartState::kOff    ? "off"
            : state == options::AutostartState::kOurs ? "on"
                                                      : "on (an entry of another program)")
        << " (" << path << ")\n";
    out << "minimized: " << (options::StoredStartMinimized(context) ? "on" : "off") << '\n';
    out << "close: "
        << (options::StoredCloseMode(context) == options::CloseMode::kHideToTray ? "tray" : "exit")
        << '\n';
    const std::int32_t current = context.current_language();
    out << "language: " << current << ' ' << NameOf(current) << '\n';
    out << "languages offered: " << OfferedList() << '\n';
    return kOk;
  }
  const std::string& value = args[1];
  if (what == "autostart") {
    std::string problem;
    bool on = false;
    // The result is ignored because the usage check has already refused anything but on or off.
    OnOff(value, on);
    if (on) {
      if (!options::EnableAutostart(path, WindowExecutable(), context.application_name(),
                                    &problem)) {
        Error(err, "autostart: " + problem);
        return kFailed;
      }
    } else {
      if (!options::DisableAutostart(path, &problem)) {
        Error(err, "autostart: " + problem);
        return kFailed;
      }
      // Turning autostart off also stores minimized as off, as the help says.
      if (!options::StoreStartMinimized(context, false)) {
        Error(err, "cannot store the option in " + context.settings_folder());
        return kFailed;
      }
    }
    out << "autostart: " << value << " (" << path << ")\n";
    return kOk;
  }
  if (what == "minimized") {
    bool on = false;
    OnOff(value, on);
    // Minimized on is refused while there is no autostart entry, and an entry of another program
    // counts as present. Turning it off is always stored.
    if (on && options::InspectAutostart(path) == options::AutostartState::kOff) {
      Error(err, "minimized: only a start with the session is minimised; turn autostart on first");
      return kFailed;
    }
    if (!options::StoreStartMinimized(context, on)) {
      Error(err, "cannot store the option in " + context.settings_folder());
      return kFailed;
    }
    out << "minimized: " << value << '\n';
    return kOk;
  }
  if (what == "close") {
    if (!options::StoreCloseMode(context, value == "tray" ? options::CloseMode::kHideToTray
                                                          : options::CloseMode::kExit)) {
      Error(err, "cannot store the option in " + context.settings_folder());
      return kFailed;
    }
    out << "close: " << value << '\n';
    return kOk;
  }
  // language
  const std::int32_t id = options::ParseLanguage(value);
  // An id of 0 from ParseLanguage, or one the context does not offer, is a usage error (2) rather
  // than a failure.
  if (id == 0 || !context.IsSupportedLanguage(id)) {
    Error(err, "language: '" + value + "' is not offered; offered: " + OfferedList());
    return kUsage;
  }
  bool stored = false;
  // Whether the choice reached the settings is known only through stored.
  options::SelectLanguage(context, id, &stored);
  if (!stored) {
    Error(err, "cannot store the language in " + context.settings_folder());
    return kFailed;
  }
  out << "language: " << id << ' ' << NameOf(id) << '\n';
  return kOk;
}

}  // namespace qv::cli
