// The ordered queue to the UI thread: model changes for the renderer and posted window
// messages arrive in the order they were made, from any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ui/dui.h"
#include "support/ui_test_support.h"

namespace {

using DUI::ChangeKind;
using qv::test::RecordingDialog;

// Records what it is told, in one sequence with the messages the dialog receives.
struct Event {
  // id and kind come from an applied change; a posted message is recorded with id 0 and kRedraw so
  // that both kinds fit one comparable sequence.
  int id = 0;
  ChangeKind kind = ChangeKind::kRedraw;
  unsigned msg = 0;  // non-zero for a posted message
  friend bool operator==(const Event&, const Event&) = default;
};

// Installed through ScopedObserver: OnQueued is counted to show the model wakes the renderer when
// something is queued, Apply appends to the shared event list, and OnWindowGone keeps each window
// reported as destroyed.
class Recorder : public DUI::ChangeObserver {
 public:
  void OnQueued() override { ++wakes; }
  void Apply(const DUI::Change& c) override {
    events->push_back({c.id, c.kind, 0});
    // A renderer reads the state back from the model while applying.
    if (c.control != nullptr) (void)c.control->IsVisible();
  }
  void OnWindowGone(DUI::MWindow* window) override { gone.push_back(window); }
  std::vector<Event>* events = nullptr;
  std::vector<DUI::MWindow*> gone;
  std::atomic<int> wakes{0};
};

// Writes each window message into the same list the Recorder fills, so the order of model changes
// and posted messages can be compared as one sequence.
class SequencedDialog : public DUI::MDialog {
 public:
  std::int64_t OnWindowMessage(unsigned msg, std::int64_t, std::int64_t) override {
    events->push_back({0, ChangeKind::kRedraw, msg});
    return 0;
  }
  std::vector<Event>* events = nullptr;
};

class QueueTest : public ::testing::Test {
 protected:
  // events_ is bound before any test body runs; pumping here drops whatever earlier tests left
  // queued, so PendingCount and the Pump counts start from zero.
  void SetUp() override {
    recorder_.events = &events_;
    DUI::Manager::Pump();  // leftovers of other tests
  }
  std::vector<Event> events_;
  Recorder recorder_;
};

TEST_F(QueueTest, ChangesAndPostedMessagesArriveInTheOrderMade) {
  SequencedDialog dlg;
  dlg.events = &events_;
  DUI::MText* text = nullptr;
  DUI::MProgress* bar = nullptr;
  {
    // Changes are queued for the renderer only while the observer is installed; the scope ends
    // after the pump, so the checks below see no later changes.
    DUI::ScopedObserver observe(recorder_);
    text = dlg.CreateControlAs<DUI::MText>("MText", 31, {});
    bar = dlg.CreateControlAs<DUI::MProgress>("MProgress", 32, {});
    text->SetTitle("Downloading");
    dlg.PostMessage(1694, 10);
    bar->SetProgress(10);
    text->SetTitle("Downloading");  // no change, nothing to redraw
    dlg.PostMessage(1692);
    text->SetVisible(false);

    EXPECT_TRUE(events_.empty());  // nothing is applied before the pump
    EXPECT_GT(recorder_.wakes.load(), 0);
    // Seven items: the two creations, the first title, message 1694, the progress, message 1692
    // and the hide; the repeated title adds none.
    EXPECT_EQ(DUI::Manager::Pump(), 7u);
  }
  EXPECT_EQ(events_, (std::vector<Event>{{31, ChangeKind::kCreated, 0},
                                         {32, ChangeKind::kCreated, 0},
                                         {31, ChangeKind::kText, 0},
                                         {0, ChangeKind::kRedraw, 1694},
                                         {32, ChangeKind::kValue, 0},
                                         {0, ChangeKind::kRedraw, 1692},
                                         {31, ChangeKind::kVisible, 0}}));
  EXPECT_EQ(DUI::Manager::PendingCount(), 0u);
}

// With no observer installed the title change is not queued, so the one pending item is the posted
// message, delivered with both parameters.
TEST_F(QueueTest, WithoutRendererOnlyMessagesAreQueued) {
  RecordingDialog dlg;
  auto* text = dlg.CreateControlAs<DUI::MText>("MText", 1, {});
  text->SetTitle("a");
  dlg.PostMessage(2022, 1, 2);
  EXPECT_EQ(DUI::Manager::PendingCount(), 1u);
  EXPECT_EQ(DUI::Manager::Pump(), 1u);
  EXPECT_EQ(dlg.messages, (std::vector<RecordingDialog::Message>{{2022, 1, 2}}));
}

// 1710 is posted while 1709 is being delivered; each Pump delivers only what was queued before it
// started, so the first returns 1 and the second delivers 1710.
TEST_F(QueueTest, MessagePostedByAHandlerWaitsForTheNextPump) {
  struct Reposting : RecordingDialog {
    std::int64_t OnWindowMessage(unsigned msg, std::int64_t w, std::int64_t l) override {
      RecordingDialog::OnWindowMessage(msg, w, l);
      if (msg == 1709) PostMessage(1710);
      return 0;
    }
  } dlg;
  dlg.PostMessage(1709);
  EXPECT_EQ(DUI::Manager::Pump(), 1u);
  EXPECT_EQ(dlg.messages.size(), 1u);
  EXPECT_EQ(DUI::Manager::Pump(), 1u);
  EXPECT_EQ(dlg.messages.back().msg, 1710u);
}

// gone's creation, its title change and its message are dropped when it is destroyed, so the pump
// delivers only keeper's message and Apply is never called.
TEST_F(QueueTest, DestroyedWindowsGetNothingDelivered) {
  RecordingDialog keeper;
  {
    DUI::ScopedObserver observe(recorder_);
    auto gone = std::make_unique<RecordingDialog>();
    gone->CreateControlAs<DUI::MText>("MText", 5, {})->SetTitle("x");
    gone->PostMessage(1692);
    keeper.PostMessage(1694);
    DUI::MWindow* raw = gone.get();
    gone.reset();
    EXPECT_EQ(recorder_.gone, std::vector<DUI::MWindow*>{raw});  // told at once, exactly once
    EXPECT_EQ(DUI::Manager::Pump(), 1u);
  }
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(keeper.messages.size(), 1u);
}

// The device worker sets texts and progress while the UI thread clicks and pumps; run under
// ThreadSanitizer this checks that the model's lock covers both paths.
TEST_F(QueueTest, WorkerUpdatesWhileTheUserClicks) {
  // On each click the handler reads the progress bar and sets a title, touching the model from the
  // UI thread while the worker writes to it.
  struct Dlg : DUI::MDialog {
    int OnMessage(int id, int code, int) override {
      if (id == 48 && code == DUI::kNotifyActivate) {
        ++clicks;
        (void)GetControlAs<DUI::MProgress>(33)->GetProgress();
        GetControlAs<DUI::MText>(32)->SetTitle("clicked");
      }
      return 0;
    }
    std::int64_t OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t) override {
      if (msg == 1694) {
        // The worker posts 1694 with wparam 0, 10, ..., 2000 in rising order; any decrease means
        // messages were reordered.
        if (wparam < last_progress) ordered = false;
        last_progress = wparam;
      }
      return 0;
    }
    int clicks = 0;
    std::int64_t last_progress = -1;
    bool ordered = true;
  } dlg;
  events_.reserve(100000);
  DUI::ScopedObserver observe(recorder_);
  dlg.CreateControl("MButton", 48, {});
  auto* text = dlg.CreateControlAs<DUI::MText>("MText", 31, {});
  dlg.CreateControl("MText", 32, {});
  auto* bar = dlg.CreateControlAs<DUI::MProgress>("MProgress", 33, {});

  constexpr int kSteps = 2000;
  // kSteps + 1 iterations, i from 0 to 2000; 201 messages are posted, the last one with wparam
  // 2000.
  std::thread worker([&] {
    for (int i = 0; i <= kSteps; ++i) {
      bar->SetProgress(i % 101);
      text->SetTitle(std::to_string(i));
      if (i % 10 == 0) dlg.PostMessage(1694, i);
    }
  });
  for (int i = 0; i < 500; ++i) {
    dlg.Click(48);
    DUI::Manager::Pump();
  }
  worker.join();
  // The worker may have queued more after the loop's last pump; pumping until nothing is delivered
  // drains it before the final checks.
  while (DUI::Manager::Pump() > 0) {
  }
  EXPECT_EQ(dlg.clicks, 500);
  EXPECT_TRUE(dlg.ordered);
  EXPECT_EQ(dlg.last_progress, kSteps);
  EXPECT_EQ(text->GetTitle(), std::to_string(kSteps));
}

// SetTimer on an id that is already set restarts it with the new interval; FireTimer and KillTimer
// return false for ids that are not set, so only the one successful firing is recorded.
TEST(Timers, RecordedAsStateAndFiredByTheHost) {
  RecordingDialog dlg;
  dlg.Create(nullptr, "SaveWaitDlg", 0x96000000u, 0x80u, {0, 0, 500, 200});
  EXPECT_TRUE(dlg.SetTimer(200, 2000));
  EXPECT_TRUE(dlg.SetTimer(200, 1500));  // restart with a new interval
  EXPECT_EQ(dlg.GetTimerInterval(200), 1500);
  EXPECT_FALSE(dlg.FireTimer(100));
  EXPECT_TRUE(dlg.FireTimer(200));
  EXPECT_TRUE(dlg.KillTimer(200));
  EXPECT_FALSE(dlg.KillTimer(200));
  EXPECT_FALSE(dlg.FireTimer(200));
  EXPECT_EQ(dlg.timers_fired, std::vector<int>{200});
  dlg.SetMTimer(10);
  EXPECT_EQ(dlg.GetMTimer(), 10);
}

}  // namespace
