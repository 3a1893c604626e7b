/*
 * Fills the application context in two steps that must run in this order. ReadIdentity sets the
 * program folder and reads config.xml from it. ChooseLanguageAndFolders then uses the application
 * name read there to place the settings and data folders.
 */
#include "session/app_setup.h"

#include "platform/settings_store.h"

namespace qv {

StartupConfig ReadIdentity(const StartupOptions& options, AppContext& context) {
  // An empty program folder in the options falls back to the one found from the executable.
  context.SetProgramFolder(options.program_folder.empty() ? ProgramFolder() : options.program_folder);
  StartupConfig config = ReadStartupConfig(CataloguePath(context.program_folder()));
  context.SetSupportedLanguages(config.languages);
  context.SetApplicationName(config.application_name);
  return config;
}

void ChooseLanguageAndFolders(const StartupOptions& options, const StartupConfig& config,
                              AppContext& context) {
  const Environment& env = options.environment;
  const std::string& name = config.application_name;
  context.SetSettingsFolder(SettingsStore::FolderFor(env, name));
  // The store is opened on the folder set just above, so setting that folder must come first.
  SettingsStore settings(context.settings_folder());
  context.SetCurrentLanguage(ChooseLanguage(settings, config.languages, SystemUiLanguage(env)));

  // Per-user data: db/ for the model databases, temp/ for downloads.
  context.SetDataFolder(DataFolderFor(env, name));
  PrepareDataFolder(context.data_folder());
}

bool PrepareContext(const StartupOptions& options, AppContext& context) {
  const StartupConfig config = ReadIdentity(options, context);
  ChooseLanguageAndFolders(options, config, context);
  // The context is filled even when config.xml was not read; only the result reports it.
  return config.loaded;
}

}  // namespace qv
