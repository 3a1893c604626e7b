// Two threads writing through one store, as the UI thread and the device worker do.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "store/config_store.h"
#include "store_fixture.h"

namespace qv::test {
namespace {

TEST_F(StoreTest, TwoThreadsWriteThroughOneStore) {
  ASSERT_EQ(store_.AddProfile({0, "A", "", 0, 0}), 1);
  ASSERT_EQ(store_.AddProfile({0, "B", "", 0, 0}), 2);
  constexpr int kWrites = 300;
  std::atomic<int> failures{0};

  auto writer = [&](std::int32_t profile) {
    for (int i = 1; i <= kWrites; ++i) {
      if (!store_.SetConfigValue(profile, "dpi_group0_value", i)) ++failures;
      if (store_.GetConfigInt(profile, "dpi_group0_value") != i) ++failures;
      KeyAssignment a;
      a.profile = profile;
      a.key_code = i % 8;
      a.macro_value = i;
      if (store_.StoreAssignment(a) <= 0) ++failures;
      if (i % 50 == 0) {
        // Operations that hold the lock across several statements.
        if (!store_.DeleteAssignments(profile)) ++failures;
        const std::int32_t macro = store_.CreateMacro("m");
        MacroRecord r;
        r.macro_id = macro;
        if (store_.InsertRecords({r, r, r}) != 3) ++failures;
      }
    }
  };
  std::thread ui(writer, 1);
  std::thread worker(writer, 2);
  ui.join();
  worker.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(store_.GetConfigInt(1, "dpi_group0_value"), kWrites);
  EXPECT_EQ(store_.GetConfigInt(2, "dpi_group0_value"), kWrites);
  std::vector<MacroRecord> records;
  std::vector<Macro> macros;
  EXPECT_EQ(store_.ReadAllMacros(macros), 2 * kWrites / 50);
  for (const Macro& m : macros) EXPECT_EQ(store_.ReadRecords(m.macro_id, records), 3);
  EXPECT_THAT(RawQuery(File(), "PRAGMA integrity_check"), ::testing::ElementsAre("ok"));
}

// Closing and reopening (a model change) while another thread works must not tear an operation
// in half: every operation either runs on an open file or fails cleanly.
TEST_F(StoreTest, ModelSwitchDuringWritesIsSerialised) {
  ASSERT_EQ(store_.AddProfile({0, "A", "", 0, 0}), 1);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    int i = 0;
    while (!stop.load()) {
      store_.SetConfigValue(1, "dpi_index", ++i);
      std::string value;
      store_.GetConfigValue(1, "dpi_index", value);
    }
  });
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(store_.OpenForModel(folder_.path(), i % 2 == 0 ? "m2" : "m1"));
  }
  stop = true;
  worker.join();
  EXPECT_TRUE(store_.Close());
  EXPECT_THAT(RawQuery(File("m1"), "PRAGMA integrity_check"), ::testing::ElementsAre("ok"));
  EXPECT_THAT(RawQuery(File("m2"), "SELECT count(*) FROM t_configdata"),
              ::testing::ElementsAre("0"));
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// Every operation, open and close included, waits for a holder of the store's lock; a
// caller holding Lock() across several operations is therefore never interleaved.
TEST_F(StoreTest, OperationsWaitForTheLockHolder) {
  ASSERT_EQ(store_.AddProfile({0, "A", "", 0, 0}), 1);
  struct Case {
    const char* what;
    std::function<void(ConfigStore&, const std::string&)> run;
  };
  const Case cases[] = {
      {"DeleteAssignments", [](ConfigStore& s, const std::string&) { s.DeleteAssignments(1); }},
      {"SetConfigValue", [](ConfigStore& s, const std::string&) { s.SetConfigValue(1, "dpi_index", 2); }},
      {"OpenForModel", [](ConfigStore& s, const std::string& f) { s.OpenForModel(f, "m1"); }},
      {"Close", [](ConfigStore& s, const std::string&) { s.Close(); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store_.OpenForModel(folder_.path(), "m1"));
    std::atomic<bool> done{false};
    std::thread other;
    {
      auto lock = store_.Lock();
      other = std::thread([&] {
        c.run(store_, folder_.path());
        done = true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_FALSE(done.load()) << c.what << " ran while the lock was held";
    }
    other.join();
    EXPECT_TRUE(done.load()) << c.what;
  }
}

}  // namespace
}  // namespace qv::test
