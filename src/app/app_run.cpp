/*
 * Prepares the devices for the main window, either the real device manager with a watcher event
 * source or the same manager switched to a simulated mouse described by the catalogue. The setup's
 * options then go to RunMainWindow.
 */
#include "app/app_run.h"

#include "catalog/catalogue.h"
#include "sim/sim_model.h"

namespace qv {

MainWindowOptions DeviceSetup::Options() const {
  MainWindowOptions options;
  options.manager = manager;
  // The window options get a non-owning pointer, so the DeviceSetup must outlive them.
  options.events = events.get();
  return options;
}

DeviceSetup MakeRealDevices() {
  DeviceSetup setup;
  setup.manager = &DeviceManager::Instance();
  setup.events = std::make_unique<WatcherEventSource>();
  return setup;
}

DeviceSetup MakeSimulatedDevices(const std::string& program_folder) {
  DeviceSetup setup;
  const Catalogue catalogue =
      ReadCatalogue(CataloguePath(program_folder), program_folder + "skins/", "");
  std::vector<sim::NamedModel> named;
  for (const ModelEntry& m : catalogue.models) named.push_back({m.name, m.device_type});
  // If the catalogue failed to load, a virtual mouse with its default description is used.
  setup.mouse =
      catalogue.loaded
          ? std::make_shared<sim::VirtualMouse>(sim::DescribeModels(named, catalogue.entries))
          : std::make_shared<sim::VirtualMouse>();
  setup.manager = &DeviceManager::Instance();
  // The simulated mouse replaces the backend of the shared manager instance.
  setup.manager->SetBackend(setup.mouse);
  setup.events = std::make_unique<VirtualMouseEventSource>(setup.mouse);
  return setup;
}

int RunMainWindow(StartupResult& startup, MainWindowOptions options) {
  DeviceMainDlg window(std::move(options));
  // If the window cannot be created, the startup exit code is returned without running it.
  if (!window.CreateMain(startup.hidden)) return startup.exit_code;
  if (startup.instance) window.ConnectInstance(*startup.instance);
  window.RunMain(startup.hidden);
  return startup.exit_code;
}

}  // namespace qv
