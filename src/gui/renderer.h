// The Qt side of the toolkit model: observes the model's ordered change queue, keeps one
// DialogWidget per window and applies every change on the UI thread, in order.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "ui/dui.h"

class QApplication;

namespace qv::gui {

class DialogWidget;

class Renderer : public QObject, public DUI::ChangeObserver {
  Q_OBJECT

 public:
  explicit Renderer(QObject* parent = nullptr);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Installs the theme, becomes the model's observer, sets the work area from the primary
  // screen and adopts windows created before. UI thread, after QApplication exists.
  void Start();
  // Stops observing; the widgets stay until the renderer goes.
  void Stop();
  bool IsStarted() const { return started_; }

  // The widget of a window; with `create`, made for a created window that has none yet, with
  // `modality` set before it is first shown.
  DialogWidget* WidgetFor(DUI::MWindow* window, bool create = false,
                          Qt::WindowModality modality = Qt::NonModal);
  // Applies everything queued so far (the queued pump does the same a moment later).
  std::size_t PumpNow();

  // Told on the UI thread when a window's modal run ends or the window goes (the Qt modal host
  // ends its loops there).
  void SetModalEndHandler(std::function<void(DUI::MWindow*)> handler);

  // The dark palette, Fusion style and the style of menus, tooltips and dialogs.
  static void ApplyTheme(QApplication& app);

  // ChangeObserver.
  void OnQueued() override;
  void Apply(const DUI::Change& change) override;
  void OnWindowGone(DUI::MWindow* window) override;

 signals:
  // OnQueued's request, from any thread; runs PumpNow on the UI thread.
  void PumpRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ModalEnded(DUI::MWindow* window);

  bool started_ = false;
  std::atomic<bool> pump_scheduled_{false};
  std::mutex widgets_mutex_;  // OnWindowGone may come from another thread
  std::map<DUI::MWindow*, QPointer<DialogWidget>> widgets_;
  std::function<void(DUI::MWindow*)> modal_end_handler_;
  std::atomic<DUI::MWindow*> capture_{nullptr};
};

}  // namespace qv::gui
