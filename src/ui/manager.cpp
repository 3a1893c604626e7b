/*
 * Keeps the toolkit's process-wide settings, the modal host and the renderer observer in one
 * lazily built State, and runs a single FIFO queue shared by model changes and posted window
 * messages. StateEdit holds the model lock while state is edited, appends Change entries only
 * while an observer is set, and wakes the observer after unlocking. Pump, on the UI thread, pops
 * entries one by one and hands changes to the observer and posted messages to their window.
 * Windows register when constructed and unregister when destroyed; unregistering purges their
 * queued entries, so Pump never reaches a dead window.
 */
#include "ui/manager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <variant>
#include <vector>

#include "ui/modal_host.h"
#include "ui/model_lock.h"
#include "ui/window.h"

namespace DUI {
namespace {

// A message queued by PostMessage; Pump delivers it to window->OnWindowMessage in queue order with
// the changes around it.
struct Posted {
  MWindow* window = nullptr;
  unsigned msg = 0;
  std::int64_t wparam = 0;
  std::int64_t lparam = 0;
};

using Entry = std::variant<Change, Posted>;

// The host used when none is installed: nothing can be shown, so every request is refused
// loudly rather than answered silently.
class NoDisplayHost : public ModalHost {
 public:
  int RunModal(MWindow& window, int) override {
    Report("modal run of '" + window.GetTitle() + "'");
    return kIdCancel;
  }
  int MessageBox(const MessageBoxRequest& r) override {
    Report("message box '" + r.caption + "': " + r.text);
    return kIdCancel;
  }
  std::optional<std::string> FileDialog(const FileDialogRequest& r) override {
    Report(std::string(r.save ? "save" : "open") + " file dialog");
    return std::nullopt;
  }
  int TrackPopupMenu(const PopupMenuRequest&) override {
    Report("popup menu");
    return 0;
  }

 private:
  static void Report(const std::string& what) {
    std::fprintf(stderr, "DUI: no modal host installed; %s cancelled\n", what.c_str());
  }
};

// Settings are guarded by settings_mutex; host and observer are atomics, so Host() and the queue
// paths read them without that lock.
struct State {
  std::mutex settings_mutex;
  std::uintptr_t instance = 0;
  std::string device_name;
  std::string theme = "skins";
  std::string font_name = Manager::kDefaultFont;
  Rect work_area{0, 0, 1920, 1040};
  std::atomic<ModalHost*> host{nullptr};
  NoDisplayHost no_display;
  std::atomic<ChangeObserver*> observer{nullptr};

  std::mutex queue_mutex;  // taken after the model lock when both are held
  std::deque<Entry> queue;
  std::vector<MWindow*> windows;  // guarded by queue_mutex
};

// A function-local static, so the state is built on first use whatever the order of static
// initialisation.
State& S() {
  static State state;
  return state;
}

void WakeObserver() {
  if (ChangeObserver* o = S().observer.load()) o->OnQueued();
}

}  // namespace

namespace detail {

std::mutex& ModelMutex() {
  static std::mutex mutex;
  return mutex;
}

StateEdit::StateEdit() : lock_(ModelMutex()) {}

StateEdit::~StateEdit() {
  // The lock is dropped before waking, so the observer's OnQueued may read or edit the model
  // without deadlocking on the non-recursive mutex.
  lock_.unlock();
  if (queued_) WakeObserver();
}

void StateEdit::Changed(MWindow* window, MControl* control, int id, ChangeKind kind) {
  // With no observer nothing is recorded and queued_ stays false, so the destructor wakes nobody.
  if (S().observer.load() == nullptr) return;
  std::lock_guard<std::mutex> q(S().queue_mutex);
  S().queue.push_back(Change{window, control, id, kind});
  queued_ = true;
}

void PostToQueue(MWindow* window, unsigned msg, std::int64_t wparam, std::int64_t lparam) {
  {
    std::lock_guard<std::mutex> q(S().queue_mutex);
    S().queue.push_back(Posted{window, msg, wparam, lparam});
  }
  // Woken after the queue lock is released; posting works even with no observer, and the entry
  // just waits for Pump.
  WakeObserver();
}

void RegisterWindow(MWindow* window) {
  std::lock_guard<std::mutex> q(S().queue_mutex);
  S().windows.push_back(window);
}

void UnregisterWindow(MWindow* window) {
  {
    std::lock_guard<std::mutex> q(S().queue_mutex);
    auto& w = S().windows;
    auto it = std::find(w.begin(), w.end(), window);
    // A second call for the same window (MDialog's destructor, then MWindow's) finds nothing and
    // returns here, so OnWindowGone runs once.
    if (it == w.end()) return;
    w.erase(it);
    auto& queue = S().queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [window](const Entry& e) {
                                 if (const auto* c = std::get_if<Change>(&e)) {
                                   return c->window == window;
                                 }
                                 return std::get<Posted>(e).window == window;
                               }),
                queue.end());
  }
  if (ChangeObserver* o = S().observer.load()) o->OnWindowGone(window);
}

ModalHost* InstalledHost() {
  return S().host.load();
}

}  // namespace detail

void Manager::SetInstance(std::uintptr_t instance) {
  std::lock_guard<std::mutex> l(S().settings_mutex);
  S().instance = instance;
}

std::uintptr_t Manager::GetInstance() {
  std::lock_guard<std::mutex> l(S().settings_mutex);
  return S().instance;
}

void Manager::SetDeviceName(const std::string& name) {
  std::lock_guard<std::mutex> l(S().settings_mutex);
  S().device_name = name;
}

std::string Manager::GetDeviceName() {
  std::lock_guard<std::mutex> l(S().settings_mutex);
  return S().device_name;
}

void Manager::SetTheme(const std::string& theme) {
  std::lock_guard<std::mutex> l(S().settings_mutex);
  S().theme = theme;
}

std::string Manager::GetTheme() {
  std::lock_guard<std::mutex> l(S().settings_mutex);
  return S().theme;
}

void Manager::SetFontName(const std::string& name) {
  std::lock_guard<std::mutex> l(S().settings_mutex);
  S().font_name = name;
}

std::string Manager::GetFontName() {
  std::lock_guard<std::mutex> l(S().settings_mutex);
  return S().font_name;
}

void Manager::SetWorkArea(Rect area) {
  std::lock_guard<std::mutex> l(S().settings_mutex);
  S().work_area = area;
}

Rect Manager::GetWorkArea() {
  std::lock_guard<std::mutex> l(S().settings_mutex);
  return S().work_area;
}

void Manager::SetHost(ModalHost* host) {
  S().host.store(host);
}

ModalHost& Manager::Host() {
  ModalHost* h = S().host.load();
  // Never null: with no installed host every request goes to NoDisplayHost, which cancels it.
  return h != nullptr ? *h : S().no_display;
}

void Manager::SetObserver(ChangeObserver* observer) {
  if (observer == nullptr) {
    // Changes queued for a renderer that is gone would only pile up.
    std::lock_guard<std::mutex> q(S().queue_mutex);
    // Only Change entries are dropped; Posted messages stay for the next Pump.
    auto& queue = S().queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [](const Entry& e) { return std::holds_alternative<Change>(e); }),
                queue.end());
  }
  S().observer.store(observer);
}

std::size_t Manager::Pump() {
  // The budget is the count at entry, so entries queued by the handlers below wait for the next
  // Pump: 3 pending plus 2 queued during handling returns 3.
  std::size_t budget = PendingCount();
  std::size_t handled = 0;
  // One entry at a time: a handler may destroy a window, which drops its later entries.
  while (handled < budget) {
    Entry entry;
    {
      std::lock_guard<std::mutex> q(S().queue_mutex);
      // A handler may have purged entries through UnregisterWindow, so the queue can run empty
      // before the budget is reached.
      if (S().queue.empty()) break;
      entry = std::move(S().queue.front());
      S().queue.pop_front();
    }
    ++handled;
    if (const auto* c = std::get_if<Change>(&entry)) {
      // A change popped after the observer was cleared is discarded.
      if (ChangeObserver* o = S().observer.load()) o->Apply(*c);
    } else {
      const Posted& p = std::get<Posted>(entry);
      // Handled outside the queue lock, so the window may post, edit or pump again.
      p.window->OnWindowMessage(p.msg, p.wparam, p.lparam);
    }
  }
  return handled;
}

std::size_t Manager::PendingCount() {
  std::lock_guard<std::mutex> q(S().queue_mutex);
  return S().queue.size();
}

MWindow* Manager::FindWindow(const std::string& title) {
  std::vector<MWindow*> windows;
  {
    std::lock_guard<std::mutex> q(S().queue_mutex);
    windows = S().windows;
  }
  for (MWindow* w : windows) {
    if (w->IsCreated() && w->GetTitle() == title) return w;
  }
  return nullptr;
}

std::vector<MWindow*> Manager::GetWindows() {
  std::lock_guard<std::mutex> q(S().queue_mutex);
  return S().windows;
}

std::uintptr_t Manager::LoadIconFromFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable path from throwing; such a path gives 0.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return 0;
  // Tokens start at 1 and grow with every successful call, so loading the same file twice gives
  // two different tokens.
  static std::atomic<std::uintptr_t> next{1};
  return next++;
}

// Remembers the installed host, null included, so the destructor puts back exactly what was there.
ScopedHost::ScopedHost(ModalHost& host) : previous_(detail::InstalledHost()) {
  Manager::SetHost(&host);
}

ScopedHost::~ScopedHost() {
  Manager::SetHost(previous_);
}

ScopedObserver::ScopedObserver(ChangeObserver& observer) {
  Manager::SetObserver(&observer);
}

ScopedObserver::~ScopedObserver() {
  // Clears the observer rather than restoring an earlier one; this also drops the queued changes.
  Manager::SetObserver(nullptr);
}

}  // namespace DUI
