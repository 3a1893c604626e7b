/*
 * Exercises the update service against a local TestHttpServer: the address builders, CheckSoftware
 * and CheckFirmware, FetchPackage with digest checks, and flashing a downloaded image through a
 * DeviceManager backed by a virtual mouse. The Packages fixture gives each test its own temporary
 * folder and a server that serves zips built by MakeZip as raw bytes. Quick keeps the HTTP
 * timeouts short so that failing cases end within seconds.
 */
#include "update/update_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "device/device_manager.h"
#include "sim/virtual_mouse.h"
#include "update/firmware_transfer.h"
#include "update/sha256.h"
#include "update/test_http_server.h"
#include "update/zip_maker.h"

namespace qv::update {
namespace {

using namespace std::chrono_literals;
using test::TestHttpServer;
namespace fs = std::filesystem;

// The 1000 ms stall timeout makes a silent server fail the fetch quickly, well inside the 5000 ms
// total.
HttpOptions Quick() {
  HttpOptions o;
  o.connect_timeout = 2000ms;
  o.stall_timeout = 1000ms;
  o.total_timeout = 5000ms;
  return o;
}

// A missing file yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The builders join parts as given, so slashes from a trailing slash stay doubled. The test server
// matches paths exactly, so the served paths below must copy this form byte for byte.
TEST(UpdateAddresses, PathsAppendedToTheConfiguredAddresses) {
  EXPECT_EQ(SoftwareVersionUrl("https://u.example/software/"),
            "https://u.example/software/version");
  EXPECT_EQ(FirmwareVersionUrl("https://u.example/firmware/lance"),
            "https://u.example/firmware/lance/mouse/version");
  EXPECT_EQ(SoftwarePackageUrl("https://u.example/software/", "1.0.4"),
            "https://u.example/software///Mouse-Setup-1.0.4.zip");
  EXPECT_EQ(FirmwarePackageUrl("https://u.example/firmware/lance", "106"),
            "https://u.example/firmware/lance//mouse//firmware-106.zip");
  EXPECT_EQ(FirmwareImageName("106"), "firmware-106.bin");
}

// Each case re-serves the version path and checks it against current "1.0.3". Whenever there is no
// answer, the error text must be set.
TEST(VersionChecks, OnlyAValidNewerVersionIsOffered) {
  TestHttpServer server;
  const std::string sw = server.Base() + "/software/";
  struct Case {
    const char* body;
    int status;
    bool answered;
    bool newer;
  };
  const Case cases[] = {
      {"1.0.10\n", 200, true, true},
      {"1.0.3", 200, true, false},
      {"1.0", 200, true, false},  // fewer parts: older, never a downgrade offer
      {"0.9.9", 200, true, false},
      {"1.0.4", 404, false, false},  // a Not Found page is no version
      {"<html>x</html>", 200, false, false},
      {"12345678901", 200, false, false},
  };
  // Reusing one server shows that each ServeText replaces the previous answer for the path.
  for (const Case& c : cases) {
    server.ServeText("/software/version", c.body, c.status);
    const VersionCheck check = CheckSoftware(sw, "1.0.3", Quick());
    EXPECT_EQ(check.answered, c.answered) << c.body << ' ' << c.status;
    EXPECT_EQ(check.newer, c.newer) << c.body << ' ' << c.status;
    if (!c.answered) {
      EXPECT_FALSE(check.error.empty());
    }
  }

  const std::string fw = server.Base() + "/firmware/lance";
  // Firmware version files sit under "/mouse/version" below the configured address.
  server.ServeText("/firmware/lance/mouse/version", "106");
  VersionCheck check = CheckFirmware(fw, "105", Quick());
  EXPECT_TRUE(check.answered);
  EXPECT_TRUE(check.newer);
  EXPECT_EQ(check.latest, "106");
  // No answer is a failed check, never "up to date".
  server.ServeText("/firmware/lance/mouse/version", "", 503);
  check = CheckFirmware(fw, "105", Quick());
  EXPECT_FALSE(check.answered);
  EXPECT_FALSE(check.error.empty());
}

class Packages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep parallel runs and separate tests apart. The folder is removed
    // first in case an earlier run left it behind.
    root_ = fs::temp_directory_path() /
            ("qv-pkg-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Serves a zip of these entries at `path`.
  std::string ServeZip(const std::string& path, const std::vector<test::ZipEntry>& entries) {
    // The zip is written to disk, read back and served as a 200 body. The bytes are returned so
    // the test can hash exactly what was served.
    const std::string zip = (root_ / "made.zip").string();
    EXPECT_TRUE(test::MakeZip(zip, entries));
    const std::string bytes = ReadFile(zip);
    server_.ServeText(path, bytes);
    return bytes;
  }
  std::string Temp() const { return (root_ / "temp").string(); }
  // True when temp is absent or empty, which shows that a failed fetch left no run folder behind.
  bool TempIsEmpty() const { return !fs::exists(root_ / "temp") || fs::is_empty(root_ / "temp"); }

  TestHttpServer server_;
  fs::path root_;
};

TEST_F(Packages, DigestNextToThePackageMustMatch) {
  const std::string path = "/software///Mouse-Setup-1.0.4.zip";
  const std::string url = server_.Base() + path;
  const std::string bytes = ServeZip(path, {{"Mouse-Setup-1.0.4", "#!/bin/sh\n"}});
  // The good digest is the SHA-256 of exactly the served bytes.
  const std::string good =
      Sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});

  // No digest published (404): the package is taken as it is.
  PackageFetch f = FetchPackage(url, Temp(), "Mouse-Setup-1.0.4", Quick());
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(ReadFile(f.wanted), "#!/bin/sh\n");
  EXPECT_TRUE(RemoveRunFolder(f.folder));

  server_.ServeText(path + ".sha256", good + "  Mouse-Setup-1.0.4.zip\n");
  f = FetchPackage(url, Temp(), "Mouse-Setup-1.0.4", Quick());
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_TRUE(RemoveRunFolder(f.folder));

  std::string bad = good;
  // Changes the first hex digit to another digit, so the digest stays well-formed hex but no
  // longer matches.
  bad[0] = bad[0] == '0' ? '1' : '0';
  server_.ServeText(path + ".sha256", bad);
  f = FetchPackage(url, Temp(), "Mouse-Setup-1.0.4", Quick());
  EXPECT_FALSE(f.ok);
  EXPECT_TRUE(TempIsEmpty());

  // A digest that cannot be fetched is no licence to skip the check.
  server_.ServeText(path + ".sha256", "", 503);
  EXPECT_FALSE(FetchPackage(url, Temp(), "Mouse-Setup-1.0.4", Quick()).ok);
  EXPECT_TRUE(TempIsEmpty());
}

// The archive holds only a differently named image, so the fetch fails and its error names the
// file it wanted.
TEST_F(Packages, PackageWithoutTheExpectedFileLeavesNothing) {
  const std::string path = "/fw//mouse//firmware-106.zip";
  ServeZip(path, {{"firmware-999.bin", "x"}});
  const PackageFetch f = FetchPackage(server_.Base() + path, Temp(), "firmware-106.bin", Quick());
  EXPECT_FALSE(f.ok);
  EXPECT_NE(f.error.find("firmware-106.bin"), std::string::npos);
  EXPECT_TRUE(TempIsEmpty());
}

// Runs the whole path: the simulator reports a release, the server offers release + 1, and the
// downloaded image is flashed. After re-enumeration the device must report the new release.
TEST_F(Packages, OfferedFirmwareIsDownloadedFlashedAndReported) {
  auto sim = std::make_shared<sim::VirtualMouse>();
  DeviceManager manager(sim);
  DeviceTimings t;
  t.answer_reads = 5;
  t.answer_read_timeout_ms = 5;
  manager.SetTimings(t);
  // The manager must know every default model's identities to recognise the plugged simulator.
  for (const sim::ModelDescription& m : sim::DefaultModels())
    for (const CatalogueEntry& e : m.identities) manager.AddCatalogueEntry(e);
  sim->PlugCable(111, true);
  manager.EnumerateDevices();
  manager.SetReady(true);
  manager.SetCurrentDeviceType(111);
  std::vector<DeviceRecord> records;
  ASSERT_TRUE(manager.DevicesOfCurrentType(records));
  std::uint32_t release = 0;
  ASSERT_TRUE(manager.ReleaseOfMode(0, release));
  char current[8];
  // Upper-case hex without leading zeros, e.g. 0x105 gives "105", the form CheckFirmware compares.
  std::snprintf(current, sizeof current, "%X", release);

  const std::string address = server_.Base() + "/firmware/lance";
  const unsigned next = release + 1;
  char latest_text[8];
  std::snprintf(latest_text, sizeof latest_text, "%X", next);
  server_.ServeText("/firmware/lance/mouse/version", latest_text);
  const auto image =
      sim::MakeFirmwareImage(records.front().model_code, static_cast<std::uint16_t>(next), 4800);
  // The double slashes match what FirmwarePackageUrl produces, as the first test pins.
  ServeZip("/firmware/lance//mouse//" + FirmwarePackageName(latest_text),
           {{FirmwareImageName(latest_text), std::string(image.begin(), image.end())}});

  const VersionCheck check = CheckFirmware(address, current, Quick());
  ASSERT_TRUE(check.newer);
  std::vector<int> download_progress;
  HttpOptions o = Quick();
  o.progress = [&](int p) { download_progress.push_back(p); };
  const PackageFetch f = FetchPackage(FirmwarePackageUrl(address, check.latest), Temp(),
                                      FirmwareImageName(check.latest), o);
  ASSERT_TRUE(f.ok) << f.error;
  // The last progress value reported must be 100.
  EXPECT_EQ(download_progress.back(), 100);
  std::string error;
  const auto read = ReadFirmwareImage(f.wanted, error);
  ASSERT_TRUE(read.has_value()) << error;
  // The run folder can go before flashing because the image is already held in memory.
  EXPECT_TRUE(RemoveRunFolder(f.folder));

  FlashOptions flash;
  // No erase pause, so that the flash runs fast in the test.
  flash.erase_pause = 0ms;
  EXPECT_EQ(FlashImage(manager, *read, flash), FlashOutcome::kDone);
  manager.CloseAll();
  // Re-enumerating makes the release below come from the device again, not from a value read
  // earlier.
  manager.EnumerateDevices();
  manager.SetReady(true);
  ASSERT_TRUE(manager.ReleaseOfMode(0, release));
  EXPECT_EQ(release, next);
}

// Sizes from 1 to kMaxImageBytes inclusive are accepted. 0 and kMaxImageBytes + 1 are refused with
// an error, and so is a missing file.
TEST(FirmwareImageFile, EmptyAndOversizedFilesAreRefused) {
  const fs::path dir = fs::temp_directory_path() / ("qv-img-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    std::size_t size;
    bool ok;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{4800, true}, Case{kMaxImageBytes, true},
                       Case{kMaxImageBytes + 1, false}}) {
    const fs::path p = dir / "img.bin";
    { std::ofstream(p, std::ios::binary) << std::string(c.size, 'x'); }
    std::string error;
    const auto image = ReadFirmwareImage(p.string(), error);
    EXPECT_EQ(image.has_value(), c.ok) << c.size;
    if (image) {
      EXPECT_EQ(image->size(), c.size);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  std::string error;
  EXPECT_FALSE(ReadFirmwareImage((dir / "missing").string(), error).has_value());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qv::update
