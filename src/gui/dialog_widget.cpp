#include "gui/dialog_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "gui/art.h"
#include "gui/renderer.h"
#include "gui/theme.h"
#include "gui/tray_icon.h"

namespace qv::gui {

bool OnWayland() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

namespace {

constexpr std::uint32_t kExToolWindow = 0x80;
// A window that never takes the focus (the DPI popup).
constexpr std::uint32_t kExNoActivate = 0x08000000;
// A drop-down beside the control it opens from, closed when it loses the focus.
constexpr std::uint32_t kExDropDown = 0x40000000;
// How far inside its parent a popup attached to it stays.
constexpr int kPopupMargin = 12;
constexpr double kTitleBarHeight = 50;
// How long the window system may take to report a move we asked for.
constexpr auto kOwnMoveEcho = std::chrono::milliseconds(1500);

template <class C>
C* As(DUI::MControl* c) {
  return dynamic_cast<C*>(c);
}

}  // namespace

// The editor of one MEdit: a frameless line edit over the drawn field.
struct DialogWidget::Editor {
  QLineEdit* line = nullptr;
};

DialogWidget::DialogWidget(Renderer& renderer, DUI::MWindow* window)
    : QWidget(nullptr), renderer_(renderer), window_(window) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  animation_ = new QTimer(this);
  animation_->setInterval(16);
  connect(animation_, &QTimer::timeout, this, [this] {
    phase_ = std::fmod(phase_ + 0.012, 1.0);
    if (!AnyRunningProgress()) animation_->stop();
    update();
  });
}

DialogWidget::~DialogWidget() = default;

DUI::MDialog* DialogWidget::Dialog() const {
  return dynamic_cast<DUI::MDialog*>(window_.load());
}

void DialogWidget::MarkGone() {
  window_.store(nullptr);
}

void DialogWidget::Detach() {
  window_.store(nullptr);
  hover_ = pressed_ = slider_drag_ = palette_drag_ = inplace_control_ = nullptr;
  for (auto& [id, timer] : timers_) timer->stop();
  for (auto& [control, editor] : editors_) editor->line->deleteLater();
  editors_.clear();
  if (inplace_) inplace_->deleteLater();
  hide();
}

double DialogWidget::Scale() const {
  if (model_size_.isEmpty()) return 1.0;
  return std::min(width() / model_size_.width(), height() / model_size_.height());
}

QPointF DialogWidget::ToModel(QPointF p) const {
  const double s = Scale();
  const QPointF origin((width() - model_size_.width() * s) / 2,
                       (height() - model_size_.height() * s) / 2);
  return (p - origin) / s;
}

QRectF DialogWidget::ToWidget(const QRectF& r) const {
  const double s = Scale();
  const QPointF origin((width() - model_size_.width() * s) / 2,
                       (height() - model_size_.height() * s) / 2);
  return QRectF(origin + r.topLeft() * s, r.size() * s);
}

QRect DialogWidget::ControlRect(int id) const {
  DUI::MDialog* dialog = Dialog();
  DUI::MControl* c = dialog != nullptr ? dialog->GetControl(id) : nullptr;
  return c != nullptr ? ToWidget(ToRectF(c->GetRect())).toAlignedRect() : QRect();
}

QLineEdit* DialogWidget::EditorOf(int id) const {
  for (const auto& [control, editor] : editors_) {
    if (control->GetId() == id) return editor->line;
  }
  return nullptr;
}

// ---- state ----

void DialogWidget::SyncAll() {
  DUI::MWindow* w = Window();
  if (w == nullptr) return;
  SyncFlags();
  setWindowTitle(ToQString(w->GetTitle()));
  setWindowIcon(AppIcon());
  SyncGeometry();
  if (DUI::MDialog* d = Dialog()) {
    for (DUI::MControl* c : d->GetAllControls()) {
      if (auto* edit = As<DUI::MEdit>(c)) SyncEditor(edit);
    }
  }
  for (int id : w->GetTimerIds()) SyncTimers(id);
  SyncEditors();
  setVisible(w->IsVisible());
  if (!animation_->isActive() && AnyRunningProgress()) animation_->start();
  update();
}

void DialogWidget::SyncFlags() {
  DUI::MWindow* w = Window();
  if (w == nullptr) return;
  const std::uint32_t ex = w->GetExStyle();
  const bool no_activate = (ex & kExNoActivate) != 0;
  QWidget* parent = renderer_.WidgetFor(w->GetParent(), false);
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  if ((ex & kExToolWindow) != 0) flags |= Qt::Tool;
  if (no_activate) flags |= Qt::WindowDoesNotAcceptFocus;
  // A window of its own would be placed by a Wayland compositor, and may be given the focus:
  // while its parent is shown, a window that never takes the focus is a popup attached to the
  // parent, which the compositor shows where we ask and never focuses (a minimised parent
  // would hide it).
  const bool attach =
      parent != nullptr && parent->isVisible() && !parent->isMinimized() && OnWayland();
  if (no_activate && attach)
    flags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
  // A drop-down likewise, as a popup that keeps the keyboard while it is open (a name typed
  // into its list) and that Qt closes on a click elsewhere.
  if ((ex & kExDropDown) != 0 && attach) flags = Qt::Popup | Qt::FramelessWindowHint;
  if (w->IsTopmost()) flags |= Qt::WindowStaysOnTopHint;
  // Only when they change: a new parent or new flags hide the window, and a window hidden and
  // shown again at once may never be mapped by the window manager.
  if (parentWidget() != parent || windowFlags() != flags) setParent(parent, flags);
  // Tool windows (the DPI and save popups) appear without taking the focus from the main one.
  setAttribute(Qt::WA_ShowWithoutActivating, (ex & (kExToolWindow | kExNoActivate)) != 0);
}

bool DialogWidget::IsAttachedPopup() const {
  return windowType() == Qt::ToolTip && parentWidget() != nullptr;
}

QRect DialogWidget::SyncedGeometry(const DUI::Rect& r) const {
  // Shrink uniformly when the window does not fit the screen.
  QRect avail(0, 0, 1920, 1040);
  if (QScreen* screen = QGuiApplication::primaryScreen()) avail = screen->availableGeometry();
  const double scale =
      std::min({1.0, avail.width() * 0.96 / r.Width(), avail.height() * 0.96 / r.Height()});
  const QSize size(static_cast<int>(std::lround(r.Width() * scale)),
                   static_cast<int>(std::lround(r.Height() * scale)));
  // Keep the model's centre, inside the screen.
  QPoint top_left(r.left + (r.Width() - size.width()) / 2,
                  r.top + (r.Height() - size.height()) / 2);
  top_left.setX(std::clamp(top_left.x(), avail.left(),
                           std::max(avail.left(), avail.right() - size.width())));
  top_left.setY(std::clamp(top_left.y(), avail.top(),
                           std::max(avail.top(), avail.bottom() - size.height())));
  return QRect(top_left, size);
}

QPoint DialogWidget::SyncedPosition(const DUI::Rect& r) const {
  return SyncedGeometry(r).topLeft();
}

void DialogWidget::SyncGeometry() {
  DUI::MWindow* w = Window();
  if (w == nullptr) return;
  const DUI::Rect r = w->GetWindowRect();
  if (r.Width() <= 0 || r.Height() <= 0) return;
  model_size_ = QSizeF(r.Width(), r.Height());
  if (isMaximized()) return;
  QRect g = SyncedGeometry(r);
  if (IsAttachedPopup()) {
    // Where its parent is on the screen is the compositor's secret: kept inside the parent, so
    // that a popup meant for a corner of the screen (the DPI popup) sits in the parent's.
    const QRect p = parentWidget()->geometry().adjusted(kPopupMargin, kPopupMargin, -kPopupMargin,
                                                        -kPopupMargin);
    g.moveLeft(std::clamp(g.left(), p.left(), std::max(p.left(), p.right() + 1 - g.width())));
    g.moveTop(std::clamp(g.top(), p.top(), std::max(p.top(), p.bottom() + 1 - g.height())));
  }
  setFixedSize(g.size());
  if (g.topLeft() != pos()) {
    NoteOwnMove(g.topLeft());
    move(g.topLeft());
  }
}

void DialogWidget::NoteOwnMove(QPoint at) {
  const auto now = std::chrono::steady_clock::now();
  while (!own_moves_.empty() && now - own_moves_.front().second > kOwnMoveEcho)
    own_moves_.pop_front();
  own_moves_.emplace_back(at, now);
}

bool DialogWidget::IsOwnMove(QPoint at) const {
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [point, when] : own_moves_)
    if (point == at && now - when <= kOwnMoveEcho) return true;
  return false;
}

void DialogWidget::SyncTimers(int id) {
  DUI::MWindow* w = Window();
  if (w == nullptr) return;
  const int interval = w->GetTimerInterval(id);
  if (interval <= 0) {
    // Looked up, not inserted: a stop for a timer never started (the dialog's own 10 ms timer
    // has id 0 and no interval) must not leave an empty entry behind.
    if (auto it = timers_.find(id); it != timers_.end()) it->second->stop();
    return;
  }
  QTimer*& timer = timers_[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] {
      if (DUI::MWindow* win = Window()) win->FireTimer(id);
    });
  }
  // Setting a timer again restarts it.
  timer->start(interval);
}

void DialogWidget::SyncEditors() {
  for (auto& [control, editor] : editors_) SyncEditor(static_cast<DUI::MEdit*>(control));
}

void DialogWidget::SyncEditor(DUI::MEdit* edit) {
  auto& slot = editors_[edit];
  if (!slot) {
    slot = std::make_unique<Editor>();
    auto* line = new QLineEdit(this);
    line->setProperty("quorvex", true);
    line->setFrame(false);
    line->setAttribute(Qt::WA_MacShowFocusRect, false);
    line->installEventFilter(this);
    slot->line = line;
    connect(line, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
      if (DUI::MDialog* d = Dialog()) d->TypeText(edit->GetId(), FromQString(text));
    });
    connect(line, &QLineEdit::returnPressed, this, [this, edit] {
      DUI::MDialog* d = Dialog();
      if (d != nullptr && d->GetFocusControl() == edit) d->EndEdit(edit->GetId());
    });
  }
  QLineEdit* line = slot->line;
  syncing_ = true;
  const QString text = ToQString(edit->GetTitle());
  if (line->text() != text) {
    const int cursor = line->cursorPosition();
    line->setText(text);
    line->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
  }
  line->setPlaceholderText(ToQString(edit->GetPrompt()));
  line->setToolTip(ToQString(!edit->GetTooltip().empty() ? edit->GetTooltip() : edit->GetTipInfo()));
  const int align = edit->GetAlignment();
  line->setAlignment((align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft) |
                     Qt::AlignVCenter);
  const double s = Scale();
  line->setFont(UiFont(edit->GetFontWidth() * s, false, edit->GetFontName()));
  const QRectF r = ToWidget(ToRectF(edit->GetRect()));
  line->setGeometry(r.adjusted(10 * s, 2 * s, -10 * s, -2 * s).toRect());
  line->setEnabled(edit->IsEnabled());
  line->setVisible(edit->IsShown() && Window() != nullptr && Window()->IsCreated());
  syncing_ = false;
}

void DialogWidget::SyncFocus() {
  DUI::MDialog* d = Dialog();
  if (d == nullptr) return;
  DUI::MControl* focus = d->GetFocusControl();
  syncing_ = true;
  for (auto& [control, editor] : editors_) {
    QLineEdit* line = editor->line;
    if (control == focus && !line->hasFocus() && line->isVisible()) {
      line->setFocus(Qt::OtherFocusReason);
    } else if (control != focus && line->hasFocus()) {
      line->clearFocus();
    }
  }
  syncing_ = false;
}

void DialogWidget::ApplyChange(const DUI::Change& change) {
  DUI::MWindow* w = Window();
  if (w == nullptr) return;
  using K = DUI::ChangeKind;
  if (change.control == nullptr) {
    switch (change.kind) {
      case K::kCreated:
        SyncAll();
        break;
      case K::kDestroyed:
        for (auto& [id, timer] : timers_) timer->stop();
        hide();
        break;
      case K::kWindowShown:
        if (w->IsVisible() && !isVisible()) {
          // Whether the parent is shown decides what kind of window a no-focus popup is.
          SyncFlags();
          SyncGeometry();
        }
        setVisible(w->IsVisible());
        if (w->IsVisible()) SyncFocus();
        if (!animation_->isActive() && AnyRunningProgress()) animation_->start();
        break;
      case K::kWindowRect:
        SyncGeometry();
        SyncEditors();
        break;
      case K::kWindowTitle:
        setWindowTitle(ToQString(w->GetTitle()));
        break;
      case K::kTimers:
        SyncTimers(change.id);
        break;
      case K::kZoom:
        if (DUI::MDialog* d = Dialog()) {
          if (d->IsMinimized()) {
            showMinimized();
          } else if (d->IsZoomed()) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            showMaximized();
          } else if (isMaximized() || isMinimized()) {
            showNormal();
            SyncGeometry();
          }
        }
        break;
      case K::kRaise:
        show();
        if (isMinimized()) showNormal();
        raise();
        activateWindow();
        break;
      default:
        break;
    }
    update();
    return;
  }
  switch (change.kind) {
    case K::kCreated:
      if (auto* edit = As<DUI::MEdit>(change.control)) SyncEditor(edit);
      break;
    case K::kText:
    case K::kFont:
    case K::kTooltip:
      if (auto* edit = As<DUI::MEdit>(change.control)) SyncEditor(edit);
      break;
    case K::kVisible:
    case K::kEnabled:
    case K::kRect:
      // Hiding an area hides the editors inside it.
      SyncEditors();
      break;
    case K::kFocus:
      SyncFocus();
      break;
    case K::kSelection:
      EnsureVisibleRow(change.control);
      break;
    default:
      break;
  }
  // A running progress bar animates while it can be seen.
  if ((change.kind == K::kValue || change.kind == K::kVisible || change.kind == K::kCreated ||
       change.kind == K::kRedraw) &&
      !animation_->isActive() && AnyRunningProgress()) {
    animation_->start();
  }
  update();
}

bool DialogWidget::AnyRunningProgress() const {
  DUI::MDialog* d = Dialog();
  if (d == nullptr || !isVisible()) return false;
  for (DUI::MControl* c : d->GetAllControls()) {
    if (auto* p = As<DUI::MProgress>(c); p != nullptr && p->IsRunning() && p->IsShown()) return true;
  }
  return false;
}

void DialogWidget::EnsureVisibleRow(DUI::MControl* c) {
  const int rows = VisibleRows(*c);
  if (rows <= 0) return;
  int sel = -1;
  if (auto* t = As<DUI::TextList>(c)) sel = t->GetCurSel();
  else if (auto* r = As<DUI::CRecordList>(c)) sel = r->GetCurSel();
  else if (auto* k = As<DUI::MouseKeyCtrl>(c)) sel = k->GetSelectItem();
  if (sel < 0) return;
  int& first = scroll_[c];
  if (sel < first) first = sel;
  if (sel >= first + rows) first = sel - rows + 1;
}

ControlView DialogWidget::ViewOf(DUI::MControl* c) const {
  ControlView v;
  v.hovered = c == hover_;
  v.pressed = c == pressed_ || c == slider_drag_;
  v.hover_index = c == hover_ ? hover_index_ : -1;
  v.hover_part = c == hover_ ? hover_part_ : 0;
  auto it = scroll_.find(c);
  v.scroll = it == scroll_.end() ? 0 : it->second;
  v.editing_index = c == inplace_control_ ? inplace_index_ : -1;
  v.phase = phase_;
  return v;
}

// ---- painting ----

void DialogWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
  p.fillRect(rect(), CurrentTheme().window);
  DUI::MWindow* w = Window();
  if (w == nullptr) return;
  const double s = Scale();
  p.translate((width() - model_size_.width() * s) / 2, (height() - model_size_.height() * s) / 2);
  p.scale(s, s);
  DUI::MDialog* d = Dialog();
  const QRectF all(QPointF(0, 0), model_size_);
  PaintWindowBackground(p, all, d != nullptr ? d->GetBKImage() : std::string(),
                        model_size_.width() >= 900);
  if (d == nullptr) return;
  for (DUI::MControl* c : d->GetAllControls()) {
    if (!c->IsShown()) continue;
    PaintControl(p, *c, ViewOf(c));
  }
}

// ---- input ----

DUI::MControl* DialogWidget::HitControl(QPointF pt) const {
  DUI::MDialog* d = Dialog();
  if (d == nullptr) return nullptr;
  const std::vector<DUI::MControl*> all = d->GetAllControls();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    DUI::MControl* c = *it;
    if (IsContainer(*c) || !c->IsShown()) continue;
    if (ToRectF(c->GetRect()).contains(pt)) return c;
  }
  return nullptr;
}

void DialogWidget::UpdateHover(QPointF pt) {
  DUI::MControl* c = HitControl(pt);
  int index = -1;
  int part = 0;
  if (c != nullptr) {
    auto it = scroll_.find(c);
    index = HitItem(*c, pt, it == scroll_.end() ? 0 : it->second, &part);
  }
  if (c != hover_ || index != hover_index_ || part != hover_part_) {
    hover_ = c;
    hover_index_ = index;
    hover_part_ = part;
    const bool hand = c != nullptr && c->IsEnabled() && IsClickable(*c) &&
                      (ItemRects(*c, 0).empty() || index >= 0);
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void DialogWidget::mousePressEvent(QMouseEvent* e) {
  // An open popup gets every press; one outside it closes it, as with Qt's own popups.
  if (windowType() == Qt::Popup && !rect().contains(e->position().toPoint())) {
    close();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  if (inplace_) EndInPlaceEdit(true);
  const QPointF pt = ToModel(e->position());
  DUI::MControl* c = HitControl(pt);
  DUI::MDialog* d = Dialog();
  if (e->button() == Qt::RightButton) {
    if (c != nullptr && d != nullptr && c->IsEnabled()) {
      auto it = scroll_.find(c);
      const int index = HitItem(*c, pt, it == scroll_.end() ? 0 : it->second);
      d->RightClick(c->GetId(), index);
    }
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  const bool in_title = InTitleBar(pt) && !isMaximized();
  if (c == nullptr || !IsClickable(*c)) {
    // The title bar, or any free spot of a small window, moves the window once the pointer
    // travels; a press that stays is still a click (of a text or picture there, or the first
    // of a double click).
    if (in_title) {
      drag_offset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
      drag_start_ = e->globalPosition().toPoint();
      drag_candidate_ = true;
    }
    if (c == nullptr || !c->IsEnabled() || As<DUI::MEdit>(c) != nullptr) return;
    pressed_ = c;
    return;
  }
  if (!c->IsEnabled() || d == nullptr) return;
  if (auto* slider = As<DUI::SliderBase>(c)) {
    slider_drag_ = c;
    d->MoveSlider(c->GetId(), SliderPositionAt(*slider, pt.x()));
  } else if (auto* palette = As<DUI::MPalette>(c)) {
    palette_drag_ = c;
    d->PickColor(c->GetId(), PaletteColourAt(*palette, pt), false);
  } else {
    pressed_ = c;
  }
  update();
}

void DialogWidget::mouseMoveEvent(QMouseEvent* e) {
  if (drag_candidate_ &&
      (e->globalPosition().toPoint() - drag_start_).manhattanLength() > QApplication::startDragDistance()) {
    drag_candidate_ = false;
    pressed_ = nullptr;
    update();
    // The window system moves the window where it can: on Wayland nothing else can, and on X11
    // the window manager keeps the window on its screens and snaps it to edges.
    if (StartSystemMove()) return;
    window_drag_ = true;
  }
  if (window_drag_) {
    const QPoint to = e->globalPosition().toPoint() - drag_offset_;
    NoteOwnMove(to);
    move(to);
    return;
  }
  const QPointF pt = ToModel(e->position());
  DUI::MDialog* d = Dialog();
  if (slider_drag_ != nullptr && d != nullptr) {
    auto* slider = As<DUI::SliderBase>(slider_drag_);
    const int pos = SliderPositionAt(*slider, pt.x());
    if (pos != slider->GetProgress()) d->MoveSlider(slider_drag_->GetId(), pos);
    return;
  }
  if (palette_drag_ != nullptr && d != nullptr) {
    d->PickColor(palette_drag_->GetId(), PaletteColourAt(*As<DUI::MPalette>(palette_drag_), pt),
                 false);
    return;
  }
  UpdateHover(pt);
}

void DialogWidget::mouseReleaseEvent(QMouseEvent* e) {
  const QPointF pt = ToModel(e->position());
  DUI::MDialog* d = Dialog();
  drag_candidate_ = false;
  if (window_drag_) {
    window_drag_ = false;
    FollowPosition();
    return;
  }
  if (slider_drag_ != nullptr) {
    DUI::MControl* c = slider_drag_;
    slider_drag_ = nullptr;
    if (d != nullptr) d->ReleaseSlider(c->GetId(), SliderPositionAt(*As<DUI::SliderBase>(c), pt.x()));
    update();
    return;
  }
  if (palette_drag_ != nullptr) {
    DUI::MControl* c = palette_drag_;
    palette_drag_ = nullptr;
    if (d != nullptr) d->PickColor(c->GetId(), PaletteColourAt(*As<DUI::MPalette>(c), pt), true);
    return;
  }
  DUI::MControl* c = pressed_;
  pressed_ = nullptr;
  update();
  if (c == nullptr || e->button() != Qt::LeftButton) return;
  if (HitControl(pt) != c) return;  // released elsewhere: no click
  Release(c, pt);
}

void DialogWidget::Release(DUI::MControl* c, QPointF pt) {
  DUI::MDialog* d = Dialog();
  if (d == nullptr) return;
  const int id = c->GetId();
  if (auto* combo = As<DUI::MComboBox>(c)) {
    PopupCombo(combo);
    return;
  }
  auto it = scroll_.find(c);
  int part = 0;
  const int index = HitItem(*c, pt, it == scroll_.end() ? 0 : it->second, &part);
  if (!ItemRects(*c, 0).empty() || VisibleRows(*c) > 0) {
    if (index < 0) return;
    if (As<DUI::MacroList>(c) != nullptr && part == kPartMore) {
      d->ClickMore(id, index);
    } else if (auto* dpi = As<DUI::DPIControl>(c); dpi != nullptr && part == kPartColour) {
      dpi->UserClickColor(index);
    } else if (auto* dpi2 = As<DUI::DPIControl>(c);
               dpi2 != nullptr && part == kPartValue && dpi2->GetSelectItem() == index) {
      BeginInPlaceEdit(c, index);
    } else {
      d->SelectItem(id, index);
    }
    return;
  }
  d->Click(id);
}

bool DialogWidget::StartSystemMove() {
  QWindow* handle = windowHandle();
  return handle != nullptr && isWindow() && !IsAttachedPopup() && handle->startSystemMove();
}

bool DialogWidget::InTitleBar(QPointF model_point) const {
  return model_size_.height() <= 420 || model_point.y() < kTitleBarHeight;
}

DUI::MControl* DialogWidget::MaximizeButton() const {
  DUI::MDialog* d = Dialog();
  if (d == nullptr) return nullptr;
  for (DUI::MControl* c : d->GetAllControls()) {
    const std::string image = c->GetImage();
    if ((image == "sysbtn_maximize.png" || image == "sysbtn_restore.png") && c->IsShown() &&
        c->IsEnabled())
      return c;
  }
  return nullptr;
}

void DialogWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPointF pt = ToModel(e->position());
  DUI::MControl* c = HitControl(pt);
  if ((c == nullptr || !IsClickable(*c)) && e->button() == Qt::LeftButton &&
      model_size_.height() > 420 && InTitleBar(pt)) {
    // A double click on the title bar (not on a button) does what its maximise button does.
    if (DUI::MControl* maximize = MaximizeButton(); maximize != nullptr) {
      drag_candidate_ = false;
      if (DUI::MDialog* d = Dialog()) d->Click(maximize->GetId());
      return;
    }
  }
  if (c == nullptr || !c->IsEnabled()) {
    mousePressEvent(e);
    return;
  }
  auto it = scroll_.find(c);
  int part = 0;
  const int index = HitItem(*c, pt, it == scroll_.end() ? 0 : it->second, &part);
  if (index >= 0 && part != kPartMore && part != kPartColour &&
      (As<DUI::TextList>(c) != nullptr || As<DUI::DPIControl>(c) != nullptr)) {
    BeginInPlaceEdit(c, index);
    return;
  }
  mousePressEvent(e);
}

void DialogWidget::wheelEvent(QWheelEvent* e) {
  const QPointF pt = ToModel(e->position());
  DUI::MControl* c = HitControl(pt);
  DUI::MDialog* d = Dialog();
  if (c == nullptr || d == nullptr || !c->IsEnabled()) return;
  const int steps = e->angleDelta().y() > 0 ? 1 : e->angleDelta().y() < 0 ? -1 : 0;
  if (steps == 0) return;
  if (auto* slider = As<DUI::SliderBase>(c)) {
    const int span = slider->GetMax() - slider->GetMin();
    const int step = std::max(1, span / 50);
    const int pos = std::clamp(slider->GetProgress() + steps * step, slider->GetMin(), slider->GetMax());
    d->MoveSlider(c->GetId(), pos);
    d->ReleaseSlider(c->GetId(), pos);
    return;
  }
  const int rows = VisibleRows(*c);
  if (rows > 0) {
    int count = 0;
    if (auto* t = As<DUI::TextList>(c)) count = t->GetItemCount();
    else if (auto* r = As<DUI::CRecordList>(c)) count = r->GetItemCount();
    else if (auto* k = As<DUI::MouseKeyCtrl>(c)) count = k->GetItemCount();
    int& first = scroll_[c];
    first = std::clamp(first - steps * 2, 0, std::max(0, count - rows));
    UpdateHover(pt);
    update();
  }
}

void DialogWidget::leaveEvent(QEvent*) {
  if (hover_ != nullptr) {
    hover_ = nullptr;
    hover_index_ = -1;
    update();
  }
}

void DialogWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moved by the window manager (Alt+drag, a keyboard move, a script) as much as by our own
  // title bar: popups and dialogs are placed from the model's rectangle.
  // The window system reports our own moves too, late and possibly after a newer one: those
  // are not the user's.
  if (isWindow() && isVisible() && !isMaximized() && !isMinimized() && !IsOwnMove(pos()))
    FollowPosition();
}

void DialogWidget::FollowPosition() {
  DUI::MWindow* w = Window();
  // An attached popup sits where its parent is, not where the model put it.
  if (w == nullptr || IsAttachedPopup()) return;
  const DUI::Rect r = w->GetWindowRect();
  const int mw = r.Width();
  const int mh = r.Height();
  if (mw <= 0 || mh <= 0) return;
  // The exact inverse of SyncGeometry (the widget keeps the model's centre), so that our own
  // move does not change the model again. A window's position is on the screen, parent or not.
  const QPoint g = pos();
  const int left = g.x() - (mw - width()) / 2;
  const int top = g.y() - (mh - height()) / 2;
  if (left == r.left && top == r.top) return;
  // Where SyncGeometry kept the window inside the screen, the model's spot is the wanted one.
  if (SyncedPosition(r) == g) return;
  w->MoveWindow(DUI::Rect{left, top, left + mw, top + mh});
}

void DialogWidget::resizeEvent(QResizeEvent*) {
  SyncEditors();
  if (inplace_) EndInPlaceEdit(true);
}

void DialogWidget::closeEvent(QCloseEvent* e) {
  // The window manager's close (Alt+F4) is the user closing the window; the dialog decides.
  e->ignore();
  DUI::MDialog* d = Dialog();
  if (d == nullptr) return;
  // Qt closes a popup on a click elsewhere: for a drop-down that is losing the focus.
  if (windowType() == Qt::Popup) {
    d->Deactivate();
    if (!d->IsVisible() || d->IsModalEnded()) return;
  }
  d->OnUserCloseWindow();
}

void DialogWidget::keyPressEvent(QKeyEvent* e) {
  DUI::MDialog* d = Dialog();
  if (d != nullptr && e->key() == Qt::Key_Escape && model_size_.height() <= 420) {
    d->OnUserCloseWindow();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool DialogWidget::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    DUI::MControl* c = HitControl(ToModel(help->pos()));
    const QString tip = c != nullptr ? ToQString(c->GetTooltip()) : QString();
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
  }
  if (e->type() == QEvent::WindowDeactivate) {
    if (DUI::MDialog* d = Dialog()) d->Deactivate();
  }
  return QWidget::event(e);
}

bool DialogWidget::eventFilter(QObject* watched, QEvent* e) {
  auto* line = qobject_cast<QLineEdit*>(watched);
  if (line == nullptr || syncing_) return QWidget::eventFilter(watched, e);
  if (line == inplace_.data()) {
    if (e->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(e);
      if (key->key() == Qt::Key_Escape) {
        EndInPlaceEdit(false);
        return true;
      }
    } else if (e->type() == QEvent::FocusOut) {
      QMetaObject::invokeMethod(this, [this] { EndInPlaceEdit(true); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
  }
  DUI::MDialog* d = Dialog();
  if (d == nullptr) return QWidget::eventFilter(watched, e);
  DUI::MControl* control = nullptr;
  for (auto& [c, editor] : editors_) {
    if (editor->line == line) control = c;
  }
  if (control == nullptr) return QWidget::eventFilter(watched, e);
  if (e->type() == QEvent::FocusIn && d->GetFocusControl() != control) {
    d->Focus(control->GetId());
  } else if (e->type() == QEvent::FocusOut && d->GetFocusControl() == control) {
    d->EndEdit(control->GetId());
  } else if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
    hover_ = e->type() == QEvent::Enter ? control : nullptr;
    update();
  }
  return QWidget::eventFilter(watched, e);
}

// ---- popups and in-place editing ----

void DialogWidget::PopupCombo(DUI::MComboBox* combo) {
  DUI::MDialog* d = Dialog();
  if (d == nullptr) return;
  QMenu menu(this);
  const double s = Scale();
  menu.setFont(UiFont(combo->GetFontWidth() * s, false, combo->GetFontName()));
  const QRectF r = ToWidget(ToRectF(combo->GetRect()));
  menu.setMinimumWidth(static_cast<int>(r.width()));
  const std::vector<DUI::MComboBox::Item> items = combo->GetItems();
  const int cur = combo->GetCurSel();
  for (std::size_t i = 0; i < items.size(); ++i) {
    QAction* a = menu.addAction(ToQString(items[i].text));
    a->setData(static_cast<int>(i));
    if (items[i].colour != 0) {
      QPixmap dot(QSize(14, 14) * devicePixelRatio());
      dot.setDevicePixelRatio(devicePixelRatio());
      dot.fill(Qt::transparent);
      QPainter dp(&dot);
      dp.setRenderHint(QPainter::Antialiasing);
      dp.setPen(Qt::NoPen);
      dp.setBrush(FromColorRef(items[i].colour));
      dp.drawEllipse(QRectF(2, 2, 10, 10));
      dp.end();
      a->setIcon(QIcon(dot));
    }
    if (static_cast<int>(i) == cur) {
      a->setCheckable(true);
      a->setChecked(true);
    }
  }
  pressed_ = combo;
  update();
  QAction* chosen = menu.exec(mapToGlobal(r.bottomLeft().toPoint() + QPoint(0, 4)));
  pressed_ = nullptr;
  update();
  if (chosen != nullptr && Window() != nullptr) d->SelectItem(combo->GetId(), chosen->data().toInt());
}

void DialogWidget::BeginInPlaceEdit(DUI::MControl* c, int index) {
  if (inplace_) EndInPlaceEdit(true);
  QString text;
  if (auto* list = As<DUI::TextList>(c)) {
    text = ToQString(list->GetItemText(index));
  } else if (auto* dpi = As<DUI::DPIControl>(c)) {
    text = QString::number(dpi->GetDPIValue(index));
    dpi->UserEditStage(index, FromQString(text));
  } else {
    return;
  }
  auto it = scroll_.find(c);
  const int first = it == scroll_.end() ? 0 : it->second;
  const QRectF area = ToWidget(ItemPartRect(*c, index, kPartValue, first));
  auto* line = new QLineEdit(this);
  line->setText(text);
  line->selectAll();
  const double s = Scale();
  const bool dpi = As<DUI::DPIControl>(c) != nullptr;
  line->setFont(UiFont((dpi ? 20 : 13) * s, dpi));
  line->setAlignment(dpi ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
  line->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                     " border-radius: %4px; padding: 0 6px; }")
                          .arg(CurrentTheme().field.name(), CurrentTheme().text.name(),
                               CurrentTheme().accent.name())
                          .arg(static_cast<int>(6 * s)));
  if (dpi) {
    line->setValidator(nullptr);
    line->setMaxLength(6);
  }
  line->setGeometry(area.toRect());
  line->installEventFilter(this);
  inplace_ = line;
  inplace_control_ = c;
  inplace_index_ = index;
  connect(line, &QLineEdit::returnPressed, this, [this] { EndInPlaceEdit(true); });
  if (dpi) {
    connect(line, &QLineEdit::textEdited, this, [c, index](const QString& t) {
      if (auto* stage = As<DUI::DPIControl>(c)) stage->UserEditStage(index, FromQString(t));
    });
  }
  line->show();
  line->setFocus(Qt::MouseFocusReason);
  update();
}

void DialogWidget::EndInPlaceEdit(bool commit) {
  if (!inplace_) return;
  QPointer<QLineEdit> line = inplace_;
  DUI::MControl* c = inplace_control_;
  const int index = inplace_index_;
  inplace_ = nullptr;
  inplace_control_ = nullptr;
  inplace_index_ = -1;
  const std::string text = FromQString(line->text());
  line->removeEventFilter(this);
  line->hide();
  line->deleteLater();
  DUI::MDialog* d = Dialog();
  if (d != nullptr && c != nullptr) {
    if (As<DUI::TextList>(c) != nullptr) {
      if (commit) d->EditItemText(c->GetId(), index, text);
    } else if (auto* dpi = As<DUI::DPIControl>(c)) {
      // The page reads the typed text when the edit ends; a cancelled edit hands it the old value.
      if (!commit) dpi->UserEditStage(index, std::to_string(dpi->GetDPIValue(index)));
      d->EndEdit(c->GetId());
    }
  }
  update();
}

}  // namespace qv::gui
