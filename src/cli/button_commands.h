#pragma once
// quorvexctl button: list and change what each button of the mouse does in the current profile.
// Each change takes the key page's road: the assignment is checked with the rules every road
// shares and stored for the current profile, then the job of the key task sends the macros of
// the macro buttons and the key table.

#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

class Session;

bool IsButtonCommand(const std::string& command);
std::string ButtonCommandHelp();
// Checks the arguments without touching a device: 2 (usage error, message on `err`) or 0.
int CheckButtonUsage(const std::vector<std::string>& args, std::ostream& err);
int RunButtonCommand(Session& session, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err);

// A key combination as typed: modifiers and at most one key joined by "+" ("ctrl+shift+a",
// "alt+f4", "win+d", "ctrl"). Modifier bits are the left ones (1 Ctrl, 2 Shift, 4 Alt, 8 Win);
// the key is a name of a US keyboard ("a", "f5", "enter", "page up", "num 7"). False with a
// message when a word is unknown or a second key is given.
struct TypedCombination {
  bool shift = false, ctrl = false, win = false, alt = false;
  int key_code = 0;  // 0: modifiers only
};
bool ParseCombination(const std::string& text, TypedCombination& combination, std::string& error);

}  // namespace qv::cli
