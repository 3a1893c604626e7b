#pragma once
// What the process does before the main window exists: find the program folder, read the
// application name and the offered languages from config.xml, make sure only one instance runs,
// choose the interface language and prepare the per-user data folder. The caller (main of
// quorvex) then creates the main window, shown or hidden as the result says, and connects the
// single-instance handler to it.

#include <memory>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/folders.h"
#include "platform/single_instance.h"
#include "session/app_setup.h"

namespace qv {

enum class StartupOutcome {
  kRun,             // go on and run the main window
  kOtherActivated,  // another instance runs and was asked to come to the front
  kOtherQuit,       // "--quit": the running instance was asked to end
  kNothingToQuit,   // "--quit" with no instance running
};

struct StartupResult {
  StartupOutcome outcome = StartupOutcome::kRun;
  int exit_code = 0;     // 0 for the outcomes that end at once; 1 to return after a run
  bool hidden = false;   // "-hide" somewhere, or "-autorun" with the start-minimised option
  bool hidden_by_autorun = false;  // only the autostart made it hidden
  // Held for the whole run: the lock that keeps later starts out and the listener that takes
  // their requests. Null when no runtime folder could be used (the run is then unguarded).
  std::unique_ptr<SingleInstance> instance;
};

// Fills `context` (application name, folders, languages, current language).
StartupResult RunStartup(const StartupOptions& options, AppContext& context = AppContext::Get());

}  // namespace qv
