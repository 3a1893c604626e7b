#pragma once
// The application context every front-end prepares before it reaches a device: the program
// folder, the application name and the offered languages from config.xml, the interface
// language, the settings folder and the per-user data folder. The window's start-up adds the
// single-instance guard; quorvexctl, which may run beside the window, uses this alone.

#include <string>
#include <vector>

#include "catalog/catalogue.h"
#include "platform/app_context.h"
#include "platform/folders.h"

namespace qv {

struct StartupOptions {
  std::vector<std::string> arguments;  // the command line without the program name
  Environment environment = Environment::FromProcess();
  std::string program_folder;          // empty: found from the executable
};

// Program folder, name and languages. A missing config.xml leaves both empty.
StartupConfig ReadIdentity(const StartupOptions& options, AppContext& context);
// Settings folder, interface language and the data folder (created with db/ and temp/).
void ChooseLanguageAndFolders(const StartupOptions& options, const StartupConfig& config,
                              AppContext& context);

// Both. Returns whether config.xml was read.
bool PrepareContext(const StartupOptions& options, AppContext& context = AppContext::Get());

}  // namespace qv
