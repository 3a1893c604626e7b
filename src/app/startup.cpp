/*
 * Decides at process start whether this process runs the main window or only passes a request to
 * an instance that is already running. The single-instance check comes before the language and
 * folder setup, so a second start or a "--quit" ends without doing that work.
 */
#include "app/startup.h"

#include <algorithm>

#include "options/app_options.h"
#include "ui/manager.h"

namespace qv {

StartupResult RunStartup(const StartupOptions& options, AppContext& context) {
  StartupResult result;
  const Environment& env = options.environment;
  // Only an argument exactly equal to "--quit" counts, and it can be anywhere in the list.
  const bool quit = std::find(options.arguments.begin(), options.arguments.end(), "--quit") !=
                    options.arguments.end();
  const StartupConfig config = ReadIdentity(options, context);
  const std::string& name = config.application_name;
  DUI::Manager::SetDeviceName(name);

  // One instance per user.
  auto instance = std::make_unique<SingleInstance>(RuntimeFolder(env, name.empty() ? "quorvex" : name), name);
  switch (instance->Acquire()) {
    case SingleInstance::Result::kAlreadyRunning:
      instance->Send(quit ? InstanceRequest::kQuit : InstanceRequest::kActivate);
      result.outcome = quit ? StartupOutcome::kOtherQuit : StartupOutcome::kOtherActivated;
      return result;
    case SingleInstance::Result::kFirst:
      if (quit) {
        result.outcome = StartupOutcome::kNothingToQuit;
        return result;
      }
      result.instance = std::move(instance);
      break;
    // When the lock cannot be taken, the run goes on with result.instance left null, so nothing
    // listens for later starts.
    case SingleInstance::Result::kFailed:
      if (quit) {
        result.outcome = StartupOutcome::kNothingToQuit;
        return result;
      }
      break;
  }

  ChooseLanguageAndFolders(options, config, context);
  // "-hide", or the autostart entry's switch while the start-minimised option is on.
  result.hidden =
      options::StartsHidden(options.arguments, options::StoredStartMinimized(context));
  // True when hiding came only from the stored start-minimised option, not from the command line's
  // own request to hide.
  result.hidden_by_autorun = result.hidden && !CommandLineRequestsHidden(options.arguments);
  result.exit_code = 1;
  return result;
}

}  // namespace qv
