// The task queue, the worker thread and the task loop of the main window.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "session/device_worker.h"
#include "session/task_queue.h"
#include "main_window_fixture.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The queue is first in, first out and does not merge equal codes: pushing 9, 9, 1, 9 gives that
// same snapshot and pop order, and a fifth TryPop returns an empty optional.
TEST(TaskQueueTest, KeepsOrderAndDuplicates) {
  TaskQueue queue;
  for (DeviceTask code : {9, 9, 1, 9}) queue.Push(code);
  EXPECT_EQ(queue.Snapshot(), (std::vector<DeviceTask>{9, 9, 1, 9}));
  std::vector<DeviceTask> taken;
  while (auto code = queue.TryPop()) taken.push_back(*code);
  EXPECT_EQ(taken, (std::vector<DeviceTask>{9, 9, 1, 9}));
  EXPECT_FALSE(queue.TryPop());
}

// WaitForTask returns true as soon as a push arrives, well inside its 5s limit; after Interrupt it
// returns false at once despite the long limit, and after Resume an empty queue waits out 10ms and
// returns false.
TEST(TaskQueueTest, WaitEndsWhenATaskArrivesOrOnInterrupt) {
  TaskQueue queue;
  const auto start = Clock::now();
  std::thread pusher([&] {
    std::this_thread::sleep_for(20ms);
    queue.Push(4);
  });
  EXPECT_TRUE(queue.WaitForTask(5s));
  EXPECT_LT(Clock::now() - start, 2s);
  pusher.join();

  // The queue is emptied first, so the interrupted wait cannot return true because task 4 is still
  // queued.
  queue.Clear();
  queue.Interrupt();
  const auto again = Clock::now();
  EXPECT_FALSE(queue.WaitForTask(5s));
  EXPECT_LT(Clock::now() - again, 1s);
  // Resume lifts the interrupt; the false that follows comes from the empty queue timing out, not
  // from the interrupt.
  queue.Resume();
  EXPECT_FALSE(queue.WaitForTask(10ms));
}

// Stop waits at most its limit and returns false when the step outlives it; the thread is joined
// only by the later Join, after which the step has completed and the worker can be started again.
TEST(DeviceWorkerTest, StopIsBoundedAndTheThreadIsJoinedLater) {
  DeviceWorker worker;
  std::atomic<bool> in_step{false};
  std::atomic<bool> step_done{false};
  ASSERT_TRUE(worker.Start([&] {
    in_step = true;
    std::this_thread::sleep_for(600ms);  // a slow job that cannot be interrupted
    step_done = true;
  }));
  while (!in_step) std::this_thread::yield();
  // The clock starts only once the step is inside its sleep, so Stop is measured against a step
  // that cannot end for about 600ms.
  const auto start = Clock::now();
  EXPECT_FALSE(worker.Stop(100ms));  // the job goes on past the wait
  // Stop waited about 100ms while the step sleeps 600ms, so staying under 400ms shows that Stop
  // returned without waiting for the step.
  EXPECT_LT(Clock::now() - start, 400ms);
  // IsRunning is already false after the failed Stop, although the thread is still inside the
  // step; IsFinished is checked only after Join.
  EXPECT_FALSE(worker.IsRunning());
  worker.Join();
  EXPECT_TRUE(step_done);
  EXPECT_TRUE(worker.IsFinished());
  EXPECT_TRUE(worker.Start([] {}));  // and it may start again
  EXPECT_TRUE(worker.Stop(1s));
}

using WorkerLoopTest = MainWindowTest;

TEST_F(WorkerLoopTest, StartQueuesScanThenSoftwareCheck) {
  Start();
  ASSERT_TRUE(WaitIdle());
  // Task 1 is the window's own job; 23 goes to the update page.
  EXPECT_EQ(features_.Tasks(), (std::vector<DeviceTask>{task::kSoftwareCheck}));
  // Both start tasks count as run, but only one of them reaches the first page's RunTask.
  EXPECT_EQ(window_->TasksRun(), 2u);
  EXPECT_EQ(AppContext::Get().ReadSetting("DeviceType"), 101);  // nothing found to replace it
}

// Each queued code runs once, in queue order, and repeats are not merged: 9, 10, 9, 11, 9 write
// DPI stages, DPI colours, stages, report rate, stages.
TEST_F(WorkerLoopTest, TasksRunOnceEachInQueueOrder) {
  mouse_->PlugCable(kLance, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  // Writes made while the start tasks found the mouse are dropped, so only the queued tasks'
  // writes are compared.
  backend_->ClearWrites();
  for (DeviceTask code : {9, 10, 9, 11, 9}) window_->QueueTask(code);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(backend_->Writes(),
            (std::vector<std::uint8_t>{protocol::kSetDpiStages, protocol::kSetDpiColours,
                                       protocol::kSetDpiStages, protocol::kSetReportRate,
                                       protocol::kSetDpiStages}));
}

// Codes the loop does not act on are still counted and taken off the queue: all six count toward
// TasksRun, and only code 9 writes anything.
TEST_F(WorkerLoopTest, UnknownCodesAreConsumedAndTheNextTaskRuns) {
  mouse_->PlugCable(kLance, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  backend_->ClearWrites();
  const std::uint64_t before = window_->TasksRun();
  for (DeviceTask code : {7, 14, 19, 25, -1, 9}) window_->QueueTask(code);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(window_->TasksRun() - before, 6u);
  EXPECT_EQ(backend_->Writes(), (std::vector<std::uint8_t>{protocol::kSetDpiStages}));
}

// With no device, neither the scan counter nor the read counter moves over 300ms, and nothing is
// written.
TEST_F(WorkerLoopTest, WithoutADeviceTheWorkerOnlySleeps) {
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(window_->DevicePresent());
  const int enumerations = backend_->enumerations.load();
  const int reads = backend_->reads.load();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(backend_->enumerations.load(), enumerations);
  EXPECT_EQ(backend_->reads.load(), reads);
  EXPECT_TRUE(backend_->Writes().empty());
}

// The first page sleeps 2.5s inside the firmware upgrade task; CloseDialog gives up waiting after
// about a second, between 900ms and 1800ms, yet the window and its tray icon are gone.
TEST_F(WorkerLoopTest, ClosingDuringALongJobWaitsAboutASecond) {
  features_.slow_task = task::kFirmwareUpgrade;
  features_.slow_for = 2500ms;
  Start();
  ASSERT_TRUE(WaitIdle());
  window_->QueueTask(task::kFirmwareUpgrade);
  // IsBusy turns true once the worker is inside the task, so the close begins during the sleep.
  ASSERT_TRUE(WaitFor([&] { return window_->IsBusy(); }));
  const auto start = Clock::now();
  window_->CloseDialog();
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 1800ms);
  EXPECT_FALSE(window_->IsCreated());
  EXPECT_FALSE(window_->Tray().IsAdded());
  window_.reset();  // joins the job that is still running
}

}  // namespace
}  // namespace qv::test
