/*
 * Tests the folder tree a simulated run uses in place of the user's data and config homes. Without
 * a state file, Make creates a fresh owner-only temporary root, which is deleted with its contents
 * when the object is destroyed. With a state file, the root is the state path plus ".d/" and is
 * kept and found again on later runs. ApplyTo points an Environment's data and config homes at
 * data/ and config/ under the root. Make refuses any existing folder it cannot recognise as its
 * own and names that folder in its error text.
 */
#include "platform/sim_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/ctx_test_util.h"

namespace qv {
namespace {

using test::TempDir;

// Returns the permission bits of the path itself; lstat does not follow a symlink. The zeroed stat
// gives 0 if the call fails, and the failure is also recorded.
int ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(SimulationFolders, WithoutStateFileAFreshTemporaryFolderGoesAtTheEnd) {
  std::string error;
  // Two Make calls with an empty state path must give distinct roots.
  auto first = SimulationFolders::Make("", error);
  auto second = SimulationFolders::Make("", error);
  ASSERT_TRUE(first && second) << error;
  EXPECT_TRUE(first->temporary());
  EXPECT_NE(first->root(), second->root());
  EXPECT_EQ(first->root().back(), '/');
  // 0700 means only the owner can enter or list the root.
  EXPECT_EQ(ModeOf(first->root()), 0700);

  Environment env;
  // A real-looking data home that ApplyTo must override.
  env.Set("XDG_DATA_HOME", "/home/someone/.local/share");
  first->ApplyTo(env);
  EXPECT_EQ(DataHome(env), first->root() + "data/");
  EXPECT_EQ(ConfigHome(env), first->root() + "config/");

  const std::string root = first->root();
  // A nested file checks that removal on reset is recursive, not limited to empty folders.
  test::WriteFile(DataHome(env) + "Quorvex Files/db/x.db", "data");
  // Destroying the object deletes the temporary root.
  first.reset();
  EXPECT_FALSE(test::Exists(root));
}

TEST(SimulationFolders, WithStateFileTheFolderBesideItIsKeptAndFoundAgain) {
  TempDir dir;
  const std::string state = dir / "mouse.state";
  std::string error;
  {
    // The object lives inside a scope, so it is destroyed before the second Make; a kept folder
    // must survive that.
    auto folders = SimulationFolders::Make(state, error);
    ASSERT_TRUE(folders) << error;
    EXPECT_FALSE(folders->temporary());
    EXPECT_EQ(folders->root(), state + ".d/");
    EXPECT_EQ(ModeOf(folders->root()), 0700);
    test::WriteFile(folders->root() + "data/kept", "1");
  }
  // Found again: the file written through the earlier object is still there.
  auto again = SimulationFolders::Make(state, error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(test::ReadFile(again->root() + "data/kept"), "1");
}

TEST(SimulationFolders, RelativeStateFileGivesAnAbsoluteFolder) {
  // Relative XDG values are ignored, so the folder must be absolute to be used at all.
  EXPECT_EQ(SimulationFolders::KeptFolderFor("m.state"),
            (std::filesystem::current_path() / "m.state.d/").string());
  // Dot-dot parts are resolved: /a/b/../m.state gives /a/m.state.d/.
  EXPECT_EQ(SimulationFolders::KeptFolderFor("/a/b/../m.state"), "/a/m.state.d/");
}

TEST(SimulationFolders, AFolderThatIsNotOursIsRefusedAndLeftAlone) {
  const struct {
    const char* what;
    // prepare receives the folder Make will inspect, plus a second state path it may use to build
    // a genuine folder elsewhere.
    std::function<void(const std::string& folder, const std::string& elsewhere)> prepare;
  } cases[] = {
      {"plain folder", [](const std::string& f, const std::string&) { test::CreateFolder(f); }},
      {"file", [](const std::string& f, const std::string&) { test::WriteFile(f, "x"); }},
      {"link to a marked folder",
       [](const std::string& f, const std::string& elsewhere) {
         std::string error;
         // Builds a real marked folder for other.state, then makes the expected folder a symlink
         // to it. Make must refuse the link even though its target is valid.
         ASSERT_TRUE(SimulationFolders::Make(elsewhere, error)) << error;
         ASSERT_EQ(::symlink((elsewhere + ".d").c_str(), f.c_str()), 0);
       }},
      {"marked but open to others",
       [](const std::string& f, const std::string&) {
         test::CreateFolder(f);
         // Having the marker file is not enough; the 0755 mode set next gets the folder refused.
         test::WriteFile(f + "/.quorvex-simulation", "");
         ::chmod(f.c_str(), 0755);
       }},
      {"missing parent", [](const std::string&, const std::string&) {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // In this case the state file sits under a folder that does not exist, so prepare does
    // nothing.
    const bool missing_parent = std::string(c.what) == "missing parent";
    const std::string state = missing_parent ? dir / "none/m.state" : dir / "m.state";
    const std::string folder = state + ".d";
    c.prepare(folder, dir / "other.state");
    std::string error;
    EXPECT_FALSE(SimulationFolders::Make(state, error)) << c.what;
    // The error text must name the refused folder.
    EXPECT_NE(error.find(folder), std::string::npos) << c.what << ": " << error;
    if (!missing_parent) {
      // Nothing was put into what was there.
      EXPECT_FALSE(test::Exists(folder + "/data")) << c.what;
      // Also checks that nothing was created through the symlink in its target.
      EXPECT_FALSE(test::Exists(dir / "other.state.d/data")) << c.what;
    }
  }
}

}  // namespace
}  // namespace qv
