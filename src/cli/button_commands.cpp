/*
 * Runs the "button" command of the command-line tool: it lists what each mouse button does in the
 * current profile, gives one button a function, or resets one or all buttons to their factory
 * functions. CheckButtonUsage checks only the words, against the function table and
 * ParseCombination, without needing a device. RunButtonCommand prepares the device through the
 * session and hands the words to a ButtonRunner. The runner builds a keys::Assignment, stores it
 * with keys::StoreFunction, prints the button's stored description and then sends the profile's
 * key functions to the mouse. Refused input exits with kExitUsage; store and device failures exit
 * with kExitNoDevice.
 */
#include "cli/button_commands.h"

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

// Every message is prefixed with the program's name and ends its line.
void Error(std::ostream& err, const std::string& line) {
  err << "quorvexctl: " << line << '\n';
}

// The function words of "button set" and how many words follow each.
struct FunctionWord {
  const char* word;
  // Counts of words after the function word; fire takes 0, 2 or 3 words, and CheckButtonUsage
  // refuses a lone 1 separately.
  std::size_t min_args;
  std::size_t max_args;
  const char* synopsis;
};

// Only the usage check reads this table; Set picks its branch by comparing the word itself, so a
// word added here needs its own branch in Set too.
constexpr FunctionWord kFunctionWords[] = {
    {"left", 0, 0, "left"},
    {"right", 0, 0, "right"},
    {"middle", 0, 0, "middle"},
    {"back", 0, 0, "back"},
    {"forward", 0, 0, "forward"},
    {"dpi-cycle", 0, 0, "dpi-cycle"},
    {"dpi-up", 0, 0, "dpi-up"},
    {"dpi-down", 0, 0, "dpi-down"},
    {"disable", 0, 0, "disable"},
    {"fire", 0, 3, "fire [[left] INTERVAL COUNT]"},
    {"key", 1, 1, "key KEYS"},
    {"media", 1, 1, "media NAME"},
    {"system", 1, 1, "system NAME"},
    {"mode", 1, 1, "mode 1|2"},
    {"macro", 1, 1, "macro NAME|N"},
};

const FunctionWord* FindFunctionWord(const std::string& word) {
  for (const FunctionWord& f : kFunctionWords)
    if (word == f.word) return &f;
  return nullptr;
}

// Besides lowering the case, this drops blanks, underscores and dashes, so "Page Up", "page_up"
// and "PAGE-UP" all become "pageup".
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
  // Aliases are tried before the scan, so they win over any US name that lowers to the same word.
  for (const auto& [alias, code] : kAliases)
    if (w == alias) return code;
  // Codes 1 to 700 are scanned, skipping modifiers and codes without a usage, and the first
  // matching US name wins; 0 is the not-found result.
  for (int code = 1; code <= 700; ++code) {
    if (keys::IsModifierKey(code) || keys::KeyToUsage(code) == 0) continue;
    const std::string name = keys::UsKeyName(code);
    if (!name.empty() && Lower(name) == w) return code;
  }
  return 0;
}

std::string ButtonName(const ButtonDefinition& b) {
  // layout_desc holds the name attribute: a language text number.
  const std::optional<int> id = WholeNumber(b.layout_desc);
  // A whole-number layout_desc is looked up as language text, any other is shown as written; an
  // empty result falls back to "key <code>", such as "key 3".
  std::string name = id ? LookupText(*id) : b.layout_desc;
  return name.empty() ? "key " + std::to_string(b.key_code) : name;
}

std::string FactoryDescription(const ButtonDefinition& b) {
  // The same conversion on macro_desc but without a fallback, so the result can be empty.
  const std::optional<int> id = WholeNumber(b.macro_desc);
  return id ? LookupText(*id) : b.macro_desc;
}

std::string Keywords(keys::FunctionKind kind) {
  std::string out;
  // Only offered entries are joined with ", "; the error messages and the help text both use this,
  // so they list the same words.
  for (const keys::MenuEntry& e : keys::EntriesOf(kind)) {
    if (!e.offered) continue;
    if (!out.empty()) out += ", ";
    out += e.keyword;
  }
  return out;
}

class ButtonRunner {
 public:
  // profile_ is read once here, and every store, reset and send of this run uses it.
  ButtonRunner(Session& s, std::ostream& out, std::ostream& err)
      : s_(s), ctx_(s.context()), profile_(ctx_.profile()), out_(out), err_(err),
        buttons_(ctx_.state.button_definitions()) {}

  // Expects arguments as CheckButtonUsage accepts them: args[1] and args[2] are indexed unchecked.
  // Macros are read before dispatch so List, Describe and the macro choice all see the same list.
  int Run(const std::vector<std::string>& args) {
    if (buttons_.empty()) {
      Error(err_, s_.ModelName(ctx_.state.current_device_type()) +
                      " has no buttons that can be given functions");
      // A model without buttons exits with the no-device status, not the usage status.
      return kExitNoDevice;
    }
    s_.store().ReadAllMacros(macros_);
    const std::string& sub = args[0];
    if (sub == "list") return List();
    if (sub == "reset") return Reset(args[1]);
    const ButtonDefinition* button = FindButton(args[1]);
    if (button == nullptr) return kExitUsage;
    return Set(*button, args);
  }

 private:
  // By its number in the list (from 1) or its name on the model's picture, ignoring case; a
  // name may leave out its last word ("back" for "Back button").
  const ButtonDefinition* FindButton(const std::string& text) {
    // A number in 1..size picks by position before any name is tried: with 5 buttons, "2" picks
    // the second even if a button is named "2".
    const std::optional<int> n = WholeNumber(text);
    if (n && *n >= 1 && *n <= static_cast<int>(buttons_.size()))
      return &buttons_[static_cast<std::size_t>(*n - 1)];
    const std::string wanted = Lower(text);
    for (const ButtonDefinition& b : buttons_) {
      const std::string name = ButtonName(b);
      // For "Back button", rfind finds the blank at 4 and the prefix lowers to "back"; a one-word
      // name matches only whole, and since Lower drops blanks "backbutton" matches too.
      const std::size_t blank = name.rfind(' ');
      if (Lower(name) == wanted ||
          (blank != std::string::npos && Lower(name.substr(0, blank)) == wanted))
        return &b;
    }
    // On failure every button name is listed in the error and null is returned; each caller maps
    // null to the usage status.
    std::string names;
    for (const ButtonDefinition& b : buttons_)
      names += (names.empty() ? "" : ", ") + ButtonName(b);
    Error(err_, "The button must be 1 to " + std::to_string(buttons_.size()) + " or one of " +
                    names + ", not \"" + text + "\"");
    return nullptr;
  }

  int Number(const ButtonDefinition& b) const {
    // The position is found by address, so b must be an element of buttons_, as FindButton
    // returns; anything else gives 0.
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

  // A function of a menu kind by its keyword.
  bool FromMenu(keys::FunctionKind kind, const std::string& word, keys::Assignment& a,
                const char* what) {
    const keys::MenuEntry* entry = keys::FindEntryByKeyword(kind, word);
    // A keyword that exists but is not offered is refused the same way as an unknown one.
    if (entry == nullptr || !entry->offered) {
      Error(err_, std::string("The ") + what + " must be one of " + Keywords(kind) + ", not \"" +
                      word + "\"");
      return false;
    }
    a.kind = kind;
    a.value = entry->value;
    a.description = keys::EntryText(*entry);
    return true;
  }

  int Set(const ButtonDefinition& button, const std::vector<std::string>& args) {
    const std::string& word = args[2];
    // rest holds the words after the function word; the media, system, mode, key and macro
    // branches read rest[0] because the usage check guarantees exactly one word there.
    const std::vector<std::string> rest(args.begin() + 3, args.end());
    keys::Assignment a;
    // Each assignment carries the button's key code, which tells StoreFunction which button's row
    // to write.
    a.key_code = button.key_code;
    if (word == "left" || word == "right" || word == "middle" || word == "back" ||
        word == "forward") {
      FromMenu(keys::FunctionKind::kMouseFunction, word, a, "mouse function");
    } else if (word == "dpi-cycle" || word == "dpi-up" || word == "dpi-down") {
      FromMenu(keys::FunctionKind::kDpiFunction, word, a, "DPI function");
    } else if (word == "media") {
      if (!FromMenu(keys::FunctionKind::kMediaKey, rest[0], a, "media key")) return kExitUsage;
    } else if (word == "system") {
      if (!FromMenu(keys::FunctionKind::kSystemShortcut, rest[0], a, "system function"))
        return kExitUsage;
    } else if (word == "mode") {
      if (!FromMenu(keys::FunctionKind::kModeFunction, rest[0], a, "mode")) return kExitUsage;
    } else if (word == "disable") {
      a.kind = keys::FunctionKind::kDisabled;
      a.value = 1;
      a.description = LookupText(keys::kDisabledText);
    } else if (word == "key") {
      TypedCombination typed;
      std::string error;
      if (!ParseCombination(rest[0], typed, error)) return Refuse(error);
      // A combination of modifiers only, such as "ctrl+shift", has key code 0 and passes an empty
      // key name.
      const std::string key_name = typed.key_code != 0 ? keys::UsKeyName(typed.key_code) : "";
      const keys::Combination c =
          keys::KeyCombinationText(key_name, typed.shift, typed.ctrl, typed.win, typed.alt);
      a.kind = keys::FunctionKind::kKeyCombination;
      // value holds the key's usage code, value2 the modifier bits, and the description is the
      // text KeyCombinationText built.
      a.value = keys::KeyToUsage(typed.key_code);
      a.value2 = c.modifiers;
      a.description = c.text;
    } else if (word == "fire") {
      if (rest.empty()) {
        FromMenu(keys::FunctionKind::kMouseFunction, "fire", a, "mouse function");
      } else {
        std::size_t at = 0;
        // Three words must begin with "left" and two are the interval and the count; "fire left 20
        // 10" sets at to 1, giving interval 20 and count 10.
        if (rest.size() == 3) {
          if (rest[0] != "left")
            return Refuse("The fire key fires the left button: fire [left] INTERVAL COUNT");
          at = 1;
        } else if (rest.size() != 2) {
          return Refuse("usage: quorvexctl button set BUTTON fire [[left] INTERVAL COUNT]");
        }
        const std::optional<int> interval = WholeNumber(rest[at]);
        const std::optional<int> count = WholeNumber(rest[at + 1]);
        if (!interval || *interval < keys::kMinFireInterval || *interval > keys::kMaxFireInterval)
          return Refuse("The fire interval must be 5 to 255, not \"" + rest[at] + "\"");
        if (!count || *count < 0 || *count > keys::kMaxFireCount)
          return Refuse("The fire count must be 0 to 255, not \"" + rest[at + 1] + "\"");
        a.kind = keys::FunctionKind::kFireKey;
        a.value = *interval;
        a.value2 = *count;
        a.description = LookupText(keys::kFireKeyStoredText);
      }
    } else if (word == "macro") {
      const Macro* chosen = nullptr;
      const std::optional<int> n = WholeNumber(rest[0]);
      // A name match anywhere wins over a number: a macro named "2" is chosen before the macro at
      // position 2.
      for (const Macro& m : macros_)
        if (chosen == nullptr && m.name == rest[0]) chosen = &m;
      if (chosen == nullptr && n && *n >= 1 && *n <= static_cast<int>(macros_.size()))
        chosen = &macros_[static_cast<std::size_t>(*n - 1)];
      if (chosen == nullptr)
        return Refuse(macros_.empty() ? "There are no macros yet"
                                      : "The macro must be 1 to " + std::to_string(macros_.size()) +
                                            " or the name of one, not \"" + rest[0] + "\"");
      const std::optional<std::size_t> events = macros::DeviceEventCount(ctx_, chosen->macro_id);
      // The event limit is checked only when DeviceEventCount gives a count; with no count the
      // macro is accepted.
      if (events && *events > macros::kMaxDeviceEvents)
        return Refuse("The macro \"" + chosen->name + "\" has " + std::to_string(*events) +
                      " events; the mouse takes at most " +
                      std::to_string(macros::kMaxDeviceEvents));
      a.kind = keys::FunctionKind::kMacroPlay;
      a.value = chosen->macro_id;
      a.description = macros::ListedMacroName(chosen->name, LookupText(macros::kCustomNameText),
                                              LookupText(macros::kCopyWordText));
    }
    // Only kStored goes on; the lock and range refusals exit with the usage status, a store
    // failure with the no-device status.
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
    // For a macro, the device state is told that a macro is pending for this key before the send.
    if (a.kind == keys::FunctionKind::kMacroPlay) ctx_.state.SetPendingMacro(true, a.key_code);
    // Describe reads the row back from the store, so the printed line shows what was saved.
    out_ << Label(button) << ": " << Describe(button) << '\n';
    return Send();
  }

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
    // After a reset the factory text is printed directly instead of being read back.
    out_ << Label(*button) << ": " << FactoryDescription(*button) << '\n';
    return Send();
  }

  int Send() {
    // Every key function of the profile is sent, not only the changed one; a failure leaves the
    // stored change in place.
    if (macros::SendKeyFunctions(ctx_, profile_)) return kExitOk;
    Error(err_,
          "the mouse did not accept the button functions (they are stored and will be sent "
          "again with the next change)");
    return kExitNoDevice;
  }

  // What the button does now, as the key page shows it.
  std::string Describe(const ButtonDefinition& b) {
    KeyAssignment row;
    // With no stored row for the button, its factory function is shown; ButtonDescription also
    // gets the factory text as its fallback.
    if (!s_.store().ReadAssignment(profile_, b.key_code, row)) return FactoryDescription(b);
    return macros::ButtonDescription(row, macros_, s_.context().app.current_language(),
                                     LookupText(macros::kCustomNameText), FactoryDescription(b));
  }

  int List() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      const ButtonDefinition& b = buttons_[i];
      std::string name = ButtonName(b);
      // Names shorter than 16 characters are padded so the descriptions line up; longer names push
      // their description right.
      if (name.size() < 16) name.resize(16, ' ');
      out_ << std::to_string(i + 1) << "  " << name << "  " << Describe(b)
           << (b.key_code == keys::kPrimaryButton ? "  (locked)" : "") << '\n';
    }
    return kExitOk;
  }

  Session& s_;
  DeviceContext& ctx_;
  std::int32_t profile_;
  std::ostream& out_;
  std::ostream& err_;
  // FindButton returns pointers into this vector, and Number compares addresses with its elements,
  // so those pointers are valid only while the runner lives and the vector stays unchanged.
  std::vector<ButtonDefinition> buttons_;
  std::vector<Macro> macros_;
};

}  // namespace

// c is cleared first, then the text is split on '+'. Modifier words set their flags and any other
// part must name a key, with at most one key allowed. In "alt+f4", "alt" sets alt and "f4" is
// resolved by KeyCodeByName.
bool ParseCombination(const std::string& text, TypedCombination& c, std::string& error) {
  c = {};
  if (text.empty()) {
    error = "The key combination is empty";
    return false;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    // A "+" right at the start of a part is the key itself ("ctrl++" is not allowed, "+" is
    // the = key's shifted sign and has no name of its own).
    const std::size_t plus = text.find('+', start);
    const std::string word =
        text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    // After the last part, start becomes size + 1 and the loop ends; a trailing '+' sets start to
    // size, so one more empty part is read and refused, as in "ctrl+".
    start = plus == std::string::npos ? text.size() + 1 : plus + 1;
    const std::string w = Lower(word);
    if (w.empty()) {
      error = "The key combination \"" + text + "\" has an empty part";
      return false;
    }
    if (w == "ctrl" || w == "control") {
      c.ctrl = true;
    } else if (w == "shift") {
      c.shift = true;
    } else if (w == "alt") {
      c.alt = true;
    } else if (w == "win" || w == "windows" || w == "super" || w == "meta") {
      c.win = true;
    } else {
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
  return true;
}

bool IsButtonCommand(const std::string& command) {
  return command == "button";
}

std::string ButtonCommandHelp() {
  // The media and system lists come from Keywords, so the help follows the entries currently
  // offered.
  std::string text =
      "usage: quorvexctl [global options] button list\n"
      "usage: quorvexctl [global options] button set BUTTON FUNCTION\n"
      "usage: quorvexctl [global options] button reset BUTTON|all\n"
      "\nList what each button of the mouse does in the current profile, give a button a\n"
      "function, or give one button or all of them back their factory functions. BUTTON is\n"
      "its number in the list (from 1) or its name on the model's picture (\"back\" for\n"
      "\"Back button\"). The primary button always keeps its function.\n"
      "\nFUNCTION is one of:\n"
      "  left, right, middle, back, forward   a mouse button\n"
      "  dpi-cycle, dpi-up, dpi-down          the next, the higher or the lower DPI stage\n"
      "  disable                              the button does nothing\n"
      "  fire                                 fires the left button 3 times, 50 ms apart\n"
      "  fire [left] INTERVAL COUNT           fires the left button COUNT times (0 to 255),\n"
      "                                       INTERVAL ms apart (5 to 255)\n"
      "  key KEYS                             a key with modifiers: ctrl, shift, alt, win and\n"
      "                                       one key joined by +, named as on a US keyboard\n"
      "                                       (ctrl+shift+a, alt+f4, win+d, ctrl+page up)\n"
      "  media NAME                           " + Keywords(keys::FunctionKind::kMediaKey) + "\n"
      "  system NAME                          " + Keywords(keys::FunctionKind::kSystemShortcut) + "\n"
      "  mode 1|2                             the mouse's mode functions\n"
      "  macro NAME|N                         a stored macro by its name or its number from 1\n"
      "                                       (at most " + std::to_string(macros::kMaxDeviceEvents) + " events)\n"
      "\nThe mouse's own settings are read back first. A value out of range is refused\n"
      "with the valid range (exit status 2). Exit status 1 when no mouse is found or it\n"
      "does not answer.\n";
  return text;
}

// Checks the words only, without a device; kExitOk means Run may index the arguments as it does.
int CheckButtonUsage(const std::vector<std::string>& args, std::ostream& err) {
  const auto usage = [&err](const std::string& synopsis) {
    Error(err, "usage: quorvexctl button " + synopsis);
    return kExitUsage;
  };
  if (args.empty()) {
    Error(err, "button: missing sub-command (try quorvexctl button --help)");
    return kExitUsage;
  }
  const std::string& sub = args[0];
  if (sub == "list") return args.size() == 1 ? kExitOk : usage("list");
  if (sub == "reset") return args.size() == 2 ? kExitOk : usage("reset BUTTON|all");
  if (sub != "set") {
    Error(err, "button: unknown sub-command '" + sub + "' (try quorvexctl button --help)");
    return kExitUsage;
  }
  if (args.size() < 3) return usage("set BUTTON FUNCTION");
  const FunctionWord* f = FindFunctionWord(args[2]);
  if (f == nullptr) {
    Error(err, "Unknown function \"" + args[2] + "\" (quorvexctl button --help lists them)");
    return kExitUsage;
  }
  const std::size_t given = args.size() - 3;
  // Only fire has a maximum of 3, so this refuses "fire 20" while accepting "fire", "fire 20 5"
  // and "fire left 20 5".
  if (given < f->min_args || given > f->max_args || (f->max_args == 3 && given == 1))
    return usage(std::string("set BUTTON ") + f->synopsis);
  // A bad combination is refused here, before any device is prepared; Set parses it again.
  if (std::string_view(f->word) == "key") {
    TypedCombination c;
    std::string error;
    if (!ParseCombination(args[3], c, error)) {
      Error(err, error);
      return kExitUsage;
    }
  }
  return kExitOk;
}

int RunButtonCommand(Session& session, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err) {
  int status = kExitOk;
  // PrepareDevice fills status when it fails, and that status is returned unchanged.
  if (!session.PrepareDevice(status)) return status;
  ButtonRunner runner(session, out, err);
  return runner.Run(args);
}

}  // namespace qv::cli
