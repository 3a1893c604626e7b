// One top-level widget per toolkit window. It paints every control of the window itself, scaled
// uniformly from the window's logical size, and turns pointer and keyboard input into the
// dialog's user actions, so OnMessage runs exactly as in headless tests.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>

#include "ui/dui.h"
#include "gui/control_painter.h"

class QLineEdit;
class QTimer;

namespace qv::gui {

// On Wayland a window cannot place itself or keep the focus from the compositor; popups are
// placed relative to the window they belong to, and the tray host shows the tray's menu.
bool OnWayland();

class Renderer;

class DialogWidget : public QWidget {
  Q_OBJECT

 public:
  DialogWidget(Renderer& renderer, DUI::MWindow* window);
  ~DialogWidget() override;

  DUI::MWindow* Window() const { return window_.load(); }
  DUI::MDialog* Dialog() const;
  // Reads the window's whole state (creation, or adoption of a window made earlier).
  void SyncAll();
  void ApplyChange(const DUI::Change& change);
  // The window object is going away: stop touching it. UI thread.
  void Detach();
  // The same from any thread: only forgets the window; the widget is deleted later.
  void MarkGone();

  // Model coordinates <-> widget coordinates.
  double Scale() const;
  QPointF ToModel(QPointF widget_point) const;
  QRectF ToWidget(const QRectF& model_rect) const;
  // Where a control is drawn, in widget coordinates (tests, popups).
  QRect ControlRect(int id) const;
  // The editor of an edit control, or null.
  QLineEdit* EditorOf(int id) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Editor;
  DUI::MControl* HitControl(QPointF model_point) const;
  ControlView ViewOf(DUI::MControl* control) const;
  // Window kind, parent and focus behaviour from the model's styles and the platform.
  void SyncFlags();
  // A popup attached to its parent window (Wayland), placed relative to it.
  bool IsAttachedPopup() const;
  void SyncGeometry();
  // Where SyncGeometry puts the window for a model rectangle.
  QRect SyncedGeometry(const DUI::Rect& r) const;
  QPoint SyncedPosition(const DUI::Rect& r) const;
  // The model's rectangle follows the widget's position on the screen.
  void FollowPosition();
  void NoteOwnMove(QPoint at);
  bool IsOwnMove(QPoint at) const;
  void SyncTimers(int id);
  void SyncEditors();
  void SyncEditor(DUI::MEdit* edit);
  void SyncFocus();
  void UpdateHover(QPointF model_point);
  // Hands a title-bar drag to the window system; false where it cannot move the window.
  bool StartSystemMove();
  bool InTitleBar(QPointF model_point) const;
  // The title bar's maximise (or restore) button, or null when the window has none.
  DUI::MControl* MaximizeButton() const;
  void PopupCombo(DUI::MComboBox* combo);
  void Release(DUI::MControl* control, QPointF model_point);
  void BeginInPlaceEdit(DUI::MControl* control, int index);
  void EndInPlaceEdit(bool commit);
  void EnsureVisibleRow(DUI::MControl* control);
  bool AnyRunningProgress() const;

  Renderer& renderer_;
  std::atomic<DUI::MWindow*> window_;
  QSizeF model_size_{400, 300};
  std::map<DUI::MControl*, std::unique_ptr<Editor>> editors_;
  std::map<int, QTimer*> timers_;
  std::map<DUI::MControl*, int> scroll_;
  DUI::MControl* hover_ = nullptr;
  int hover_index_ = -1;
  int hover_part_ = 0;
  DUI::MControl* pressed_ = nullptr;
  DUI::MControl* slider_drag_ = nullptr;
  DUI::MControl* palette_drag_ = nullptr;
  bool window_drag_ = false;
  bool drag_candidate_ = false;  // pressed the title bar; a drag moves the window
  QPoint drag_offset_;
  QPoint drag_start_;
  // Positions we moved the window to lately, with when.
  std::deque<std::pair<QPoint, std::chrono::steady_clock::time_point>> own_moves_;
  // In-place editor of a list row or a DPI stage.
  QPointer<QLineEdit> inplace_;
  DUI::MControl* inplace_control_ = nullptr;
  int inplace_index_ = -1;
  QTimer* animation_ = nullptr;
  double phase_ = 0.5;
  bool syncing_ = false;
};

}  // namespace qv::gui
