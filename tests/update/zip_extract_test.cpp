/*
 * Checks ExtractZip against archives built by MakeZip. A plain package unpacks with private
 * permissions, while escaping names, link entries, special file types, links already in the
 * folder, size bombs, too many entries, damaged data and non-archives all fail. Each test gets a
 * fresh root with an empty out folder, and the looping tests recreate out between cases so
 * leftovers from one case cannot affect the next. MakeRunFolder and RemoveRunFolder are checked
 * for distinct 0700 folders and for removal that leaves link targets alone.
 */
#include "update/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "update/zip_maker.h"

namespace qv::update {
namespace {

using test::MakeZip;
using test::ZipEntry;
namespace fs = std::filesystem;

class Extract : public ::testing::Test {
 protected:
  // The pid and the test name keep temporary roots apart between runs and between tests.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qv-zip-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "out");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Zip() const { return (root_ / "p.zip").string(); }
  std::string Out() const { return (root_ / "out").string(); }
  bool OutIsEmpty() const { return fs::is_empty(root_ / "out"); }

  fs::path root_;
};

// The folder entry is not listed in files. Files come out 0600 and folders 0700, whatever the 0644
// and 0755 modes MakeZip writes.
TEST_F(Extract, PlainPackageUnpacksPrivately) {
  ASSERT_TRUE(MakeZip(Zip(), {{"firmware-106.bin", std::string(4800, 'f')},
                              {"notes/", ""},
                              {"notes/readme.txt", "hello"}}));
  const ExtractResult r = ExtractZip(Zip(), Out());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.files, (std::vector<std::string>{"firmware-106.bin", "notes/readme.txt"}));
  EXPECT_EQ(fs::file_size(root_ / "out" / "firmware-106.bin"), 4800u);
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "out" / "notes" / "readme.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((root_ / "out" / "notes").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Each bad name is paired with a good entry, and the whole extraction must still fail. Nothing may
// appear beside out or in /tmp.
TEST_F(Extract, EntryNamesThatLeaveTheFolderAreRefused) {
  const char* names[] = {"../escape.txt",
                         "a/../../escape.txt",
                         "/tmp/escape.txt",
                         "a\\..\\escape.txt",
                         "C:escape.txt",
                         "c:/escape.txt",
                         "./x",
                         "a//b",
                         "a/./b",
                         "..",
                         "line\nbreak"};
  for (const char* name : names) {
    fs::remove_all(root_ / "out");
    fs::create_directories(root_ / "out");
    ASSERT_TRUE(MakeZip(Zip(), {{"good.txt", "fine"}, {name, "bad"}})) << name;
    const ExtractResult r = ExtractZip(Zip(), Out());
    EXPECT_FALSE(r.ok) << name;
    EXPECT_FALSE(r.error.empty()) << name;
    EXPECT_FALSE(fs::exists(root_ / "escape.txt")) << name;
    EXPECT_FALSE(fs::exists("/tmp/escape.txt")) << name;
  }
}

// The link entry comes first and a file through it second, and no link may remain in out
// afterwards.
TEST_F(Extract, SymlinkEntryIsRefusedAndNothingGoesThroughIt) {
  ASSERT_TRUE(MakeZip(Zip(), {{"link", "/etc", true}, {"link/passwd", "owned"}}));
  const ExtractResult r = ExtractZip(Zip(), Out());
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "out" / "link")));
}

// The type bits are 0100000 for a regular file, 0020000 for a character device, 0010000 for a FIFO
// and 0140000 for a socket. Bare 0600 carries no type.
TEST_F(Extract, EntryTypeDecidesNotThePermissions) {
  struct Case {
    std::uint32_t mode;
    bool ok;
  };
  // Permissions without type bits (as some zip tools write them) are a plain file; a
  // device, a FIFO or a socket is not.
  for (const Case c : {Case{0600, true}, Case{0100600, true}, Case{0020644, false},
                       Case{0010644, false}, Case{0140644, false}}) {
    fs::remove_all(root_ / "out");
    fs::create_directories(root_ / "out");
    ZipEntry e{"file", "data"};
    e.unix_mode = c.mode;
    ASSERT_TRUE(MakeZip(Zip(), {e}));
    EXPECT_EQ(ExtractZip(Zip(), Out()).ok, c.ok) << std::oct << c.mode;
  }
}

// out/sub is a link to a sibling folder, and writing sub/file must fail rather than land in that
// folder.
TEST_F(Extract, ExistingLinkInTheFolderIsNeverFollowed) {
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "out" / "sub");
  ASSERT_TRUE(MakeZip(Zip(), {{"sub/file", "x"}}));
  EXPECT_FALSE(ExtractZip(Zip(), Out()).ok);
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

TEST_F(Extract, BombsAndTooManyEntriesAreCapped) {
  // 40 MiB of zeros pack into a few KiB.
  ASSERT_TRUE(MakeZip(Zip(), {{"zeros", std::string(40u << 20, '\0')}}));
  ExtractLimits limits;
  // The 8 MiB total cap trips even though the 64 MiB entry cap would allow the entry. The second
  // call shows the 1 MiB entry cap tripping on its own.
  limits.max_total_bytes = 8u << 20;
  limits.max_entry_bytes = 64u << 20;
  ExtractResult r = ExtractZip(Zip(), Out(), limits);
  EXPECT_FALSE(r.ok);
  limits.max_entry_bytes = 1u << 20;
  EXPECT_FALSE(ExtractZip(Zip(), Out(), limits).ok);

  std::vector<ZipEntry> many;
  // 65 one-byte entries exceed the default entry count, and out must stay empty.
  for (int i = 0; i < 65; ++i) many.push_back({"f" + std::to_string(i), "x"});
  ASSERT_TRUE(MakeZip(Zip(), many));
  fs::remove_all(root_ / "out");
  fs::create_directories(root_ / "out");
  r = ExtractZip(Zip(), Out());
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(OutIsEmpty());
}

TEST_F(Extract, DamagedEntryFailsTheWholePackage) {
  ASSERT_TRUE(MakeZip(
      Zip(), {{"a.txt", "first entry"}, {"b.bin", "PAYLOAD-MARKER-0123456789", false, true}}));
  ASSERT_TRUE(test::SpoilBytes(Zip(), "PAYLOAD-MARKER"));
  const ExtractResult r = ExtractZip(Zip(), Out());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("b.bin"), std::string::npos) << r.error;
}

TEST_F(Extract, NotAnArchiveAndEmptyArchiveFail) {
  { std::ofstream(Zip()) << "<html>Not Found</html>"; }
  EXPECT_FALSE(ExtractZip(Zip(), Out()).ok);
  ASSERT_TRUE(MakeZip(Zip(), {}));
  EXPECT_FALSE(ExtractZip(Zip(), Out()).ok);
}

TEST_F(Extract, RunFoldersAreFreshAndRemovedWhole) {
  const std::string a = MakeRunFolder((root_ / "temp").string(), "run-");
  const std::string b = MakeRunFolder((root_ / "temp").string(), "run-");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  // Two calls with the same prefix must give different folders.
  EXPECT_NE(a, b);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  { std::ofstream(a + "/x") << "x"; }
  fs::create_directories(root_ / "keep");
  { std::ofstream(root_ / "keep" / "k") << "k"; }
  // The link inside the run folder must be removed without deleting the file in its target.
  fs::create_directory_symlink(root_ / "keep", fs::path(a) / "link");
  EXPECT_TRUE(RemoveRunFolder(a));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_TRUE(fs::exists(root_ / "keep" / "k"));
}

}  // namespace
}  // namespace qv::update
