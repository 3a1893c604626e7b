#pragma once
// The notification-area icon as state: whether it is there, its icon and tooltip. The Qt side
// shows it and reports clicks to the window as message 1690 with the mouse message in lparam
// (left button down, double click, right button up), after storing the click position here
// for the menu.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "ui/ui_types.h"

namespace qv {

class TrayIcon {
 public:
  static constexpr int kId = 109;
  static constexpr unsigned kCallbackMessage = 1690;
  static constexpr std::size_t kMaxTipLength = 127;  // code points

  // Any thread; the renderer is told after the change.
  using Observer = std::function<void()>;
  void SetObserver(Observer observer);

  // Adds (or updates) the icon; the tooltip is cut to 127 code points. A null icon still adds
  // the entry, as with a missing icon file.
  void Add(std::uintptr_t icon, const std::string& tip);
  // True when it was there.
  bool Remove();

  bool IsAdded() const;
  std::uintptr_t Icon() const;
  std::string Tooltip() const;

  // Screen position of the last click, where the menu opens.
  void SetClickPoint(DUI::Point point);
  DUI::Point ClickPoint() const;

 private:
  void Notify();

  mutable std::mutex mutex_;
  bool added_ = false;
  std::uintptr_t icon_ = 0;
  std::string tip_;
  DUI::Point click_;
  Observer observer_;
};

// The first `limit` code points of UTF-8 text, never splitting a sequence.
std::string CutCodePoints(const std::string& text, std::size_t limit);

}  // namespace qv
