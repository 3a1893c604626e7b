/*
 * Implements the `update check` and `firmware flash` verbs of quorvexctl on top of the session and
 * the update library. RunUpdateCommand parses the arguments with Parse and then runs Check or
 * Flash. Check asks the server for the latest software and, for a mouse on its cable, the latest
 * firmware. It can move both addresses onto a --server host through RebaseAddress. Flash loads an
 * image, confirms unless --yes is given, writes the image with a progress line, then rescans to
 * report the new release. CheckUpdateUsage runs the same parse without touching a device.
 */
#include "cli/update_commands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cli/commands.h"
#include "cli/session.h"
#include "update/firmware_transfer.h"
#include "update/http_client.h"
#include "update/update_service.h"
#include "update/version.h"
#include "update/zip_extract.h"

namespace qv::cli {
namespace {

void Error(std::ostream& err, const std::string& line) {
  err << "quorvexctl: " << line << '\n';
}

struct UpdateArgs {
  std::string file;
  std::string server;
  bool yes = false;
};

// The first argument must be the verb: "check" for update, "flash" otherwise. For firmware, the
// first non-option argument becomes the file and a second one is rejected. An option of the other
// command is rejected too, e.g. "--yes" after "update check".
bool Parse(const std::string& command, const std::vector<std::string>& args, UpdateArgs& a,
           std::ostream& err) {
  const std::string usage = " (see quorvexctl " + command + " --help)";
  const std::string verb = command == "update" ? "check" : "flash";
  if (args.empty() || args[0] != verb) {
    Error(err, command + ": expected '" + verb + "'" + usage);
    return false;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (command == "update" && arg == "--server") {
      if (i + 1 >= args.size()) {
        Error(err, "update check: --server needs an address" + usage);
        return false;
      }
      a.server = args[++i];
    } else if (command == "update" && arg.rfind("--server=", 0) == 0) {
      // Nine characters are skipped, the length of "--server=". "--server=" with no value leaves
      // server empty, which keeps the configured addresses.
      a.server = arg.substr(9);
    } else if (command == "firmware" && arg == "--yes") {
      a.yes = true;
    } else if (command == "firmware" && a.file.empty()) {
      a.file = arg;
    } else {
      Error(err, command + " " + verb + ": unexpected '" + arg + "'" + usage);
      return false;
    }
  }
  if (command == "firmware" && a.file.empty()) {
    Error(err, "firmware flash: no image file given" + usage);
    return false;
  }
  // Checked with a '/' appended, the form the server takes once RebaseAddress adds a path to it.
  // An empty server skips the check.
  if (!a.server.empty() && !update::IsAllowedUrl(a.server + "/")) {
    Error(err, "update check: the server must be https, or http on this computer: " + a.server);
    return false;
  }
  return true;
}

// Both version checks, software and firmware, use these limits.
update::HttpOptions CheckOptions() {
  update::HttpOptions o;
  o.connect_timeout = std::chrono::seconds(10);
  o.stall_timeout = std::chrono::seconds(15);
  o.total_timeout = std::chrono::seconds(30);
  return o;
}

// Upper-case hex without leading zeros, e.g. 0x1A2 gives "1A2". Sixteen bytes hold the at most 8
// digits of a 32-bit value and the terminator.
std::string HexOf(std::uint32_t release) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", release);
  return hex;
}

// A failed software check sets kExitNoDevice but the firmware part still runs. A failed firmware
// check or device preparation returns kExitNoDevice directly. Without a usable cable device, the
// software result is returned.
int Check(Session& session, const UpdateArgs& a, std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  const SoftwareInfo& software = session.catalogue().software;
  if (software.upgrade_url.empty()) {
    out << "software: " << software.version << ", no update address\n";
  } else {
    const update::VersionCheck c = update::CheckSoftware(
        RebaseAddress(software.upgrade_url, a.server), software.version, CheckOptions());
    out << "software: " << software.version;
    if (!c.answered) {
      out << ", check failed\n";
      Error(err, "software check failed: " + c.error);
      status = kExitNoDevice;
    } else {
      out << ", offered " << c.latest << (c.newer ? " (newer)" : " (up to date)") << '\n';
    }
  }

  int device_status = kExitOk;
  if (session.ChooseCurrent() == 0) {
    out << "firmware: no mouse connected\n";
    return status;
  }
  // Any connection but 0 (cable) prints the release read with mode 1 and checks no firmware. The
  // result of ReleaseOfMode is not tested, so a failed read shows release 0.
  if (session.manager().CurrentConnection() != 0) {
    std::uint32_t release = 0;
    session.manager().ReleaseOfMode(1, release);
    out << "firmware: receiver " << FirmwareText(release)
        << ", the mouse's firmware is updated over its cable\n";
    return status;
  }
  // Fails with kExitNoDevice even when the software check succeeded.
  if (!session.PrepareDevice(device_status)) return kExitNoDevice;
  std::uint32_t release = 0;
  session.manager().ReleaseOfMode(0, release);
  const std::string address = session.state().firmware_url();
  out << "firmware: " << FirmwareText(release);
  if (address.empty()) {
    out << ", no update address for this model\n";
    return status;
  }
  // The current release goes to the server as hex text. The offered version is shown through
  // FirmwareVersionLabel.
  const update::VersionCheck c =
      update::CheckFirmware(RebaseAddress(address, a.server), HexOf(release), CheckOptions());
  if (!c.answered) {
    out << ", check failed\n";
    Error(err, "firmware check failed: " + c.error);
    return kExitNoDevice;
  }
  out << ", offered " << update::FirmwareVersionLabel(c.latest)
      << (c.newer ? " (newer)" : " (up to date)") << '\n';
  return status;
}

// The image in FILE, or the one .bin inside FILE when it is a zip package.
bool LoadImage(const std::string& file, std::vector<std::uint8_t>& image, std::ostream& err) {
  std::string error;
  // The suffix test is case-sensitive, and a name that is only ".zip" is read as a plain image.
  const bool zip = file.size() > 4 && file.compare(file.size() - 4, 4, ".zip") == 0;
  if (!zip) {
    auto read = update::ReadFirmwareImage(file, error);
    if (!read) {
      Error(err, error);
      return false;
    }
    image = std::move(*read);
    return true;
  }
  // The package is unpacked into a new folder under the system temp directory. Every path after
  // this point reaches RemoveRunFolder.
  const std::string folder =
      update::MakeRunFolder(std::filesystem::temp_directory_path().string(), "quorvexctl-fw-");
  if (folder.empty()) {
    Error(err, "cannot create a temporary folder");
    return false;
  }
  const update::ExtractResult x = update::ExtractZip(file, folder);
  std::vector<std::string> images;
  for (const std::string& name : x.files)
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) images.push_back(name);
  bool ok = false;
  if (!x.ok) {
    Error(err, "cannot unpack " + file + ": " + x.error);
  } else if (images.size() != 1) {
    Error(err, file + " must hold exactly one .bin image");
  } else if (auto read = update::ReadFirmwareImage(folder + "/" + images[0], error)) {
    image = std::move(*read);
    ok = true;
  } else {
    Error(err, error);
  }
  update::RemoveRunFolder(folder);
  return ok;
}

// The image is loaded before any device lookup, so a bad file fails without touching the mouse.
int Flash(Session& session, const UpdateArgs& a, std::istream& in, std::ostream& out,
          std::ostream& err) {
  std::vector<std::uint8_t> image;
  if (!LoadImage(a.file, image, err)) return kExitNoDevice;
  int status = kExitOk;
  if (session.ChooseCurrent() == 0) {
    Error(err, session.NoDeviceMessage());
    return kExitNoDevice;
  }
  if (session.manager().CurrentConnection() != 0) {
    Error(err, update::FlashOutcomeText(update::FlashOutcome::kNotCable));
    return kExitNoDevice;
  }
  // Returns the status PrepareDevice stored.
  if (!session.PrepareDevice(status)) return status;
  const std::int32_t type = session.manager().CurrentDeviceType();
  std::uint32_t release = 0;
  session.manager().ReleaseOfMode(0, release);
  if (!a.yes) {
    err << "Write " << image.size() << " bytes of firmware into " << session.ModelName(type)
        << " (now " << FirmwareText(release) << ")? Keep the cable in until it ends. [y/N] "
        << std::flush;
    std::string answer;
    std::getline(in, answer);
    // Only "y", "Y" or "yes" go ahead. An empty line or end of input cancels. The prompt goes to
    // err, so out carries only progress and results.
    if (answer != "y" && answer != "Y" && answer != "yes") {
      Error(err, "firmware flash cancelled; nothing was written");
      return kExitNoDevice;
    }
  }
  update::FlashOptions options;
  // Starts at -1 so the first percent is always printed. Repeated percents are skipped, and '\r'
  // rewrites the same line.
  int shown = -1;
  options.progress = [&](int percent) {
    if (percent == shown) return;
    shown = percent;
    out << "\rflashing: " << percent << " %" << std::flush;
  };
  const update::FlashOutcome outcome = update::FlashImage(session.manager(), image, options);
  // Ends the progress line only if one was printed.
  if (shown >= 0) out << '\n';
  if (outcome != update::FlashOutcome::kDone) {
    Error(err, std::string("firmware flash failed: ") + update::FlashOutcomeText(outcome));
    // Image size problems are usage errors (kExitUsage); every other outcome counts as a device
    // error.
    return outcome == update::FlashOutcome::kEmptyImage ||
                   outcome == update::FlashOutcome::kImageTooLarge
               ? kExitUsage
               : kExitNoDevice;
  }
  // The mouse restarts with the new firmware; look for it again.
  std::this_thread::sleep_for(
      std::chrono::milliseconds(session.virtual_mouse() != nullptr ? 0 : 1500));
  // The rescan runs after the wait, which is skipped for the virtual mouse. Whether the release
  // can be read then decides the message.
  session.session().ScanDevices();
  std::uint32_t now = 0;
  if (session.manager().ReleaseOfMode(0, now))
    out << "firmware written; the mouse reports " << FirmwareText(now) << '\n';
  else
    out << "firmware written; the mouse is restarting\n";
  return kExitOk;
}

}  // namespace

bool IsUpdateCommand(const std::string& command) {
  return command == "update" || command == "firmware";
}

// Accepts the same options Parse accepts for each command.
bool IsUpdateOption(const std::string& command, const std::string& arg) {
  if (command == "update") return arg == "--server" || arg.rfind("--server=", 0) == 0;
  if (command == "firmware") return arg == "--yes";
  return false;
}

// Other commands get an empty string.
std::string UpdateCommandHelp(const std::string& command) {
  if (command == "update")
    return "usage: quorvexctl [global options] update check [--server URL]\n\n"
           "Asks the update server for the latest software and, for a mouse on its cable,\n"
           "the latest firmware, and prints the current and the offered versions.\n"
           "--server URL: ask this server instead (https, or http on this computer only);\n"
           "the paths of the configured addresses are kept.\n"
           "Exit status 1 when a check failed (no answer, or an answer that is no version).\n";
  if (command == "firmware")
    return "usage: quorvexctl [global options] firmware flash FILE [--yes]\n\n"
           "Writes the firmware image FILE (or the one .bin inside the package FILE.zip)\n"
           "into the current mouse, which must be connected by cable, with a progress line.\n"
           "Asks first unless --yes is given. An empty image or one over 1 MiB is refused.\n"
           "A transfer that breaks off is not committed: the mouse keeps its old firmware.\n"
           "With --simulate the virtual mouse takes images made for it.\n";
  return {};
}

// Returns 0 when Parse accepts the arguments, otherwise kExitUsage.
int CheckUpdateUsage(const std::string& command, const std::vector<std::string>& args,
                     std::ostream& err) {
  UpdateArgs a;
  return Parse(command, args, a, err) ? 0 : kExitUsage;
}

int RunUpdateCommand(Session& session, const std::string& command,
                     const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                     std::ostream& err) {
  UpdateArgs a;
  if (!Parse(command, args, a, err)) return kExitUsage;
  // Any command but "update" is run as firmware flash.
  return command == "update" ? Check(session, a, out, err) : Flash(session, a, in, out, err);
}

std::string RebaseAddress(const std::string& address, const std::string& server) {
  if (server.empty()) return address;
  const std::size_t scheme = address.find("://");
  if (scheme == std::string::npos) return address;
  const std::size_t path = address.find('/', scheme + 3);
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + (path == std::string::npos ? std::string("/") : address.substr(path));
}

}  // namespace qv::cli
