#include "app/startup.h"

#include <algorithm>

#include "ui/manager.h"
#include "catalog/catalogue.h"
#include "platform/settings_store.h"

namespace qv {
namespace {

// Name and languages. A missing config.xml leaves both empty and start-up goes on.
StartupConfig ReadIdentity(const StartupOptions& options, AppContext& context) {
  context.SetProgramFolder(options.program_folder.empty() ? ProgramFolder() : options.program_folder);
  StartupConfig config = ReadStartupConfig(CataloguePath(context.program_folder()));
  context.SetSupportedLanguages(config.languages);
  context.SetApplicationName(config.application_name);
  DUI::Manager::SetDeviceName(config.application_name);
  return config;
}

void ChooseLanguageAndFolders(const StartupOptions& options, const StartupConfig& config,
                              AppContext& context) {
  const Environment& env = options.environment;
  const std::string& name = config.application_name;
  context.SetSettingsFolder(SettingsStore::FolderFor(env, name));
  SettingsStore settings(context.settings_folder());
  context.SetCurrentLanguage(ChooseLanguage(settings, config.languages, SystemUiLanguage(env)));

  // Per-user data: db/ for the model databases, temp/ for downloads.
  context.SetDataFolder(DataFolderFor(env, name));
  PrepareDataFolder(context.data_folder());
}

}  // namespace

bool PrepareContext(const StartupOptions& options, AppContext& context) {
  const StartupConfig config = ReadIdentity(options, context);
  ChooseLanguageAndFolders(options, config, context);
  return config.loaded;
}

StartupResult RunStartup(const StartupOptions& options, AppContext& context) {
  StartupResult result;
  const Environment& env = options.environment;
  const bool quit = std::find(options.arguments.begin(), options.arguments.end(), "--quit") !=
                    options.arguments.end();
  const StartupConfig config = ReadIdentity(options, context);
  const std::string& name = config.application_name;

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
    case SingleInstance::Result::kFailed:
      if (quit) {
        result.outcome = StartupOutcome::kNothingToQuit;
        return result;
      }
      break;
  }

  ChooseLanguageAndFolders(options, config, context);
  result.hidden = CommandLineRequestsHidden(options.arguments);
  result.exit_code = 1;
  return result;
}

}  // namespace qv
