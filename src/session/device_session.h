#pragma once
// The device side of the program, without any window: the worker thread and its task queue,
// the scan / select / read-back lifecycle, hot-plug and the mouse's own reports. The main
// window and `quorvexctl` both run on one of these; what happens is reported as typed events
// (SessionEvents) to whoever shows it.
//
// Threads: the worker runs the jobs (or, in `quorvexctl`, the command's own thread runs them
// directly with RunTask). The UI thread queues tasks, asks the snapshot of the device list and
// chooses models. Events are reported on the thread that runs the job. The task queue, the
// device manager and the configuration store each have their own lock; the shared state
// (DeviceMainDef) is atomic or locked per field.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "catalog/catalogue.h"
#include "core/app_codes.h"
#include "core/device_context.h"
#include "core/device_main_def.h"
#include "device/device_manager.h"
#include "device/hid_wait.h"
#include "performance/read_back.h"
#include "session/device_events.h"
#include "session/device_worker.h"
#include "session/task_queue.h"
#include "store/config_store.h"

namespace qv {

class AppContext;

// Waits of the worker and the jobs; tests and benchmarks shorten the slow ones.
struct SessionTimings {
  // Pause after each job.
  std::chrono::milliseconds step_pause{2};
  // Longest sleep of an idle worker: it wakes earlier for a task or a report of the mouse.
  std::chrono::milliseconds idle_wait{500};
  std::chrono::milliseconds arrival_pause{1};
  std::chrono::milliseconds removal_settle{500};
  std::chrono::milliseconds stop_wait{1000};
};

// Jobs of task codes the session does not run itself (keys, update, factory reset): the
// pages of the window register them. Runs on the worker; false when the code is not the
// runner's. For the profile switch (5) it is asked first, for the key part.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual bool RunTask(DeviceTask code, std::int32_t profile) = 0;
};

struct SessionOptions {
  DeviceManager* manager = nullptr;     // null: DeviceManager::Instance()
  ConfigStore* store = nullptr;         // null: ConfigStore::Instance()
  DeviceEventSource* events = nullptr;  // null: hot-plugging is not followed
  AppContext* app = nullptr;            // null: AppContext::Get()
  SessionTimings timings;
  // Called on the worker after each task's job (tests and benchmarks).
  std::function<void(DeviceTask)> on_task_done;
};

// The devices as the last job left them, for the UI thread: asking the device manager there
// could wait for a whole scan.
struct DeviceSnapshot {
  std::vector<DeviceRecord> records;
  bool IsTypeAvailable(std::int32_t type) const;
  int ConnectionOf(std::int32_t type) const;  // 0 wired, 1 receiver, -1 none
};

// The model a scan makes current: the remembered one when it is online, else the first online
// model in catalogue order, else the remembered one if the catalogue has it; 0 when none.
std::int32_t ChooseModel(const std::vector<DeviceRecord>& records,
                         const std::vector<std::int32_t>& catalogue_order, std::int32_t remembered);

class DeviceSession {
 public:
  DeviceSession(SessionOptions options, SessionEvents& events);
  ~DeviceSession();
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // The catalogue the device manager matches interfaces against; the session keeps a copy.
  void SetCatalogue(Catalogue catalogue);
  const Catalogue& GetCatalogue() const { return catalogue_; }

  // Follows device changes and starts the worker. Stop ends both (waiting at most the stop
  // wait for a running job); Join waits for a job that outlived it.
  void Start();
  bool Stop();
  void Join();
  void StartWorker();
  bool StopWorker();
  bool IsWorkerRunning() const { return worker_.IsRunning(); }
  bool IsWorkerThread() const { return worker_.IsWorkerThread(); }

  void QueueTask(DeviceTask code);
  TaskQueue& Tasks() { return queue_; }
  std::uint64_t TasksRun() const { return tasks_run_.load(); }
  std::uint64_t TasksQueued() const { return tasks_queued_.load(); }
  bool IsBusy() const { return busy_.load(); }
  // Worker wake-ups so far (idle benchmark).
  std::uint64_t Wakeups() const { return wakeups_.load(); }
  void AddTaskRunner(TaskRunner& runner);

  // ---- jobs: on the worker, or directly where there is none (quorvexctl) ----------------
  // One step of the worker: a task, else a look for the mouse's reports, else a wait.
  void Step();
  void RunTask(DeviceTask code);
  // Re-scan keeping the selection (tasks 1 and 2), removal follow-up (3), the read-back of a
  // model chosen on the home page (4).
  void RescanJob(DeviceTask code);
  void RemovalJob();
  void SelectAndReadBack();
  // Scans every interface, makes the chosen model current (remembered in DeviceType), and
  // reports the result; returns it too.
  DeviceScan ScanDevices();
  // Reads one unsolicited report (waiting at most `wait_ms`, 0: only look) and acts on it;
  // true when one came.
  bool HandleNotification(int wait_ms = 0);
  // A command sent through the receiver got no valid answer.
  void OnCommandFailure();
  // Selects the model: its database, description file and state. False when it cannot.
  bool SelectModelOf(std::int32_t type);

  // ---- hot-plug --------------------------------------------------------------------------
  void HandleDeviceChange(const DeviceChangeEvent& event);
  // Refills the device manager's catalogue when it differs from the session's.
  void RefreshCatalogue();

  // ---- UI thread ---------------------------------------------------------------------------
  DeviceSnapshot Snapshot() const;
  // The model chosen by the user becomes current: remembered, selected, and the device
  // manager follows on the worker in task order. No-op for the current model.
  void ChooseModelByUser(std::int32_t type);

  DeviceMainDef& State() { return state_; }
  const DeviceMainDef& State() const { return state_; }
  DeviceContext& Context() { return context_; }
  DeviceManager& Manager() { return *manager_; }
  ConfigStore& Store() { return *store_; }
  performance::SynchronisedTypes& SynchronisedModels() { return synced_; }

 private:
  void TakeSnapshot();
  void ReloadViews();
  void HandleConnectionReport(std::int32_t type, bool connected, int level, int state);
  void HandleStageReport(int count, int index);
  bool RunByRunners(DeviceTask code);
  bool Pause(std::chrono::milliseconds delay);

  SessionOptions options_;
  SessionEvents& events_;
  DeviceManager* manager_;
  ConfigStore* store_;
  AppContext& app_;
  DeviceMainDef state_;
  DeviceContext context_;
  performance::SynchronisedTypes synced_;
  Catalogue catalogue_;
  std::vector<std::int32_t> catalogue_order_;
  TaskQueue queue_;
  Waker waker_;  // set by QueueTask and StopWorker: ends the idle wait for the mouse
  DeviceWorker worker_;
  std::mutex runners_mutex_;
  std::vector<TaskRunner*> runners_;
  mutable std::mutex snapshot_mutex_;
  DeviceSnapshot snapshot_;

  std::atomic<bool> busy_{false};
  std::atomic<std::uint64_t> tasks_run_{0};
  std::atomic<std::uint64_t> tasks_queued_{0};
  std::atomic<std::uint64_t> wakeups_{0};
  // Re-scans queued or running; a removal is followed while one may still find the device.
  std::atomic<int> rescans_pending_{0};
};

}  // namespace qv
