#pragma once
// What every quorvexctl command stands on: the catalogue, the HID layer (real or virtual,
// optionally traced), the device session that the window runs on too (its scan, its choice of
// the current model, its jobs), the scheduled virtual-mouse events and the device-change
// follow-up. Commands run the session's jobs on their own thread; there is no worker.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "catalog/catalogue.h"
#include "cli/cli_options.h"
#include "core/device_context.h"
#include "core/device_main_def.h"
#include "device/device_manager.h"
#include "platform/device_watcher.h"
#include "platform/folders.h"
#include "session/device_session.h"
#include "sim/virtual_mouse.h"
#include "store/config_store.h"

namespace qv::cli {

class Session {
 public:
  Session(const GlobalOptions& options, std::ostream& out, std::ostream& err);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Reads the catalogue, builds the HID layer and scans. False (with a message on `err`)
  // when the program's own files are unusable, or the simulation names a model or a part the
  // catalogue lacks; open_failure() is the exit status for it.
  bool Open(const std::string& program_folder);
  int open_failure() const { return open_failure_; }
  // Where the user's data and settings folders are found (the process environment by default).
  void SetEnvironment(Environment environment) { environment_ = std::move(environment); }
  // Stops the events, closes the devices and the database and saves the virtual mouse's
  // memory to --sim-state. False (with a message on `err`) when that save failed. Runs once;
  // the destructor runs it when nobody did.
  bool Close();

  // Starts the scheduled virtual-mouse events and the device-change follow-up.
  void StartEvents();
  // Re-scans when an interface of the catalogue arrived or left since the last call;
  // true when it did. `changes` receives the arrivals and removals that count.
  bool RescanIfChanged(std::vector<DeviceChangeEvent>* changes = nullptr);

  // Picks the model to talk to: the remembered current type if still present, else the
  // first identified device, cable before receiver. 0 when nothing is identified.
  std::int32_t ChooseCurrent();

  // What the program does when it finds a device: select the model (its database and
  // description file), create its first profiles, and read its settings back. False, with a
  // message on `err`, when no mouse is there or it does not answer; `status` is the exit
  // status to use then.
  bool PrepareDevice(int& status);
  DeviceContext& context() { return session_->Context(); }
  ConfigStore& store() { return store_; }
  DeviceMainDef& state() { return session_->State(); }
  DeviceSession& session() { return *session_; }

  const Catalogue& catalogue() const { return session_->GetCatalogue(); }
  DeviceManager& manager() { return *manager_; }
  sim::VirtualMouse* virtual_mouse() { return sim_.get(); }
  std::string ModelName(std::int32_t type) const;
  // Interfaces that answered nothing to the information command (a mouse switched off
  // behind its receiver, for one).
  std::size_t UnidentifiedCount() const;
  // One line for "nothing to talk to", with a hint when a receiver's mouse is silent.
  std::string NoDeviceMessage() const;

 private:
  void Scan();
  void RunEvent(const SimEvent& event);
  void OnDeviceChange(const DeviceChangeEvent& event);

  GlobalOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  std::shared_ptr<sim::VirtualMouse> sim_;
  std::unique_ptr<DeviceManager> manager_;
  DeviceWatcher watcher_;
  std::atomic<bool> changed_{false};
  std::atomic<bool> stop_{false};
  std::thread scheduler_;
  std::string program_folder_;
  Environment environment_ = Environment::FromProcess();
  int open_failure_ = 1;
  ConfigStore store_;
  NullSessionEvents events_;
  std::unique_ptr<DeviceSession> session_;
  std::mutex pending_mutex_;
  std::vector<DeviceChangeEvent> pending_;  // device changes not yet followed up
  bool closed_ = false;
};

// "V1.03" for release number 0x0103: first digit and last two of its hexadecimal form.
std::string FirmwareText(std::uint32_t release);

}  // namespace qv::cli
