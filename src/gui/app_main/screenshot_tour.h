// The screenshot run (--screenshot-dir DIR): once the home page shows the virtual mouse
// online, saves one PNG of each page and small window into DIR, then ends the program. It runs
// inside the main window's loop, one step at a time, as a user would click through.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "ui/window.h"

class QWidget;

namespace qv::gui {

class QuorvexApp;

class ScreenshotTour : public QObject {
  Q_OBJECT

 public:
  ScreenshotTour(QuorvexApp& app, std::string folder);
  // Shots not saved and waits that timed out.
  int Failures() const { return failures_; }

 private:
  struct Step {
    std::string what;
    std::function<bool()> run;  // true when done; false: called again a moment later
    int timeout_ms = 0;
  };

  void Tick();
  void Add(std::string what, std::function<bool()> run, int timeout_ms = 0);
  // A step that saves the picture of a toolkit window or a widget.
  void AddShot(const std::string& name, std::function<DUI::MWindow*()> window);
  void AddWidgetShot(const std::string& name, std::function<QWidget*()> widget);
  // A step that opens a modal window and, while it runs, saves it and ends it.
  void AddModalShot(const std::string& name, std::function<void()> open,
                    std::function<void(const std::string& path)> while_open);
  bool SaveWindow(DUI::MWindow& window, const std::string& path);
  bool SaveWidget(QWidget& widget, const std::string& path);
  std::string PathOf(const std::string& name) const;

  QuorvexApp& app_;
  std::string folder_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QElapsedTimer step_clock_;
  bool step_started_ = false;
  int failures_ = 0;
};

}  // namespace qv::gui
