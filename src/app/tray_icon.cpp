/*
 * Keeps the tray icon's state behind one mutex so any thread can read or change it, and calls the
 * observer after each change so the renderer can follow.
 */
#include "app/tray_icon.h"

namespace qv {

// Counts lead bytes (any byte not of the form 10xxxxxx) and cuts just before lead byte number
// limit+1. With "aé" (3 bytes) and a limit of 1, the cut falls at byte 1, giving "a". Text with
// limit or fewer code points comes back whole.
std::string CutCodePoints(const std::string& text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {  // the start of a code point
      if (count == limit) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

void TrayIcon::SetObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void TrayIcon::Notify() {
  // The observer is copied under the lock and called outside it, so an observer that calls the
  // getters does not block on the mutex that is already held.
  Observer observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer();
}

void TrayIcon::Add(std::uintptr_t icon, const std::string& tip) {
  {
    std::lock_guard lock(mutex_);
    added_ = true;
    icon_ = icon;
    tip_ = CutCodePoints(tip, kMaxTipLength);
  }
  Notify();
}

bool TrayIcon::Remove() {
  {
    std::lock_guard lock(mutex_);
    // A second Remove returns false and sends no notification.
    if (!added_) return false;
    added_ = false;
  }
  Notify();
  return true;
}

bool TrayIcon::IsAdded() const {
  std::lock_guard lock(mutex_);
  return added_;
}

std::uintptr_t TrayIcon::Icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

std::string TrayIcon::Tooltip() const {
  std::lock_guard lock(mutex_);
  return tip_;
}

void TrayIcon::SetClickPoint(DUI::Point point) {
  std::lock_guard lock(mutex_);
  click_ = point;
}

DUI::Point TrayIcon::ClickPoint() const {
  std::lock_guard lock(mutex_);
  return click_;
}

}  // namespace qv
