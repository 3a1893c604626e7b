#pragma once
// The user folders of a run on the virtual mouse. A simulated mouse of a model has the same
// database and settings file names as the real one, so a run on it gets data and settings
// folders of its own: nothing it stores may reach the profiles of the user's real mouse.
//
// Without a state file the folder is a fresh temporary one, removed when the run ends. With a
// state file (--sim-state FILE) the simulated user is kept beside the mouse's memory, in
// "FILE.d/", so both come back together in the next run. That folder is used only when this
// program made it: a folder of that name that is not ours (another user's, a symbolic link, one
// without our mark) is refused rather than written into.

#include <memory>
#include <string>

#include "platform/folders.h"

namespace qv {

class SimulationFolders {
 public:
  // Null with `error` set (one sentence) when no folder can be had.
  static std::unique_ptr<SimulationFolders> Make(const std::string& state_file,
                                                 std::string& error);
  // The kept folder of a state file: absolute, ending in '/'.
  static std::string KeptFolderFor(const std::string& state_file);

  ~SimulationFolders();
  SimulationFolders(const SimulationFolders&) = delete;
  SimulationFolders& operator=(const SimulationFolders&) = delete;

  // Absolute, ending in '/'.
  const std::string& root() const { return root_; }
  bool temporary() const { return temporary_; }

  // Points the data and settings folders of `env` (XDG_DATA_HOME, XDG_CONFIG_HOME) into root.
  void ApplyTo(Environment& env) const;

 private:
  SimulationFolders(std::string root, bool temporary)
      : root_(std::move(root)), temporary_(temporary) {}

  std::string root_;
  bool temporary_;
};

}  // namespace qv
