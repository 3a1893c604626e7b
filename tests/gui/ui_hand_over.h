// Work a test's driver thread hands to the program's UI thread, taken by a timer of the UI
// thread (timers fire in every loop, nested modal ones included). The hand-over is a
// std::mutex and a promise, which the thread checker sees; a queued call into Qt would be
// ordered by Qt's own locks, which it does not.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace qv::gui::test {

inline std::mutex g_ui_mutex;
inline std::deque<std::function<void()>> g_ui_work;

// Runs what was handed over; the UI thread's timer calls it.
inline void RunUiWork() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(g_ui_mutex);
      if (g_ui_work.empty()) return;
      work = std::move(g_ui_work.front());
      g_ui_work.pop_front();
    }
    work();
  }
}

// Starts `f` on the UI thread and returns at once (for calls that run a modal loop).
template <class F>
void Later(F f) {
  std::lock_guard lock(g_ui_mutex);
  g_ui_work.emplace_back(std::move(f));
}

// Runs `f` on the UI thread and waits for its result.
template <class F>
auto OnUi(F f) -> decltype(f()) {
  using R = decltype(f());
  std::promise<R> done;
  std::future<R> result = done.get_future();
  Later([&] {
    if constexpr (std::is_void_v<R>) {
      f();
      done.set_value();
    } else {
      done.set_value(f());
    }
  });
  return result.get();
}

// Polls `done` from the driver thread until it holds or `ms` pass.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return done();
}

}  // namespace qv::gui::test
