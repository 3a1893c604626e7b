/*
 * Implements the light command, which shows and changes the lighting of the current profile.
 * CheckLightUsage checks only the sub-command and the number of arguments. RunLightCommand
 * prepares the device and hands over to LightRunner. LightRunner refuses models without lights and
 * loads a LightView of the profile's modes before dispatching. Brightness, speed and colour change
 * the current mode's row, and only when its config_func flags allow it. That row is stored with
 * UpdateLightSetting and then sent with SendLight. Mode and reset go through their own lighting
 * functions.
 */
#include "cli/light_commands.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "cli/commands.h"
#include "cli/session.h"
#include "lighting/light_jobs.h"
#include "lighting/light_model.h"
#include "performance/performance_rules.h"
#include "store/config_store.h"

namespace qv::cli {
namespace {

void Error(std::ostream& err, const std::string& line) {
  err << "quorvexctl: " << line << '\n';
}

// One accepted light sub-command with its argument range. colour and color share the same shape.
struct Usage {
  const char* sub;
  std::size_t min_args;  // after the sub-command
  std::size_t max_args;
  const char* synopsis;
};

constexpr Usage kUsages[] = {
    {"show", 0, 0, "light show"},
    {"mode", 1, 1, "light mode NAME|N"},
    {"brightness", 1, 1, "light brightness 0..4"},
    {"speed", 1, 1, "light speed 0..15"},
    {"colour", 1, 2, "light colour [SLOT] #RRGGBB"},
    {"color", 1, 2, "light color [SLOT] #RRGGBB"},
    {"reset", 0, 0, "light reset"},
};

// The value holds red in its lowest byte, green next and blue above that. For example, 0x00336699
// prints as "#996633".
std::string ColourText(std::int32_t colorref) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", colorref & 0xFF, (colorref >> 8) & 0xFF,
                (colorref >> 16) & 0xFF);
  return buf;
}

// Each step is 25 %: 3 gives "3 (75 %)". Values at or above kMaxBrightness show 100 %, and
// negative values show 0 %.
std::string BrightnessText(std::int32_t brightness) {
  const int percent = brightness >= lighting::kMaxBrightness ? 100 : brightness * 25;
  return std::to_string(brightness) + " (" + std::to_string(percent < 0 ? 0 : percent) + " %)";
}

// Modes that FindMode does not know are shown as "unknown".
std::string_view Keyword(std::int32_t mode) {
  const lighting::LightMode* m = lighting::FindMode(mode);
  return m ? m->keyword : std::string_view("unknown");
}

// Carries out one light sub-command. view_ is loaded in Run before any dispatch, and Show, Mode
// and CurrentRow read it.
class LightRunner {
 public:
  LightRunner(Session& s, std::ostream& out, std::ostream& err)
      : s_(s), ctx_(s.context()), profile_(ctx_.profile()), out_(out), err_(err) {}

  // args must already have passed CheckLightUsage. Every sub-command except show, reset and mode
  // must find a current row first, otherwise it gives exit status 2. Any remaining sub-command is
  // treated as colour or color.
  int Run(const std::vector<std::string>& args) {
    if (!ctx_.state.has_light()) {
      Error(err_, s_.ModelName(ctx_.state.current_device_type()) + " has no lights");
      return kExitNoDevice;
    }
    view_ = lighting::LoadLights(ctx_, profile_);
    const std::string& sub = args[0];
    if (sub == "show") return Show();
    if (sub == "reset") return Reset();
    if (sub == "mode") return Mode(args[1]);
    LightSetting row;
    if (!CurrentRow(row)) {
      Error(err_, "no light mode is chosen for this profile (quorvexctl light mode chooses one)");
      return kExitUsage;
    }
    if (sub == "brightness") {
      if (!Uses(row, lighting::kUsesBrightness, "brightness")) return kExitUsage;
      const std::optional<int> v = WholeNumber(args[1]);
      if (!v || *v < 0 || *v > lighting::kMaxBrightness)
        return Refuse("The brightness must be 0 to 4 (0 %, 25 %, 50 %, 75 %, 100 %), not \"" +
                      args[1] + "\"");
      row.brightness = *v;
      return StoreAndSend(row, "brightness: " + BrightnessText(*v));
    }
    if (sub == "speed") {
      if (!Uses(row, lighting::kUsesSpeed, "speed")) return kExitUsage;
      const std::optional<int> v = WholeNumber(args[1]);
      if (!v || *v < 0 || *v > lighting::kMaxSpeed)
        return Refuse("The speed must be 0 to 15, not \"" + args[1] + "\"");
      row.speed = *v;
      return StoreAndSend(row, "speed: " + std::to_string(*v));
    }
    return Colour(row, args);
  }

 private:
  // The current row is the first row whose mode is the current mode and whose status is 1. Show
  // marks the same row with '*'.
  bool CurrentRow(LightSetting& row) {
    for (const LightSetting& r : view_.rows)
      if (r.mode == view_.current_mode && r.status == 1) {
        row = r;
        return true;
      }
    return false;
  }

  // Refuses a change the mode's config_func does not allow. For example, setting speed on steady
  // names the mode and points to light mode.
  bool Uses(const LightSetting& row, std::int32_t flag, const char* what) {
    if ((row.config_func & flag) != 0) return true;
    Error(err_, "the light mode " + std::string(Keyword(row.mode)) + " has no " + what +
                    " (quorvexctl light mode chooses another)");
    return false;
  }

  int Refuse(const std::string& line) {
    Error(err_, line);
    return kExitUsage;
  }

  int Send(const std::string& said) {
    out_ << said << '\n';
    if (lighting::SendLight(ctx_, profile_)) return kExitOk;
    Error(err_,
          "the mouse did not accept the new light setting (it is stored and will be sent "
          "again with the next change)");
    return kExitNoDevice;
  }

  // Nothing is sent unless the store succeeds. A database failure gives exit status 1.
  int StoreAndSend(const LightSetting& row, const std::string& said) {
    if (!s_.store().UpdateLightSetting(profile_, row.mode, row)) {
      Error(err_, "could not store the light setting in the settings database");
      return kExitNoDevice;
    }
    return Send(said);
  }

  // Accepts the mode's position in view_.rows, counted from 1, or its keyword. The last row that
  // matches is chosen. On failure, the message lists the keywords in list order.
  int Mode(const std::string& text) {
    const std::optional<int> number = WholeNumber(text);
    const lighting::LightMode* by_name = lighting::FindModeByKeyword(text);
    const LightSetting* chosen = nullptr;
    for (std::size_t i = 0; i < view_.rows.size(); ++i) {
      const LightSetting& r = view_.rows[i];
      if ((number && *number == static_cast<int>(i) + 1) || (by_name && by_name->mode == r.mode))
        chosen = &r;
    }
    if (chosen == nullptr) {
      std::string names;
      for (const LightSetting& r : view_.rows)
        names += (names.empty() ? "" : ", ") + std::string(Keyword(r.mode));
      return Refuse("The light mode must be 1 to " + std::to_string(view_.rows.size()) +
                    " or one of " + names + ", not \"" + text + "\"");
    }
    const std::int32_t mode = chosen->mode;
    if (!lighting::SelectLightMode(ctx_, profile_, mode)) {
      Error(err_, "could not read the light mode from the settings database");
      return kExitNoDevice;
    }
    return Send("light mode: " + std::string(Keyword(mode)));
  }

  // With three arguments, args[1] is the slot and the colour is always the last argument. Only
  // modes with colour slots accept slots above 1. For example, "colour 2 #00FF00" on breathing
  // sets slot index 1 and prints "colour 2: #00FF00".
  int Colour(LightSetting& row, const std::vector<std::string>& args) {
    if (!Uses(row, lighting::kUsesColour, "colour")) return kExitUsage;
    const bool slots = (row.config_func & lighting::kUsesColourSlots) != 0;
    const int slot_count = slots ? lighting::kColourSlots : 1;
    int slot = 0;
    if (args.size() == 3) {
      const std::optional<int> v = WholeNumber(args[1]);
      if (!v || *v < 1 || *v > slot_count)
        return Refuse("The colour slot of the light mode " + std::string(Keyword(row.mode)) +
                      " must be " +
                      (slot_count == 1 ? std::string("1") : "1 to " + std::to_string(slot_count)) +
                      ", not \"" + args[1] + "\"");
      slot = *v - 1;
    }
    const performance::Checked c = performance::CheckColour(args.back());
    if (!c) return Refuse(c.error);
    lighting::ApplyColour(row, slot, c.value);
    const std::string said = slots ? "colour " + std::to_string(slot + 1) + ": " : "colour: ";
    return StoreAndSend(row, said + ColourText(c.value));
  }

  // The mode is printed even when the read-back fails, and that case gives exit status 1. The view
  // is loaded again so the printed mode is the one after the reset.
  int Reset() {
    lighting::ResetLights(ctx_, profile_);
    const bool read_back = lighting::LightControl(ctx_, profile_);
    const std::int32_t mode = lighting::LoadLights(ctx_, profile_).current_mode;
    out_ << "lighting reset; light mode: " << Keyword(mode) << '\n';
    if (read_back) return kExitOk;
    Error(err_, "the mouse did not report its light after the reset");
    return kExitNoDevice;
  }

  // The name is padded to 10 characters. Each field is added only when config_func uses it, and
  // slot colours take the place of the single colour. Trailing blanks are trimmed so a mode with
  // no fields, such as off, ends at its name.
  int Show() {
    for (std::size_t i = 0; i < view_.rows.size(); ++i) {
      const LightSetting& r = view_.rows[i];
      const bool current = r.mode == view_.current_mode && r.status == 1;
      std::string line = (current ? "* " : "  ") + std::to_string(i + 1) + "  ";
      std::string name(Keyword(r.mode));
      name.resize(10, ' ');
      line += name;
      if (r.config_func & lighting::kUsesBrightness)
        line += "  brightness " + BrightnessText(r.brightness);
      if (r.config_func & lighting::kUsesSpeed) line += "  speed " + std::to_string(r.speed);
      if (r.config_func & lighting::kUsesColourSlots) {
        line += "  colours";
        for (int slot = 0; slot < lighting::kColourSlots; ++slot)
          line += ' ' + ColourText(lighting::SlotColour(r, slot));
      } else if (r.config_func & lighting::kUsesColour) {
        line += "  colour " + ColourText(r.color_value1);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out_ << line << '\n';
    }
    return kExitOk;
  }

  Session& s_;
  DeviceContext& ctx_;
  std::int32_t profile_;
  std::ostream& out_;
  std::ostream& err_;
  lighting::LightView view_;
};

}  // namespace

bool IsLightCommand(const std::string& command) {
  return command == "light";
}

std::string LightCommandHelp() {
  std::string text;
  for (const Usage& u : kUsages)
    text += std::string("usage: quorvexctl [global options] ") + u.synopsis + '\n';
  text +=
      "\nShow the light modes of the current profile (* marks the current one), choose a\n"
      "mode by its name or its number in that list (from 1), or change the current mode:\n"
      "its brightness (0 to 4: 0 %, 25 %, 50 %, 75 %, 100 %), its speed (0 to 15), its\n"
      "colour (#RRGGBB; breathing has seven colour slots, SLOT 1 to 7, 1 by default).\n"
      "A mode uses only some of these: flowing, neon and wave brightness and speed;\n"
      "breathing brightness, speed and colours; steady brightness and one colour; off\n"
      "nothing. reset restores the default lighting of profiles 1 to 5 and lets the\n"
      "mouse choose its light, which is then read back.\n"
      "\nThe mouse's own settings are read back first. A value out of range is refused\n"
      "with the valid range (exit status 2). Exit status 1 when no mouse is found, it\n"
      "does not answer, or the model has no lights.\n";
  return text;
}

// The sub-command names in kUsages are all different, so picking the last match finds the only
// one.
int CheckLightUsage(const std::vector<std::string>& args, std::ostream& err) {
  const Usage* usage = nullptr;
  for (const Usage& u : kUsages)
    if (!args.empty() && args[0] == u.sub) usage = &u;
  if (usage == nullptr) {
    Error(err, "light: unknown or missing sub-command (try quorvexctl light --help)");
    return kExitUsage;
  }
  const std::size_t given = args.size() - 1;
  if (given < usage->min_args || given > usage->max_args) {
    Error(err, std::string("usage: quorvexctl ") + usage->synopsis);
    return kExitUsage;
  }
  return kExitOk;
}

// The device is prepared before LightRunner is built, because its constructor reads the device
// context and profile.
int RunLightCommand(Session& session, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err) {
  int status = kExitOk;
  if (!session.PrepareDevice(status)) return status;
  LightRunner runner(session, out, err);
  return runner.Run(args);
}

}  // namespace qv::cli
