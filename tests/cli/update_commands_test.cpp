// quorvexctl update check and firmware flash, in-process, against a server on 127.0.0.1 and the
// virtual mouse.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/update_commands.h"
#include "platform/folders.h"
#include "sim/firmware_receiver.h"
#include "update/test_http_server.h"
#include "update/zip_maker.h"

namespace qv::cli {
namespace {

// Exit code and the captured stdout and stderr text of one in-process run.
struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Parse failures become kExitUsage with the parse error as stderr, without running any command.
// The strings in words stay alive for the whole call, so the c_str pointers in args remain valid.
CliResult Cli(std::vector<std::string> words) {
  std::vector<const char*> args{"quorvexctl"};
  for (const std::string& w : words) args.push_back(w.c_str());
  GlobalOptions options;
  std::string error;
  CliResult run;
  if (!ParseGlobalOptions(static_cast<int>(args.size()), args.data(), options, error)) {
    run.status = kExitUsage;
    run.err = error;
    return run;
  }
  std::ostringstream out, err;
  // Never set, so each command runs to its end.
  std::atomic<bool> interrupted{false};
  run.status = RunCommand(options, ProgramFolder(), out, err, interrupted);
  run.out = out.str();
  run.err = err.str();
  return run;
}

class UpdateCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps separate test processes from sharing a folder.
    dir_ = std::filesystem::temp_directory_path() / ("qv-cli-update-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Writes an image of exactly size bytes (resize cuts or zero-pads it, so size 0 gives an empty
  // file) and returns its path.
  std::string Image(std::size_t size, std::uint16_t version, const std::string& code = "LN11") {
    auto image = sim::MakeFirmwareImage(code, version, size);
    image.resize(size);  // the maker never goes below its header
    const std::string path = (dir_ / ("img-" + std::to_string(size) + ".bin")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    return path;
  }
  test::TestHttpServer server_;
  std::filesystem::path dir_;
};

// The simulated type 111 mouse reports software 1.0.3 and firmware V1.03. An offered firmware
// version of "1FF" is shown as V1.FF.
TEST_F(UpdateCli, CheckPrintsCurrentAndOfferedVersions) {
  server_.ServeText("/software/version", "1.0.4\n");
  server_.ServeText("/firmware/lance/mouse/version", "1FF");
  const CliResult run =
      Cli({"--simulate=111:wired", "update", "check", "--server", server_.Base()});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_NE(run.out.find("software: 1.0.3, offered 1.0.4 (newer)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(", offered V1.FF (newer)"), std::string::npos) << run.out;

  // No valid answer is a failed check, never "up to date".
  server_.ServeText("/firmware/lance/mouse/version", "<html>Not Found</html>", 404);
  const CliResult failed =
      Cli({"--simulate=111:wired", "update", "check", "--server", server_.Base()});
  // A failed firmware check ends with kExitNoDevice and names the current version.
  EXPECT_EQ(failed.status, kExitNoDevice);
  EXPECT_NE(failed.out.find("firmware: V1.03, check failed"), std::string::npos) << failed.out;
  EXPECT_EQ(failed.out.find("up to date"), std::string::npos) << failed.out;
}

TEST_F(UpdateCli, FlashWritesTheImageWithProgressAndTheMouseReportsItsNewVersion) {
  const CliResult run =
      Cli({"--simulate=111:wired", "firmware", "flash", Image(4800, 0x0199), "--yes"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  // Progress lines start with a carriage return so each overwrites the last. Only the final 100 %
  // line ends with a newline.
  EXPECT_NE(run.out.find("\rflashing: 10 %"), std::string::npos);
  EXPECT_NE(run.out.find("\rflashing: 100 %\n"), std::string::npos);
  EXPECT_NE(run.out.find("the mouse reports V1.99"), std::string::npos) << run.out;
}

TEST_F(UpdateCli, FlashRefusals) {
  struct Case {
    std::vector<std::string> words;
    int status;
    const char* says;
  };
  // In order: a mouse reached through its receiver, an empty image, an image one byte over 1 MiB,
  // a missing image path, an unknown firmware action and a server that is not on this computer.
  const Case cases[] = {
      {{"--simulate=120:receiver", "firmware", "flash", Image(4800, 0x0199, "SX20"), "--yes"},
       kExitNoDevice,
       "through its receiver"},
      {{"--simulate=111:wired", "firmware", "flash", Image(0, 0x0199), "--yes"},
       kExitNoDevice,
       "empty"},
      {{"--simulate=111:wired", "firmware", "flash", Image((1u << 20) + 1, 0x0199), "--yes"},
       kExitNoDevice,
       "1 MiB"},
      {{"--simulate=111:wired", "firmware", "flash"}, kExitUsage, "no image file"},
      {{"--simulate=111:wired", "firmware", "write", "x"}, kExitUsage, "expected 'flash'"},
      {{"--simulate=111:wired", "update", "check", "--server", "http://192.0.2.1"},
       kExitUsage,
       "http on this computer"},
  };
  for (const Case& c : cases) {
    const CliResult run = Cli(c.words);
    EXPECT_EQ(run.status, c.status) << c.words[1] << ' ' << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Every refusal writes exactly one line to stderr.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(UpdateCliAddress, ServerReplacesSchemeHostAndPortOnly) {
  // The override supplies scheme, host and port, and the original keeps its path. A trailing slash
  // on the override does not double the slash, and an empty override leaves the address unchanged.
  EXPECT_EQ(RebaseAddress("https://update.quorvex.example/firmware/lance", "http://127.0.0.1:99"),
            "http://127.0.0.1:99/firmware/lance");
  EXPECT_EQ(RebaseAddress("https://update.quorvex.example/software/", "http://127.0.0.1:99/"),
            "http://127.0.0.1:99/software/");
  EXPECT_EQ(RebaseAddress("https://update.quorvex.example/x", ""),
            "https://update.quorvex.example/x");
}

}  // namespace
}  // namespace qv::cli
