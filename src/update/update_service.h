#pragma once
// The update steps shared by the window and the command line: ask the server for the latest
// software and firmware versions, fetch and unpack a package, check its digest. Everything
// here blocks on the network or the disk: run it on the network runner or the command line's
// own thread, never on the device worker.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "update/http_client.h"
#include "update/zip_extract.h"

namespace qv::update {

// Where a server keeps what. The addresses come from config.xml and the model's file and are
// used unchanged, the paths appended.
std::string SoftwareVersionUrl(const std::string& address);
std::string FirmwareVersionUrl(const std::string& address);
std::string SoftwarePackageName(const std::string& version);
std::string SoftwarePackageUrl(const std::string& address, const std::string& version);
std::string FirmwarePackageName(const std::string& version);
std::string FirmwarePackageUrl(const std::string& address, const std::string& version);
std::string FirmwareImageName(const std::string& version);
std::string InstallerName(const std::string& version);

struct VersionCheck {
  HttpOutcome outcome = HttpOutcome::kNetwork;
  bool answered = false;  // a valid version came (or 304 for the one we had)
  std::string latest;     // the offered version, when answered
  bool newer = false;     // latest is newer than the current one
  std::string error;      // one line, when not answered
  HttpResult response;    // the server's answer (status, validators, Retry-After), no body
};

// `current` is the installed version ("1.0.3"); `known` the version the last 200 carried,
// used on a 304.
VersionCheck CheckSoftware(const std::string& address, const std::string& current,
                           const HttpOptions& options, const std::string& known = {});
// `current` is the mouse's release number in hexadecimal ("105").
VersionCheck CheckFirmware(const std::string& address, const std::string& current,
                           const HttpOptions& options, const std::string& known = {});

inline constexpr std::uint64_t kMaxPackageBytes = 64ull << 20;

struct PackageFetch {
  bool ok = false;
  std::string folder;  // the run folder holding the unpacked files (delete with RemoveRunFolder)
  std::string wanted;  // path of the file the package must hold, inside `folder`
  std::string error;
};

// Downloads `url` into a fresh run folder under `temp_parent`, checks the SHA-256 the server
// may publish at url + ".sha256" (a 404 there means none; anything else it says must match),
// unpacks it beside and checks that `wanted_name` came out as a plain file. On failure the
// run folder is gone again.
PackageFetch FetchPackage(const std::string& url, const std::string& temp_parent,
                          const std::string& wanted_name, const HttpOptions& options,
                          const ExtractLimits& limits = {});

// Reads a firmware image: at most 1 MiB and not empty, else nullopt with `error`.
std::optional<std::vector<std::uint8_t>> ReadFirmwareImage(const std::string& path,
                                                           std::string& error);

// Whether the program runs from a distribution's package (under /usr): then it is updated by
// the package manager, and we only say that a newer version exists.
bool IsPackagedInstall(const std::string& program_folder);

}  // namespace qv::update
