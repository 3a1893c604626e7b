#pragma once
// Profiles of the selected model: creating the first four, listing, switching, renaming, and
// the profile side of the factory reset. The profile list dialog and the name label are the
// profile page's (pages/profiles).
//
// Everything works on a DeviceContext, so the main window, its device worker, quorvexctl and
// the tests share the same code. The current profile lives in DeviceMainDef; the stored
// "active" flag (status 1) is what the next start of the program picks up. The name label is
// refreshed through SessionEvents::RefreshProfileList.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_codes.h"
#include "core/device_context.h"
#include "profiles/profile_names.h"

namespace qv {

// Number of profiles a new model's database starts with.
constexpr int kInitialProfileCount = 4;

struct ProfileEntry {
  std::int32_t id = 0;
  std::string name;          // as stored
  std::string display_name;  // as shown, in the current language
  bool active = false;       // the stored active flag
  bool current = false;      // the profile the pages show now
};

// Creates the four profiles "<text 61> 1" … "<text 61> 4", each with the model's factory
// values, when the database holds none; then makes the active profile current (profile 1, or
// the first one, when none is marked active) and refreshes the name label. Runs on the device
// worker after the model's database is open. Returns the number of profiles created.
int InitProfiles(DeviceContext& context);

// All profiles in row order. Empty when the database is not open.
std::vector<ProfileEntry> ListProfiles(DeviceContext& context);

// Makes `profile` current and active, refreshes the name label and queues the task that sends
// its settings to the mouse. False (and nothing changed) for a profile that does not exist;
// false also when the active flag could not be stored (the switch itself still happened).
bool SwitchProfile(DeviceContext& context, std::int32_t profile);

enum class RenameResult {
  kOk,
  kEmpty,
  kTooLong,
  kBadText,
  kUnknownProfile,
  kStoreFailed,
};
std::string_view DescribeRenameResult(RenameResult result);

// Stores `name` exactly as given after CheckProfileName accepted it. The label is refreshed
// when the current profile was renamed.
RenameResult RenameProfile(DeviceContext& context, std::int32_t profile, std::string_view name);

// Display name of a profile (empty when it does not exist).
std::string ProfileDisplayNameOf(DeviceContext& context, std::int32_t profile);

// Asks the pages to show the current profile's name again.
void ShowProfileName(DeviceContext& context);

// What the profile list asks of the main window (kMsgProfileResult, wparam).
enum ProfileCommand : int {
  kProfileSwitch = 0,
  kProfileImport = 1,
  kProfileExport = 2,
};

// Handles the main window's profile message (kMsgProfileResult). Switches for
// kProfileSwitch and returns true; import and export belong to the exchange file and are
// left to the caller (false).
bool OnProfileCommand(DeviceContext& context, int command, std::int32_t profile);

// The profile side of the factory reset, after the mouse has been reset: profiles 1 to 4 get
// the model's factory values (a fifth or later keeps its own), profile 1 becomes current and
// active, the button assignments
// (and, for a model with lights, the light settings) of profiles 1 to 5 are deleted, and the
// key, macro, light, DPI and performance pages are reloaded. Names and macros are kept.
void ResetProfilesToFactory(DeviceContext& context);

}  // namespace qv
