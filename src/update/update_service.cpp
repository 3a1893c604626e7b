/*
 * Provides the shared update steps: URL and file names built from a server address and a version,
 * version checks, package download with an optional digest check and unpacking, and reading a
 * firmware image. Check fetches a small version text and judges it through a comparator passed in
 * by CheckSoftware or CheckFirmware. FetchPackage works in a run folder of its own and removes
 * that folder on every failure path, so the caller only ever receives a folder that holds the
 * wanted file.
 */
#include "update/update_service.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "update/firmware_transfer.h"
#include "update/sha256.h"
#include "update/version.h"

namespace qv::update {

std::string SoftwareVersionUrl(const std::string& address) {
  return address + "version";
}
std::string FirmwareVersionUrl(const std::string& address) {
  return address + "/mouse/version";
}
std::string SoftwarePackageName(const std::string& version) {
  return "Mouse-Setup-" + version + ".zip";
}
std::string SoftwarePackageUrl(const std::string& address, const std::string& version) {
  return address + "//" + SoftwarePackageName(version);
}
std::string FirmwarePackageName(const std::string& version) {
  return "firmware-" + version + ".zip";
}
std::string FirmwarePackageUrl(const std::string& address, const std::string& version) {
  return address + "//mouse//" + FirmwarePackageName(version);
}
std::string FirmwareImageName(const std::string& version) {
  return "firmware-" + version + ".bin";
}
std::string InstallerName(const std::string& version) {
  return "Mouse-Setup-" + version;
}

namespace {

// Gets its result in three ways: a 304 reuses `known`, a 200 must parse as a version, and anything
// else becomes an error line. The outcome and the response (without its body) are copied in every
// case.
VersionCheck Check(const std::string& url, std::size_t max_length, const HttpOptions& options,
                   const std::string& known, const std::function<bool(const std::string&)>& newer) {
  VersionCheck check;
  HttpOptions o = options;
  o.max_bytes = 1024;  // a version is a few bytes; an error page is not read to its end
  const HttpResult r = FetchUrlText(url, o);
  check.outcome = r.outcome;
  check.response = r;
  check.response.body.clear();
  std::optional<std::string> latest;
  // A 304 with no known version is not answered: its error becomes "not modified".
  if (r.outcome == HttpOutcome::kNotModified && !known.empty()) {
    latest = known;
  } else if (r.ok()) {
    latest = ParseVersionAnswer(r.body, max_length);
    if (!latest) check.error = "the server's answer is not a version";
  } else {
    check.error = r.error.empty() ? OutcomeText(r.outcome) : r.error;
  }
  if (!latest) return check;
  check.answered = true;
  check.latest = *latest;
  check.newer = newer(*latest);
  return check;
}

}  // namespace

VersionCheck CheckSoftware(const std::string& address, const std::string& current,
                           const HttpOptions& options, const std::string& known) {
  return Check(SoftwareVersionUrl(address), kSoftwareVersionMax, options, known,
               [&](const std::string& latest) { return VersionCompare(current, latest) > 0; });
}

VersionCheck CheckFirmware(const std::string& address, const std::string& current,
                           const HttpOptions& options, const std::string& known) {
  return Check(FirmwareVersionUrl(address), kFirmwareVersionMax, options, known,
               [&](const std::string& latest) {
                 const std::optional<int> c = FirmwareCompare(current, latest);
                 return c.has_value() && *c > 0;
               });
}

// The fail lambda deletes the run folder, clears the path and returns a copy of fetch, so each
// early return hands back the error alone.
PackageFetch FetchPackage(const std::string& url, const std::string& temp_parent,
                          const std::string& wanted_name, const HttpOptions& options,
                          const ExtractLimits& limits) {
  PackageFetch fetch;
  fetch.folder = MakeRunFolder(temp_parent, "run-");
  if (fetch.folder.empty()) {
    fetch.error = "cannot create a folder under " + temp_parent;
    return fetch;
  }
  auto fail = [&](std::string why) {
    RemoveRunFolder(fetch.folder);
    fetch.folder.clear();
    fetch.ok = false;
    fetch.error = std::move(why);
    return fetch;
  };
  const std::string package = fetch.folder + "/package.zip";
  HttpOptions o = options;
  // The byte cap is the caller's limit, but no more than 64 MiB. A limit under 1024 is replaced by
  // the full 64 MiB: 4096 stays 4096, while 512 becomes 67108864.
  o.max_bytes = std::min<std::uint64_t>(o.max_bytes, kMaxPackageBytes);
  if (o.max_bytes < 1024) o.max_bytes = kMaxPackageBytes;
  // Validators are dropped because a 304 would leave no package to unpack.
  o.if_none_match.clear();
  o.if_modified_since.clear();
  const HttpResult r = DownloadUrlToFile(url, package, o);
  if (!r.ok())
    return fail("download failed: " +
                (r.error.empty() ? std::string(OutcomeText(r.outcome)) : r.error));

  // The digest fetch reuses the same limits without progress reporting, capped at 1024 bytes, far
  // above one hex digest line.
  HttpOptions digest_options = o;
  digest_options.progress = nullptr;
  digest_options.max_bytes = 1024;
  const HttpResult digest = FetchUrlText(url + ".sha256", digest_options);
  if (digest.ok()) {
    // "<hex digest>" or "<hex digest>  <name>"
    std::string expected = digest.body.substr(0, digest.body.find_first_of(" \t\r\n"));
    for (char& c : expected)
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    const std::optional<std::string> actual = Sha256OfFile(package);
    if (!actual || expected != *actual)
      return fail("the package does not match its published SHA-256");
  } else if (digest.outcome != HttpOutcome::kHttpError || digest.status != 404) {
    return fail("the package's SHA-256 cannot be fetched: " + digest.error);
  }

  const std::string unpacked = fetch.folder + "/files";
  if (::mkdir(unpacked.c_str(), 0700) != 0) return fail("cannot create " + unpacked);
  const ExtractResult x = ExtractZip(package, unpacked, limits);
  if (!x.ok) return fail("the package cannot be unpacked: " + x.error);
  ::unlink(package.c_str());
  struct stat st {};
  fetch.wanted = unpacked + "/" + wanted_name;
  // lstat does not follow links, so a symbolic link or a directory with the wanted name is
  // rejected.
  if (::lstat(fetch.wanted.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return fail("the package holds no " + wanted_name);
  fetch.ok = true;
  return fetch;
}

// Reads in 64 KiB chunks and checks the size after each one, so an oversized file is abandoned
// once it passes 1 MiB rather than read to its end.
std::optional<std::vector<std::uint8_t>> ReadFirmwareImage(const std::string& path,
                                                           std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::vector<std::uint8_t> image;
  std::vector<char> buf(65536);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    image.insert(image.end(), buf.begin(), buf.begin() + in.gcount());
    if (image.size() > kMaxImageBytes) {
      error = "the firmware image is larger than 1 MiB";
      return std::nullopt;
    }
  }
  // The loop ends with failbit set at end of file; only badbit marks a real read error.
  if (in.bad()) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  if (image.empty()) {
    error = "the firmware image is empty";
    return std::nullopt;
  }
  return image;
}

// The check is a plain prefix test: "/usr/lib/x" matches, while "/usr" without the slash and
// "/opt/x" do not.
bool IsPackagedInstall(const std::string& program_folder) {
  return program_folder.rfind("/usr/", 0) == 0;
}

}  // namespace qv::update
