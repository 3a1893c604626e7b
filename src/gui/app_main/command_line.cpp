/*
 * Walks the arguments once, left to right, sorting each into help, version, start-up's own
 * switches, Qt's options, the simulation switches or an error. Start-up and Qt switches are only
 * skipped here, since out.arguments keeps every argument for start-up. ValueOf and the Qt check
 * advance the shared index past a separate value, so that value is not read as an unknown
 * argument. The first bad argument ends parsing; the --sim-state/--simulate pairing is checked
 * after the loop, so their order does not matter.
 */
#include "gui/app_main/command_line.h"

#include <string_view>

namespace qv::gui {
namespace {

// "--name VALUE" or "--name=VALUE". 0: not this switch; 1: taken; -1: the value is missing.
int ValueOf(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
            std::string& value) {
  const std::string_view arg = args[i];
  if (arg == name) {
    // An empty next argument counts as missing. On failure the index is left where it was.
    if (i + 1 >= args.size() || args[i + 1].empty()) return -1;
    value = args[++i];
    return 1;
  }
  // The '=' test after the prefix keeps a longer switch such as "--sim-statex" from matching
  // "--sim-state". "--sim-state=" gives an empty value and so -1.
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return value.empty() ? -1 : 1;
  }
  return 0;
}

// Qt's own options: those that take the next argument, and those that stand alone. Both are
// also accepted with two dashes, as Qt does.
constexpr std::string_view kQtWithValue[] = {"-platform",
                                             "-platformpluginpath",
                                             "-platformtheme",
                                             "-plugin",
                                             "-qwindowgeometry",
                                             "-qwindowicon",
                                             "-qwindowtitle",
                                             "-display",
                                             "-geometry",
                                             "-style",
                                             "-stylesheet",
                                             "-session",
                                             "-name",
                                             "-title",
                                             "-qmljsdebugger"};
constexpr std::string_view kQtAlone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

std::string_view SingleDash(std::string_view arg) {
  // Only one dash is dropped, and only from more than two characters: "--style" becomes "-style",
  // "-style" is unchanged, and a bare "--" stays as it is.
  if (arg.size() > 2 && arg.substr(0, 2) == "--") arg.remove_prefix(1);
  return arg;
}

// 0: not Qt's; 1: Qt's alone; 2: Qt's with its value in the next argument; 3: Qt's "-x=value".
int QtOption(std::string_view arg) {
  arg = SingleDash(arg);
  for (std::string_view o : kQtAlone)
    if (arg == o) return 1;
  for (std::string_view o : kQtWithValue) {
    if (arg == o) return 2;
    // For "-platformtheme=x", the entry "-platform" fails because the character after it is 't',
    // not '='. The later entry "-platformtheme" is followed by '=' and gives 3. Exact names give
    // 2.
    if (arg.size() > o.size() && arg.substr(0, o.size()) == o && arg[o.size()] == '=') return 3;
  }
  return 0;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& out,
                      std::string& error) {
  // Resetting first means a reused CommandLine keeps nothing from an earlier parse.
  out = CommandLine{};
  out.arguments = arguments;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      continue;
    }
    if (arg == "--version") {
      out.version = true;
      continue;
    }
    // Start-up's own: "-hide" anywhere in an argument, "--quit", the autostart entry's "-autorun".
    if (arg.find("-hide") != std::string::npos || arg == "--quit" || arg == "-autorun") continue;
    // Only form 2 needs the next argument, and only its presence is checked. Unlike ValueOf, an
    // empty or dash-led value is taken as it is: in "-style -hide", "-hide" becomes the style.
    if (const int qt = QtOption(arg); qt != 0) {
      if (qt == 2) {
        if (i + 1 >= arguments.size()) {
          error = arg + " needs a value";
          return false;
        }
        ++i;
      }
      continue;
    }
    if (arg == "--simulate") {
      out.simulate = true;
      continue;
    }
    if (arg.rfind("--simulate=", 0) == 0) {
      out.simulate = true;
      // 11 is the length of "--simulate=", so spec is everything after the '='.
      const std::string spec = arg.substr(11);
      if (spec.empty()) {
        error = "--simulate= needs a device list, e.g. --simulate=120:wired,121:receiver";
        return false;
      }
      auto devices = sim::ParseSimSpec(spec, error);
      if (!devices) return false;
      // A later --simulate=SPEC replaces an earlier list. Plain --simulate leaves any list already
      // set.
      out.sim_devices = std::move(*devices);
      continue;
    }
    std::string value;
    if (int r = ValueOf(arguments, i, "--sim-state", value); r != 0) {
      if (r < 0) {
        error = "--sim-state needs a file name";
        return false;
      }
      out.sim_state = value;
      continue;
    }
    if (int r = ValueOf(arguments, i, "--screenshot-dir", value); r != 0) {
      if (r < 0) {
        error = "--screenshot-dir needs a folder";
        return false;
      }
      out.screenshot_dir = value;
      continue;
    }
    // Anything left matched nothing above. A dash followed by more text is reported as an option;
    // anything else, including a lone "-", is reported as an argument.
    error =
        arg.size() > 1 && arg[0] == '-' ? "unknown option " + arg : "unexpected argument " + arg;
    return false;
  }
  // Only --sim-state is tied to --simulate here; --screenshot-dir is accepted on its own.
  if (!out.sim_state.empty() && !out.simulate) {
    error = "--sim-state needs --simulate";
    return false;
  }
  return true;
}

std::string UsageText() {
  return "Usage: quorvex [options]\n"
         "Configures a Quorvex mouse over its cable or its 2.4 GHz receiver.\n"
         "\n"
         "  -hide                  start hidden; the tray icon brings the window\n"
         "  --quit                 end the running instance\n"
         "  --simulate[=SPEC]      run on the virtual mouse instead of the real one, with a\n"
         "                         window to plug, switch and press it; SPEC lists the devices\n"
         "                         plugged at start: TYPE:wired, TYPE:receiver or\n"
         "                         TYPE:receiver-off, comma-separated (e.g. "
         "120:wired,121:receiver)\n"
         "  --sim-state FILE       keep the virtual mouse's memory in FILE between runs\n"
         "                         (and the simulated user's data and settings in FILE.d;\n"
         "                         without it they are temporary, never the real ones)\n"
         "  --version              show the version\n"
         "  -h, --help             show this text\n"
         "\n"
         "A second start brings the running window to the front.\n";
}

}  // namespace qv::gui
