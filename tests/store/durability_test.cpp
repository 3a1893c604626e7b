// A process killed in the middle of a burst of writes must leave a sound database that holds
// every write that had returned. The child writes and reports each finished write through a
// pipe; the parent kills it without warning and checks the file.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "store/config_store.h"
#include "store_fixture.h"

namespace qv::test {
namespace {

constexpr int kProfiles = 4;

// Slot s of the rows the child rewrites: (profile, key) of default row s % 39.
std::pair<std::int32_t, std::string> Slot(std::int32_t seq) {
  const auto rows = DefaultConfigRows();
  const auto count = static_cast<std::int32_t>(rows.size()) * kProfiles;
  const std::int32_t slot = seq % count;
  return {1 + slot / static_cast<std::int32_t>(rows.size()),
          std::string(rows[static_cast<std::size_t>(slot) % rows.size()].key)};
}

[[noreturn]] void RunWriter(const std::string& folder, int out, std::int32_t first) {
  ConfigStore store;
  if (!store.OpenForModel(folder, "dur")) _exit(2);
  for (std::int32_t seq = first;; ++seq) {
    const auto [profile, key] = Slot(seq);
    if (!store.SetConfigValue(profile, key, seq)) _exit(3);
    if (seq % 7 == 0) {
      MacroRecord r;
      r.macro_id = 1;
      r.value = seq;
      if (store.AddRecord(r) <= 0) _exit(4);
    }
    if (write(out, &seq, sizeof seq) != static_cast<ssize_t>(sizeof seq)) _exit(5);
  }
}

TEST(StoreDurability, KilledWriterLosesNothingThatReturned) {
  TempFolder folder;
  {
    ConfigStore store;
    ASSERT_TRUE(store.OpenForModel(folder.path(), "dur"));
    for (int p = 1; p <= kProfiles; ++p) ASSERT_EQ(store.AddProfile({0, "P", "", 0, 0}), p);
    ASSERT_EQ(store.CreateMacro("events"), 1);
  }

  std::int32_t next = 1;
  const int kill_after[] = {150, 700, 3};
  for (int round = 0; round < 3; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      RunWriter(folder.path(), fds[1], next);
    }
    close(fds[1]);

    std::vector<std::int32_t> reported;
    std::int32_t seq = 0;
    bool killed = false;
    for (;;) {
      const ssize_t n = read(fds[0], &seq, sizeof seq);
      if (n < 0 && errno == EINTR) continue;
      if (n != static_cast<ssize_t>(sizeof seq)) break;  // end of pipe: child is gone
      reported.push_back(seq);
      if (!killed && static_cast<int>(reported.size()) == kill_after[round]) {
        kill(child, SIGKILL);
        killed = true;  // keep draining: writes reported before the kill still count
      }
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "writer ended on its own with status " << status;
    ASSERT_GE(static_cast<int>(reported.size()), kill_after[round]);

    const std::string file = folder.path() + "dur_data1.db";
    ConfigStore store;
    ASSERT_TRUE(store.OpenForModel(folder.path(), "dur"));
    {
      auto lock = store.Lock();
      SQLiteStatement st;
      ASSERT_EQ(store.connection().Prepare(st, "PRAGMA integrity_check"), SQLITE_OK);
      ASSERT_EQ(st.Step(), SQLITE_ROW);
      EXPECT_EQ(st.GetText(0), "ok") << "round " << round;
    }

    // Each slot holds its last reported value, or one written after it that had not been
    // reported yet when the child died.
    std::map<std::pair<std::int32_t, std::string>, std::int32_t> last;
    for (std::int32_t s : reported) last[Slot(s)] = s;
    for (const auto& [slot, s] : last) {
      const std::int32_t stored = store.GetConfigInt(slot.first, slot.second);
      EXPECT_GE(stored, s) << slot.second << " of profile " << slot.first;
      EXPECT_EQ(Slot(stored), slot);
    }
    std::vector<MacroRecord> events;
    store.ReadRecords(1, events);
    std::set<std::int32_t> values;
    for (const MacroRecord& r : events) values.insert(r.value);
    for (std::int32_t s : reported) {
      if (s % 7 == 0) {
        EXPECT_TRUE(values.count(s)) << "event " << s << " lost";
      }
    }
    next = reported.back() + 1000;  // later rounds write values no earlier round wrote
  }
}

}  // namespace
}  // namespace qv::test
