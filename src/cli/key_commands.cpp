/*
 * Implements the keys command, which lists, sets and resets the functions of the mouse's buttons
 * in the current profile. CheckKeyUsage checks the argument shape against kUsages and parses a
 * combo without a Session. RunKeyCommand prepares the device and hands the arguments to KeyRunner.
 * KeyRunner builds a keys::Assignment, stores it with keys::StoreFunction, reads the stored row
 * back to print it, and then pushes every button function to the mouse. Buttons are numbered from
 * 1 in the order of the device's button definitions, and every command uses that same order.
 */
#include "cli/key_commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "cli/commands.h"
#include "cli/session.h"
#include "i18n/language_text.h"
#include "keys/key_codes.h"
#include "keys/key_functions.h"
#include "platform/app_context.h"
#include "macros/button_jobs.h"
#include "macros/macro_model.h"
#include "store/config_store.h"

namespace qv::cli {
namespace {

void Error(std::ostream& err, const std::string& line) {
  err << "quorvexctl: " << line << '\n';
}

// One accepted shape of the keys command. function is set only on the set rows, where an empty
// string matches any FUNCTION word that no earlier row claims.
struct Usage {
  const char* sub;
  const char* function;  // for "set": the function word; null for the others
  std::size_t min_args;  // after the sub-command
  std::size_t max_args;
  const char* synopsis;
};

// CheckKeyUsage takes the first row that matches, so the combo, fire and macro rows must come
// before the catch-all set row. KeyCommandHelp prints the synopses in this order.
constexpr Usage kUsages[] = {
    {"show", nullptr, 0, 0, "keys show"},
    {"reset", nullptr, 1, 1, "keys reset BUTTON|all"},
    {"set", "combo", 3, 3, "keys set BUTTON combo KEYS"},
    {"set", "fire", 4, 4, "keys set BUTTON fire INTERVAL COUNT"},
    {"set", "macro", 3, 3, "keys set BUTTON macro NAME|N"},
    {"set", "", 2, 2, "keys set BUTTON FUNCTION"},
};

// Converts only when from_chars uses every character. For example, "12x" stops at 'x' and gives
// nothing, and "+3" gives nothing because from_chars rejects a leading plus. "-3" gives -3, and a
// value too large for an int fails with an error code.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Drops blanks, underscores and dashes and lowercases the rest, so "Page_Up" and "page up" both
// become "pageup". A word made only of dashes becomes empty.
std::string Lower(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '_' || c == '-') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The key code whose US name is `word` (case, blanks and dashes ignored), with a few other
// words people type.
int KeyCodeByName(std::string_view word) {
  const std::string w = Lower(word);
  static constexpr std::pair<std::string_view, int> kAliases[] = {
      {"escape", 27},  {"return", 13},   {"del", 46},        {"ins", 45},   {"pgup", 33},
      {"pgdn", 34},    {"pagedn", 34},   {"printscreen", 44}, {"prtsc", 44}, {"menu", 93},
      {"minus", 189},  {"equal", 187},   {"comma", 188},     {"period", 190}, {"slash", 191},
      {"backslash", 220}, {"semicolon", 186}, {"quote", 222}, {"grave", 192},
      {"numenter", keys::kKeypadEnter}, {"capslock", 20},
  };
  // The aliases are checked first. The scan then tries codes 1 to 700, skips modifiers and codes
  // with no usage, and returns the first code whose lowered US name matches. It returns 0 when
  // nothing matches.
  for (const auto& [alias, code] : kAliases)
    if (w == alias) return code;
  for (int code = 1; code <= 700; ++code) {
    if (keys::IsModifierKey(code) || keys::KeyToUsage(code) == 0) continue;
    const std::string name = keys::UsKeyName(code);
    if (!name.empty() && Lower(name) == w) return code;
  }
  return 0;
}

// Gives a text looked up by number when layout_desc is a whole number, and otherwise the raw text.
// If either result is empty, it falls back to "key " and the key code.
std::string ButtonName(const ButtonDefinition& b) {
  // layout_desc holds the name attribute: a language text number.
  const std::optional<int> id = WholeNumber(b.layout_desc);
  std::string name = id ? LookupText(*id) : b.layout_desc;
  return name.empty() ? "key " + std::to_string(b.key_code) : name;
}

// Uses the same lookup as ButtonName but has no fallback, so the result can be empty.
std::string DefaultDescription(const ButtonDefinition& b) {
  const std::optional<int> id = WholeNumber(b.macro_desc);
  return id ? LookupText(*id) : b.macro_desc;
}

// Carries out one keys sub-command for the device that Session has prepared. It holds its own list
// of button definitions, and all numbering and lookups use that list.
class KeyRunner {
 public:
  // ctx_ is declared before profile_, so ctx_ is already bound when profile_ reads the profile
  // from it. Reordering the members would break this.
  KeyRunner(Session& s, std::ostream& out, std::ostream& err)
      : s_(s), ctx_(s.context()), profile_(ctx_.profile()), out_(out), err_(err),
        buttons_(ctx_.state.button_definitions()) {}

  // args must already have passed CheckKeyUsage: show needs only args[0], and every other branch
  // indexes args[1] without checking. A model with no assignable buttons ends with exit status 1
  // before any argument is looked at.
  int Run(const std::vector<std::string>& args) {
    if (buttons_.empty()) {
      Error(err_, s_.ModelName(ctx_.state.current_device_type()) +
                      " has no buttons that can be given functions");
      return kExitNoDevice;
    }
    const std::string& sub = args[0];
    if (sub == "show") return Show();
    if (sub == "reset") return Reset(args[1]);
    const ButtonDefinition* button = FindButton(args[1]);
    if (button == nullptr) return kExitUsage;
    return Set(*button, args);
  }

 private:
  // Accepts 1 to the number of buttons. The pointer it returns points into buttons_, and Number
  // relies on that.
  const ButtonDefinition* FindButton(const std::string& text) {
    const std::optional<int> n = WholeNumber(text);
    if (!n || *n < 1 || *n > static_cast<int>(buttons_.size())) {
      Error(err_, "The button must be 1 to " + std::to_string(buttons_.size()) + ", not \"" +
                      text + "\" (quorvexctl keys show lists them)");
      return nullptr;
    }
    return &buttons_[static_cast<std::size_t>(*n - 1)];
  }

  // Finds the button by address, so it works only for references into buttons_. Any other
  // reference gives 0.
  int Number(const ButtonDefinition& b) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
      if (&buttons_[i] == &b) return static_cast<int>(i) + 1;
    return 0;
  }

  std::string Label(const ButtonDefinition& b) const {
    return "button " + std::to_string(Number(b)) + " (" + ButtonName(b) + ")";
  }

  int Refuse(const std::string& line) {
    Error(err_, line);
    return kExitUsage;
  }

  // Fills an Assignment for the chosen function word, stores it, prints the row as stored, and
  // then sends every button function.
  int Set(const ButtonDefinition& button, const std::vector<std::string>& args) {
    const std::string& word = args[2];
    keys::Assignment a;
    a.key_code = button.key_code;
    if (word == "combo") {
      TypedCombination typed;
      std::string error;
      if (!ParseCombination(args[3], typed, error)) return Refuse(error);
      // If the combination has only modifiers, typed.key_code is 0 and the text is built without a
      // key name.
      const std::string key_name = typed.key_code != 0 ? keys::UsKeyName(typed.key_code) : "";
      const keys::Combination c =
          keys::KeyCombinationText(key_name, typed.shift, typed.ctrl, typed.win, typed.alt);
      a.kind = keys::FunctionKind::kKeyCombination;
      a.value = keys::KeyToUsage(typed.key_code);
      a.value2 = c.modifiers;
      a.description = c.text;
    } else if (word == "fire") {
      const std::optional<int> interval = WholeNumber(args[3]);
      const std::optional<int> count = WholeNumber(args[4]);
      // The range comes from the keys constants, while the messages state 5 to 255 and 0 to 255.
      if (!interval || *interval < keys::kMinFireInterval || *interval > keys::kMaxFireInterval)
        return Refuse("The fire interval must be 5 to 255, not \"" + args[3] + "\"");
      if (!count || *count < 0 || *count > keys::kMaxFireCount)
        return Refuse("The fire count must be 0 to 255, not \"" + args[4] + "\"");
      a.kind = keys::FunctionKind::kFireKey;
      a.value = *interval;
      a.value2 = *count;
      a.description = LookupText(keys::kFireKeyStoredText);
    } else if (word == "macro") {
      std::vector<Macro> list;
      s_.store().ReadAllMacros(list);
      const Macro* chosen = nullptr;
      // A number in range wins over a name, so a macro named "2" loses to macro number 2. The name
      // loop only runs a match while nothing is chosen yet. chosen points into the local list,
      // which lives until the end of Set.
      const std::optional<int> n = WholeNumber(args[3]);
      if (n && *n >= 1 && *n <= static_cast<int>(list.size()))
        chosen = &list[static_cast<std::size_t>(*n - 1)];
      for (const Macro& m : list)
        if (chosen == nullptr && m.name == args[3]) chosen = &m;
      if (chosen == nullptr)
        return Refuse(list.empty() ? "There are no macros yet"
                                   : "The macro must be 1 to " + std::to_string(list.size()) +
                                         " or the name of one, not \"" + args[3] + "\"");
      a.kind = keys::FunctionKind::kMacroPlay;
      a.value = chosen->macro_id;
      a.description = macros::ListedMacroName(chosen->name, LookupText(macros::kCustomNameText),
                                              LookupText(macros::kCopyWordText));
    } else if (word == "disabled") {
      a.kind = keys::FunctionKind::kDisabled;
      a.value = 1;
      a.description = LookupText(keys::kDisabledText);
    } else {
      // Any other word is looked up as a menu keyword, and entries that are not offered are
      // refused as unknown.
      keys::FunctionKind kind{};
      const keys::MenuEntry* entry = keys::FindEntryByKeyword(word, &kind);
      if (entry == nullptr || !entry->offered)
        return Refuse("Unknown function \"" + word + "\" (quorvexctl keys --help lists them)");
      a.kind = kind;
      a.value = entry->value;
      a.description = keys::EntryText(*entry);
    }
    // Nothing is sent to the mouse unless the store succeeds. A locked primary button or an
    // out-of-range function gives exit status 2, and a database failure gives exit status 1.
    switch (keys::StoreFunction(s_.store(), profile_, a)) {
      case keys::StoreResult::kStored:
        break;
      case keys::StoreResult::kPrimaryLocked:
        return Refuse(Label(button) + " is the primary button and always keeps its function");
      case keys::StoreResult::kOutOfRange:
        return Refuse("The mouse cannot take that function on " + Label(button));
      case keys::StoreResult::kFailed:
        Error(err_, "could not store the button's function in the settings database");
        return kExitNoDevice;
    }
    // A macro function also marks the macro as pending for this button's key code.
    if (a.kind == keys::FunctionKind::kMacroPlay) ctx_.state.SetPendingMacro(true, a.key_code);
    // Reading the row back makes the printed description show what the store actually kept, not
    // what was asked for.
    KeyAssignment row;
    s_.store().ReadAssignment(profile_, a.key_code, row);
    out_ << Label(button) << ": " << Describe(row) << '\n';
    return Send();
  }

  // Takes "all" or a button number. Each path resets the database first and sends only after the
  // reset succeeds.
  int Reset(const std::string& which) {
    if (which == "all") {
      if (!keys::ResetAllButtons(s_.store(), profile_)) {
        Error(err_, "could not reset the buttons in the settings database");
        return kExitNoDevice;
      }
      out_ << "every button does its factory function\n";
      return Send();
    }
    const ButtonDefinition* button = FindButton(which);
    if (button == nullptr) return kExitUsage;
    if (!keys::ResetButton(s_.store(), profile_, button->key_code)) {
      Error(err_, "could not reset the button in the settings database");
      return kExitNoDevice;
    }
    out_ << Label(*button) << ": " << DefaultDescription(*button) << '\n';
    return Send();
  }

  // The database change stays in place when sending fails. The message says it will be sent again
  // with the next change.
  int Send() {
    if (macros::SendKeyFunctions(ctx_, profile_)) return kExitOk;
    Error(err_,
          "the mouse did not accept the button functions (they are stored and will be sent "
          "again with the next change)");
    return kExitNoDevice;
  }

  // Macro names are described in the current application language, with the custom-name text as
  // the fallback wording.
  std::string Describe(const KeyAssignment& row) const {
    const std::int32_t language = s_.context().app.current_language();
    const std::string custom = LookupText(macros::kCustomNameText);
    return keys::DescribeAssignment(row, [language, &custom](const std::string& name) {
      return macros::DescribedMacroName(name, language, custom);
    });
  }

  // Shows the stored assignment for each button and the default description where none is stored.
  // It only reads and sends nothing to the mouse.
  int Show() {
    std::vector<KeyAssignment> rows;
    s_.store().ReadAssignments(profile_, rows);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      const ButtonDefinition& b = buttons_[i];
      std::string description = DefaultDescription(b);
      for (const KeyAssignment& r : rows)
        if (r.key_code == b.key_code) description = Describe(r);
      std::string name = ButtonName(b);
      // Names shorter than 16 characters are padded so the descriptions line up. Longer names are
      // left as they are.
      if (name.size() < 16) name.resize(16, ' ');
      out_ << std::to_string(i + 1) << "  " << name << "  " << description
           << (b.key_code == keys::kPrimaryButton ? "  (locked)" : "") << '\n';
    }
    return kExitOk;
  }

  Session& s_;
  DeviceContext& ctx_;
  std::int32_t profile_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<ButtonDefinition> buttons_;
};

}  // namespace

// Splits text at '+' into modifier words and at most one key. For example, "Ctrl + Shift + a" sets
// ctrl and shift and gives the code for "a". "ctrl+" fails because its last part is empty, and
// "a+b" fails because it has two keys. Any earlier result in c is cleared first.
bool ParseCombination(const std::string& text, TypedCombination& c, std::string& error) {
  c = {};
  std::size_t start = 0;
  bool any = false;
  while (start <= text.size()) {
    // The search starts one character after start, so a '+' directly after a separator is read as
    // the first character of the next word. For example, "ctrl++" gives the parts "ctrl" and "+".
    const std::size_t plus = text.find('+', start == text.size() ? start : start + 1);
    std::string word = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    // When no '+' is left, start moves past the end, and that ends the loop after this last part.
    start = plus == std::string::npos ? text.size() + 1 : plus + 1;
    const std::string w = Lower(word);
    // An empty text reaches this point on the first pass, so it is refused as having an empty
    // part.
    if (w.empty()) {
      error = "The key combination \"" + text + "\" has an empty part";
      return false;
    }
    any = true;
    if (w == "ctrl" || w == "control") {
      c.ctrl = true;
    } else if (w == "shift") {
      c.shift = true;
    } else if (w == "alt") {
      c.alt = true;
    } else if (w == "win" || w == "windows" || w == "super" || w == "meta") {
      c.win = true;
    } else {
      // The raw word is passed on because KeyCodeByName lowers it itself.
      const int code = KeyCodeByName(word);
      if (code == 0) {
        error = "Unknown key \"" + word + "\" in the key combination \"" + text + "\"";
        return false;
      }
      if (c.key_code != 0) {
        error = "The key combination \"" + text + "\" has more than one key besides the modifiers";
        return false;
      }
      c.key_code = code;
    }
  }
  if (!any) {
    error = "The key combination is empty";
    return false;
  }
  return true;
}

bool IsKeyCommand(const std::string& command) {
  return command == "keys";
}

// Lists every usage and then the offered keywords of five function kinds, wrapped near 78 columns.
// Each line starts with a blank, and each keyword adds another, so the list is indented by two.
std::string KeyCommandHelp() {
  std::string text;
  for (const Usage& u : kUsages)
    text += std::string("usage: quorvexctl [global options] ") + u.synopsis + '\n';
  text +=
      "\nShow what each button of the mouse does in the current profile, give a button\n"
      "(numbered from 1 as keys show lists them) a function, or reset one button or all\n"
      "of them to their factory functions. Button 1 is the primary button: it always\n"
      "keeps its function.\n"
      "\nFUNCTION is one of:\n";
  std::string line = " ";
  for (keys::FunctionKind kind :
       {keys::FunctionKind::kMouseFunction, keys::FunctionKind::kMediaKey,
        keys::FunctionKind::kSystemShortcut, keys::FunctionKind::kDpiFunction,
        keys::FunctionKind::kModeFunction}) {
    for (const keys::MenuEntry& e : keys::EntriesOf(kind)) {
      if (!e.offered) continue;
      if (line.size() + e.keyword.size() + 1 > 78) {
        text += line + '\n';
        line = " ";
      }
      line += ' ';
      line += e.keyword;
    }
  }
  text += line + "\n  disabled\n";
  text +=
      "or combo KEYS (modifiers ctrl, shift, alt, win and one key joined by +, for\n"
      "example ctrl+shift+a, alt+f4, win+d; keys are named as on a US keyboard), fire\n"
      "INTERVAL COUNT (5 to 255, 0 to 255), or macro NAME|N (a stored macro by its name\n"
      "or its number from 1).\n"
      "\nThe mouse's own settings are read back first. A value out of range is refused\n"
      "with the valid range (exit status 2). Exit status 1 when no mouse is found or it\n"
      "does not answer.\n";
  return text;
}

// Chooses the first matching kUsages row, checks the number of arguments after the sub-command,
// and parses a combo here so its errors give exit status 2. For example, "set 3 combo" matches the
// combo row but gives 2 < 3 arguments, so the combo synopsis is printed. "set 3 forward" falls to
// the catch-all row with 2 arguments.
int CheckKeyUsage(const std::vector<std::string>& args, std::ostream& err) {
  const Usage* usage = nullptr;
  for (const Usage& u : kUsages) {
    if (args.empty() || args[0] != u.sub) continue;
    if (u.function == nullptr) {
      usage = &u;
      break;
    }
    // A missing function word becomes empty, so only the catch-all set row can match it.
    const std::string function = args.size() > 2 ? args[2] : "";
    if (std::string_view(u.function).empty() || function == u.function) {
      usage = &u;
      break;
    }
  }
  if (usage == nullptr) {
    Error(err, "keys: unknown or missing sub-command (try quorvexctl keys --help)");
    return kExitUsage;
  }
  // A row is found only when args is not empty, so subtracting 1 cannot wrap.
  const std::size_t given = args.size() - 1;
  if (given < usage->min_args || given > usage->max_args) {
    Error(err, std::string("usage: quorvexctl ") + usage->synopsis);
    return kExitUsage;
  }
  if (usage->function != nullptr && std::string_view(usage->function) == "combo") {
    TypedCombination c;
    std::string error;
    if (!ParseCombination(args[3], c, error)) {
      Error(err, error);
      return kExitUsage;
    }
  }
  return kExitOk;
}

// The device is prepared before KeyRunner is built, because its constructor reads the device
// context, profile and buttons. If preparation fails, status already holds the exit status.
int RunKeyCommand(Session& session, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
  int status = kExitOk;
  if (!session.PrepareDevice(status)) return status;
  KeyRunner runner(session, out, err);
  return runner.Run(args);
}

}  // namespace qv::cli
