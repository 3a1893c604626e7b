#include "gui/renderer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QThread>

#include "gui/dialog_widget.h"
#include "gui/key_map.h"
#include "gui/theme.h"

namespace qv::gui {

Renderer::Renderer(QObject* parent) : QObject(parent) {
  // Connected once, here on the UI thread, rather than a functor posted per request: a worker's
  // request then hands the UI thread nothing of ours but the model's locked queue, an order the
  // thread checker can follow (it cannot see into Qt's event queue).
  connect(this, &Renderer::PumpRequested, this, &Renderer::PumpNow, Qt::QueuedConnection);
}

Renderer::~Renderer() {
  Stop();
  std::map<DUI::MWindow*, QPointer<DialogWidget>> widgets;
  {
    std::lock_guard<std::mutex> lock(widgets_mutex_);
    widgets.swap(widgets_);
  }
  for (auto& [window, widget] : widgets) delete widget.data();
}

void Renderer::ApplyTheme(QApplication& app) {
  const Theme& t = CurrentTheme();
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette pal;
  pal.setColor(QPalette::Window, t.window);
  pal.setColor(QPalette::WindowText, t.text);
  pal.setColor(QPalette::Base, t.field);
  pal.setColor(QPalette::AlternateBase, t.panel);
  pal.setColor(QPalette::Text, t.text);
  pal.setColor(QPalette::PlaceholderText, t.text_disabled);
  pal.setColor(QPalette::Button, t.panel_raised);
  pal.setColor(QPalette::ButtonText, t.text);
  pal.setColor(QPalette::Highlight, t.accent);
  pal.setColor(QPalette::HighlightedText, t.accent_text);
  pal.setColor(QPalette::ToolTipBase, t.panel_raised);
  pal.setColor(QPalette::ToolTipText, t.text);
  pal.setColor(QPalette::Link, t.accent);
  pal.setColor(QPalette::Disabled, QPalette::Text, t.text_disabled);
  pal.setColor(QPalette::Disabled, QPalette::WindowText, t.text_disabled);
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, t.text_disabled);
  app.setPalette(pal);
  app.setFont(UiFont(13));
  const QString accent = t.accent.name();
  app.setStyleSheet(
      QStringLiteral(
          "QMenu { background: %1; border: 1px solid %2; padding: 6px; }"
          "QMenu::item { color: %3; padding: 7px 28px 7px 14px; border-radius: 6px; }"
          "QMenu::item:selected { background: %4; color: %3; }"
          "QMenu::item:disabled { color: %5; }"
          "QMenu::separator { height: 1px; background: %2; margin: 5px 8px; }"
          "QMenu::indicator { width: 14px; height: 14px; left: 6px; }"
          "QToolTip { background: %1; color: %3; border: 1px solid %2; border-radius: 6px;"
          " padding: 5px 8px; }"
          "QLineEdit[quorvex=\"true\"] { background: transparent; border: none; color: %3;"
          " selection-background-color: %6; selection-color: %7; padding: 0; }")
          .arg(t.panel_raised.name(), t.border_strong.name(), t.text.name(),
               AccentAlpha(70).name(QColor::HexArgb), t.text_disabled.name(), accent,
               t.accent_text.name()));
}

void Renderer::Start() {
  if (started_) return;
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) ApplyTheme(*app);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect a = screen->availableGeometry();
    DUI::Manager::SetWorkArea(DUI::Rect{a.left(), a.top(), a.right() + 1, a.bottom() + 1});
  }
  // The model decides when the program ends (tray, close button), not the last window shown.
  QApplication::setQuitOnLastWindowClosed(false);
  qApp->installEventFilter(this);
  started_ = true;
  DUI::Manager::SetObserver(this);
  // Windows created before the renderer started have no queued changes: adopt them.
  for (DUI::MWindow* window : DUI::Manager::GetWindows()) {
    if (window->IsCreated()) WidgetFor(window, true);
  }
}

void Renderer::Stop() {
  if (!started_) return;
  started_ = false;
  DUI::Manager::SetObserver(nullptr);
  qApp->removeEventFilter(this);
}

DialogWidget* Renderer::WidgetFor(DUI::MWindow* window, bool create, Qt::WindowModality modality) {
  if (window == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> lock(widgets_mutex_);
    auto it = widgets_.find(window);
    if (it != widgets_.end() && !it->second.isNull()) return it->second.data();
  }
  if (!create || !window->IsCreated()) return nullptr;
  auto* widget = new DialogWidget(*this, window);
  widget->setWindowModality(modality);
  {
    std::lock_guard<std::mutex> lock(widgets_mutex_);
    widgets_[window] = widget;
  }
  widget->SyncAll();
  return widget;
}

std::size_t Renderer::PumpNow() {
  pump_scheduled_ = false;
  return DUI::Manager::Pump();
}

void Renderer::SetModalEndHandler(std::function<void(DUI::MWindow*)> handler) {
  modal_end_handler_ = std::move(handler);
}

void Renderer::ModalEnded(DUI::MWindow* window) {
  if (modal_end_handler_) modal_end_handler_(window);
}

void Renderer::OnQueued() {
  // Any thread: one pump scheduled at a time; the pump clears the flag before draining, so a
  // change queued during the drain schedules the next one.
  if (pump_scheduled_.exchange(true)) return;
  emit PumpRequested();
}

void Renderer::Apply(const DUI::Change& change) {
  DUI::MWindow* window = change.window;
  if (window == nullptr) return;
  switch (change.kind) {
    case DUI::ChangeKind::kModalEnded:
      ModalEnded(window);
      break;
    case DUI::ChangeKind::kKeyCapture:
      if (window->HasKeyboardCapture()) {
        capture_ = window;
      } else {
        DUI::MWindow* expected = window;
        capture_.compare_exchange_strong(expected, nullptr);
      }
      return;
    default:
      break;
  }
  const bool create = change.kind != DUI::ChangeKind::kDestroyed;
  if (DialogWidget* widget = WidgetFor(window, create)) widget->ApplyChange(change);
}

void Renderer::OnWindowGone(DUI::MWindow* window) {
  QPointer<DialogWidget> widget;
  {
    std::lock_guard<std::mutex> lock(widgets_mutex_);
    auto it = widgets_.find(window);
    if (it == widgets_.end()) return;
    widget = it->second;
    widgets_.erase(it);
  }
  DUI::MWindow* expected = window;
  capture_.compare_exchange_strong(expected, nullptr);
  if (QThread::currentThread() == thread()) ModalEnded(window);
  if (widget.isNull()) return;
  if (QThread::currentThread() == thread()) {
    // Later, not now: the window may be going from inside one of the widget's own handlers.
    widget->Detach();
    widget->deleteLater();
  } else {
    // Not the UI thread: the widget forgets the window now and goes on the UI thread.
    widget->MarkGone();
    QMetaObject::invokeMethod(widget.data(), &QObject::deleteLater, Qt::QueuedConnection);
  }
}

bool Renderer::eventFilter(QObject* watched, QEvent* event) {
  DUI::MWindow* capture = capture_.load();
  const QEvent::Type type = event->type();
  if (capture == nullptr || !watched->isWidgetType() ||
      (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride &&
       type != QEvent::InputMethod))
    return QObject::eventFilter(watched, event);
  // Key capture: the keys of the capturing window go to it and nowhere else. A shortcut
  // claimed here never fires, and a key taken here never moves the focus (Tab) or ends a
  // dialog (Escape, Enter). Other windows keep their keys.
  DialogWidget* widget = WidgetFor(capture);
  if (widget == nullptr || static_cast<QWidget*>(watched)->window() != widget)
    return QObject::eventFilter(watched, event);
  if (type == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease)
    capture->DeliverKey(KeyInputOf(*static_cast<QKeyEvent*>(event)));
  return true;
}

}  // namespace qv::gui
