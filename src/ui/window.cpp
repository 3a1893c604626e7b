/*
 * Implements the window and dialog model: getters read under the model lock, and setters edit
 * under a StateEdit that queues a Change for the renderer. Hooks such as OnCreate, OnInitDialog,
 * OnDestroy, OnTimer and OnMessage are called with the lock released, because the model mutex is
 * not recursive and the hooks may call back into the model. A dialog owns its controls, builds
 * them by class name from a fixed factory table, and routes simulated user input by control id to
 * the control's User methods. A modal run hands control to the installed host and takes its result
 * from EndModal when that was called.
 */
#include "ui/window.h"

#include <atomic>
#include <functional>
#include <utility>

#include "ui/modal_host.h"
#include "ui/model_lock.h"

namespace DUI {
namespace {

// Handles come from one process-wide counter starting at 0x1000, so a handle is never 0 and each
// Create gets a fresh one.
std::atomic<WindowHandle> g_next_handle{0x1000};

using Factory = std::function<std::unique_ptr<MControl>(MDialog*, std::string, int, Rect,
                                                        std::string, MControl*)>;

// Wraps the constructor of T in a Factory, so the table below builds every control type through
// one signature.
template <class T>
Factory Make() {
  return [](MDialog* owner, std::string cls, int id, Rect rect, std::string image,
            MControl* parent) -> std::unique_ptr<MControl> {
    return std::make_unique<T>(owner, std::move(cls), id, rect, std::move(image), parent);
  };
}

// Linear search of a fixed table. Several names map to one type: MButton2 and MButton3 build
// MButton, and MComboBox2 builds MComboBox. An unknown name gives an empty Factory, which
// CreateControl turns into null.
Factory FindFactory(std::string_view name) {
  static const std::pair<std::string_view, Factory> kClasses[] = {
      {"MText", Make<MText>()},
      {"MPicture", Make<MPicture>()},
      {"CArea", Make<CArea>()},
      {"CRoundArea", Make<CRoundArea>()},
      {"MButton", Make<MButton>()},
      {"MButton2", Make<MButton>()},
      {"MButton3", Make<MButton>()},
      {"CImageButton", Make<CImageButton>()},
      {"CIconButton", Make<CIconButton>()},
      {"CCheckButton", Make<CCheckButton>()},
      {"CRadioButton", Make<CRadioButton>()},
      {"CColorButton", Make<CColorButton>()},
      {"MEdit", Make<MEdit>()},
      {"NumberEdit", Make<NumberEdit>()},
      {"MComboBox", Make<MComboBox>()},
      {"MComboBox2", Make<MComboBox>()},
      {"MTabCtrl", Make<MTabCtrl>()},
      {"LightSlider", Make<LightSlider>()},
      {"DPISlider", Make<DPISlider>()},
      {"MProgress", Make<MProgress>()},
      {"BatteryCtrl", Make<BatteryCtrl>()},
      {"MPalette", Make<MPalette>()},
      {"CDeviceList", Make<CDeviceList>()},
      {"MouseCtrl", Make<MouseCtrl>()},
      {"MouseKeyCtrl", Make<MouseKeyCtrl>()},
      {"MacroList", Make<MacroList>()},
      {"DListBox", Make<DListBox>()},
      {"CRecordList", Make<CRecordList>()},
      {"ReporteCtrl", Make<ReporteCtrl>()},
      {"DPIControl", Make<DPIControl>()},
  };
  for (const auto& [cls, factory] : kClasses) {
    if (cls == name) return factory;
  }
  return {};
}

}  // namespace

// ---- MWindow ----

MWindow::MWindow() {
  // Registration puts the object in GetWindows as soon as it is constructed, before Create.
  detail::RegisterWindow(this);
}

MWindow::~MWindow() {
  detail::UnregisterWindow(this);
}

WindowHandle MWindow::Create(MWindow* parent, const std::string& title, std::uint32_t style,
                             std::uint32_t ex_style, Rect rect) {
  WindowHandle handle = 0;
  {
    detail::StateEdit edit;
    // An already created window is refused with 0 and keeps its state; the check is made under the
    // lock, so two racing calls cannot both pass.
    if (handle_ != 0) return 0;
    handle_ = handle = g_next_handle.fetch_add(1);
    parent_ = parent;
    title_ = title;
    style_ = style;
    ex_style_ = ex_style;
    rect_ = rect;
    // WS_VISIBLE
    visible_ = (style & 0x10000000u) != 0;
    edit.Changed(this, nullptr, 0, ChangeKind::kCreated);
  }
  // Run after the lock is released so they may create controls and call other model methods; the
  // window's kCreated change is queued before anything they add.
  OnCreate();
  OnInitDialog();
  return handle;
}

int MWindow::ShowModal(int show) {
  {
    detail::StateEdit edit;
    // Returns -1 when the window was never created or is already in a modal run; runs do not nest.
    if (handle_ == 0 || modal_running_) return -1;
    modal_running_ = true;
    modal_ended_ = false;
    modal_result_ = kIdNone;
    // show 0 runs the window hidden even when it was created visible (start in the tray).
    if (visible_ != (show != 0)) {
      visible_ = show != 0;
      edit.Changed(this, nullptr, 0, ChangeKind::kWindowShown);
    }
  }
  // The lock is not held while the host blocks, so handlers during the run can edit the model and
  // call EndModal.
  const int host_result = Manager::Host().RunModal(*this, show);
  detail::StateEdit edit;
  modal_running_ = false;
  // The window is always left hidden after the run, whatever show was.
  if (visible_) {
    visible_ = false;
    edit.Changed(this, nullptr, 0, ChangeKind::kWindowShown);
  }
  // EndModal's result takes precedence over the host's: EndModal(kIdOk) during the run returns 1
  // even if the host returned kIdCancel.
  return modal_ended_ ? modal_result_ : host_result;
}

void MWindow::EndModal(int result) {
  detail::StateEdit edit;
  modal_result_ = result;
  modal_ended_ = true;
  edit.Changed(this, nullptr, 0, ChangeKind::kModalEnded);
}

bool MWindow::IsModalRunning() const {
  detail::StateRead read(detail::ModelMutex());
  return modal_running_;
}

bool MWindow::IsModalEnded() const {
  detail::StateRead read(detail::ModelMutex());
  return modal_ended_;
}

int MWindow::GetModalResult() const {
  detail::StateRead read(detail::ModelMutex());
  return modal_result_;
}

void MWindow::CenterWindow(MWindow* reference) {
  // The reference rect is read before the edit lock is taken, because GetWindowRect locks the same
  // non-recursive mutex, even when reference is this window.
  const Rect around = reference != nullptr ? reference->GetWindowRect() : Manager::GetWorkArea();
  detail::StateEdit edit;
  const int w = rect_.Width();
  const int h = rect_.Height();
  // A 400x300 window in the default work area {0,0,1920,1040} gets left 760 and top 370; a window
  // larger than the area gets a negative offset.
  const int left = around.left + (around.Width() - w) / 2;
  const int top = around.top + (around.Height() - h) / 2;
  rect_ = Rect{left, top, left + w, top + h};
  edit.Changed(this, nullptr, 0, ChangeKind::kWindowRect);
}

void MWindow::ShowWindow(int show_command) {
  detail::StateEdit edit;
  // Any command but kSwHide shows the window, kSwShowNormal and kSwShow alike; an unchanged state
  // queues nothing.
  const bool visible = show_command != kSwHide;
  if (visible_ == visible) return;
  visible_ = visible;
  edit.Changed(this, nullptr, 0, ChangeKind::kWindowShown);
}

bool MWindow::IsVisible() const {
  detail::StateRead read(detail::ModelMutex());
  return visible_;
}

void MWindow::DestroyWindow() {
  // Destroying twice, or before Create, does nothing.
  if (GetSafeHwnd() == 0) return;
  // OnDestroy runs without the lock and before the handle is cleared, so it still sees a live
  // window.
  OnDestroy();
  detail::StateEdit edit;
  handle_ = 0;
  visible_ = false;
  timers_.clear();
  if (modal_running_ && !modal_ended_) {
    // A window destroyed inside its modal run ends the run.
    modal_result_ = kIdCancel;
    modal_ended_ = true;
    edit.Changed(this, nullptr, 0, ChangeKind::kModalEnded);
  }
  // Only the handle is given up; the object and its controls stay, and a later Create gives the
  // window a new handle.
  edit.Changed(this, nullptr, 0, ChangeKind::kDestroyed);
}

WindowHandle MWindow::GetSafeHwnd() const {
  detail::StateRead read(detail::ModelMutex());
  return handle_;
}

void MWindow::BringToFront() {
  detail::StateEdit edit;
  if (!visible_) {
    visible_ = true;
    edit.Changed(this, nullptr, 0, ChangeKind::kWindowShown);
  }
  // kRaise is queued even when the window was already visible.
  edit.Changed(this, nullptr, 0, ChangeKind::kRaise);
}

void MWindow::SetIcon(std::uintptr_t icon) {
  detail::StateEdit edit;
  icon_ = icon;
  edit.Changed(this, nullptr, 0, ChangeKind::kWindowIcon);
}

std::uintptr_t MWindow::GetIcon() const {
  detail::StateRead read(detail::ModelMutex());
  return icon_;
}

void MWindow::MoveWindow(Rect rect) {
  detail::StateEdit edit;
  // An identical rect queues nothing.
  if (rect_ == rect) return;
  rect_ = rect;
  edit.Changed(this, nullptr, 0, ChangeKind::kWindowRect);
}

void MWindow::SetWindowPos(Rect rect) {
  MoveWindow(rect);
}

Rect MWindow::GetWindowRect() const {
  detail::StateRead read(detail::ModelMutex());
  return rect_;
}

Rect MWindow::GetClientRect() const {
  detail::StateRead read(detail::ModelMutex());
  // The client origin is 0,0 with the window's full size; no frame is subtracted.
  return Rect{0, 0, rect_.Width(), rect_.Height()};
}

Point MWindow::ClientToScreen(Point p) const {
  detail::StateRead read(detail::ModelMutex());
  return Point{p.x + rect_.left, p.y + rect_.top};
}

void MWindow::InvalidateRect() {
  detail::StateEdit edit;
  edit.Changed(this, nullptr, 0, ChangeKind::kRedraw);
}

void MWindow::SetTopmost(bool topmost) {
  detail::StateEdit edit;
  topmost_ = topmost;
  // There is no change kind of its own, so it is reported as kWindowRect, queued even when the
  // value is unchanged.
  edit.Changed(this, nullptr, 0, ChangeKind::kWindowRect);
}

bool MWindow::IsTopmost() const {
  detail::StateRead read(detail::ModelMutex());
  return topmost_;
}

void MWindow::SetTitle(const std::string& title) {
  detail::StateEdit edit;
  if (title_ == title) return;
  title_ = title;
  edit.Changed(this, nullptr, 0, ChangeKind::kWindowTitle);
}

std::string MWindow::GetTitle() const {
  detail::StateRead read(detail::ModelMutex());
  return title_;
}

MWindow* MWindow::GetParent() const {
  detail::StateRead read(detail::ModelMutex());
  return parent_;
}

std::uint32_t MWindow::GetStyle() const {
  detail::StateRead read(detail::ModelMutex());
  return style_;
}

std::uint32_t MWindow::GetExStyle() const {
  detail::StateRead read(detail::ModelMutex());
  return ex_style_;
}

bool MWindow::SetTimer(int id, int interval_ms) {
  // Zero or negative intervals are refused before the lock is taken.
  if (interval_ms <= 0) return false;
  detail::StateEdit edit;
  // Setting a running timer again restarts it with the new interval.
  timers_[id] = interval_ms;
  edit.Changed(this, nullptr, id, ChangeKind::kTimers);
  return true;
}

bool MWindow::KillTimer(int id) {
  detail::StateEdit edit;
  // An unknown id returns false and queues nothing.
  if (timers_.erase(id) == 0) return false;
  edit.Changed(this, nullptr, id, ChangeKind::kTimers);
  return true;
}

bool MWindow::HasTimer(int id) const {
  detail::StateRead read(detail::ModelMutex());
  return timers_.count(id) != 0;
}

int MWindow::GetTimerInterval(int id) const {
  detail::StateRead read(detail::ModelMutex());
  auto it = timers_.find(id);
  return it == timers_.end() ? 0 : it->second;
}

std::vector<int> MWindow::GetTimerIds() const {
  detail::StateRead read(detail::ModelMutex());
  std::vector<int> ids;
  for (const auto& [id, ms] : timers_) ids.push_back(id);
  return ids;
}

bool MWindow::FireTimer(int id) {
  // Only a set timer fires; OnTimer runs without the lock, so it may kill or reset timers.
  if (!HasTimer(id)) return false;
  OnTimer(id);
  return true;
}

void MWindow::PostMessage(unsigned msg, std::int64_t wparam, std::int64_t lparam) {
  // Queued for Pump, so the message is handled later on the UI thread, in order with pending
  // changes.
  detail::PostToQueue(this, msg, wparam, lparam);
}

std::int64_t MWindow::SendMessage(unsigned msg, std::int64_t wparam, std::int64_t lparam) {
  // Unlike PostMessage, this is handled at once on the calling thread and bypasses the queue and
  // its ordering.
  return OnWindowMessage(msg, wparam, lparam);
}

void MWindow::SetKeyboardCapture(KeySink sink) {
  detail::StateEdit edit;
  key_sink_ = std::move(sink);
  edit.Changed(this, nullptr, 0, ChangeKind::kKeyCapture);
}

bool MWindow::HasKeyboardCapture() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<bool>(key_sink_);
}

bool MWindow::DeliverKey(const KeyInput& key) {
  KeySink sink;
  {
    detail::StateRead read(detail::ModelMutex());
    // The sink is copied under the lock and called outside it, so it may replace or clear the
    // capture while handling the key.
    sink = key_sink_;
  }
  if (!sink) return false;
  sink(key);
  return true;
}

std::int64_t MWindow::OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t) {
  if (msg == kWmClose) {
    if (IsModalRunning()) {
      // A close during a modal run ends the run with wparam as the result, or kIdCancel when
      // wparam is 0; outside a run the window is only hidden, not destroyed.
      EndModal(wparam != 0 ? static_cast<int>(wparam) : kIdCancel);
    } else {
      ShowWindow(kSwHide);
    }
  }
  // Every other message is ignored here.
  return 0;
}

// ---- MDialog ----

MDialog::MDialog() = default;

// This runs before controls_ is destroyed, and ~MWindow runs after it; the later call in ~MWindow
// finds the window already gone and does nothing.
MDialog::~MDialog() {
  // Drop queued entries before the controls they name go away.
  detail::UnregisterWindow(this);
}

MControl* MDialog::CreateControl(std::string_view class_name, int id, Rect rect,
                                 const std::string& image, MControl* parent) {
  Factory factory = FindFactory(class_name);
  if (!factory) return nullptr;
  // A parent owned by another dialog is refused, so a control tree never spans dialogs.
  if (parent != nullptr && parent->GetOwner() != this) return nullptr;
  std::unique_ptr<MControl> control =
      factory(this, std::string(class_name), id, rect, image, parent);
  // The raw pointer stays valid while the dialog lives: controls_ holds each control in a
  // unique_ptr, so growing the vector moves pointers, not controls.
  MControl* raw = control.get();
  detail::StateEdit edit;
  controls_.push_back(std::move(control));
  edit.Changed(this, raw, id, ChangeKind::kCreated);
  return raw;
}

// Null when creation failed.
CArea* MDialog::CreateArea(int id, Rect rect, const std::string& image, MControl* parent) {
  return dynamic_cast<CArea*>(CreateControl("CArea", id, rect, image, parent));
}

MControl* MDialog::GetControl(int id) const {
  detail::StateRead read(detail::ModelMutex());
  for (const auto& c : controls_) {
    // Returns the first control with the id, in creation order; ids may repeat, and GetControls
    // returns all of them.
    if (c->id_ == id) return c.get();
  }
  return nullptr;
}

std::vector<MControl*> MDialog::GetControls(int id) const {
  detail::StateRead read(detail::ModelMutex());
  std::vector<MControl*> found;
  for (const auto& c : controls_) {
    if (c->id_ == id) found.push_back(c.get());
  }
  return found;
}

std::vector<MControl*> MDialog::GetAllControls() const {
  detail::StateRead read(detail::ModelMutex());
  std::vector<MControl*> all;
  for (const auto& c : controls_) all.push_back(c.get());
  return all;
}

void MDialog::SetMTimer(int interval_ms) {
  detail::StateEdit edit;
  // Stored as given, with no interval check, unlike SetTimer.
  mtimer_ms_ = interval_ms;
  edit.Changed(this, nullptr, 0, ChangeKind::kTimers);
}

int MDialog::GetMTimer() const {
  detail::StateRead read(detail::ModelMutex());
  return mtimer_ms_;
}

void MDialog::LoadBKImage(const std::string& image) {
  detail::StateEdit edit;
  bk_image_ = image;
  edit.Changed(this, nullptr, 0, ChangeKind::kRedraw);
}

std::string MDialog::GetBKImage() const {
  detail::StateRead read(detail::ModelMutex());
  return bk_image_;
}

void MDialog::SetBackMode(int mode) {
  detail::StateEdit edit;
  back_mode_ = mode;
  edit.Changed(this, nullptr, 0, ChangeKind::kRedraw);
}

std::uint32_t MDialog::GetBackColorTop() const {
  detail::StateRead read(detail::ModelMutex());
  return back_top_;
}

std::uint32_t MDialog::GetBackColorBottom() const {
  detail::StateRead read(detail::ModelMutex());
  return back_bottom_;
}

int MDialog::GetBackMode() const {
  detail::StateRead read(detail::ModelMutex());
  return back_mode_;
}

void MDialog::SetBackColors(std::uint32_t top, std::uint32_t bottom) {
  detail::StateEdit edit;
  back_top_ = top;
  back_bottom_ = bottom;
  edit.Changed(this, nullptr, 0, ChangeKind::kRedraw);
}

void MDialog::SetLayeredWindow(bool layered) {
  detail::StateEdit edit;
  layered_ = layered;
  edit.Changed(this, nullptr, 0, ChangeKind::kRedraw);
}

bool MDialog::IsLayered() const {
  detail::StateRead read(detail::ModelMutex());
  return layered_;
}

void MDialog::SetFocusControl(int id) {
  SetFocusTo(GetControl(id));
}

void MDialog::SetFocusTo(MControl* control) {
  // A control of another dialog is ignored; null clears focus.
  if (control != nullptr && control->GetOwner() != this) return;
  MControl* old = nullptr;
  bool notify_old = false;
  bool notify_new = false;
  {
    detail::StateEdit edit;
    // Refocusing the current control changes nothing and sends no notification.
    if (focus_ == control) return;
    old = focus_;
    focus_ = control;
    if (old != nullptr) {
      // The focus hooks run under the same edit, so their state changes queue together with the
      // focus change; each returns whether to notify.
      notify_old = old->OnFocusChangedLocked(edit, false);
      edit.Changed(this, old, old->id_, ChangeKind::kFocus);
    }
    if (control != nullptr) {
      notify_new = control->OnFocusChangedLocked(edit, true);
      edit.Changed(this, control, control->id_, ChangeKind::kFocus);
    }
  }
  // Notifications go out after the lock is released: first the old control with kNotifyEditEnded,
  // then the new one with kNotifyFocusGained.
  if (notify_old) Notify(*old, kNotifyEditEnded, 0);
  if (notify_new) Notify(*control, kNotifyFocusGained, 0);
}

MControl* MDialog::GetFocusControl() const {
  detail::StateRead read(detail::ModelMutex());
  return focus_;
}

bool MDialog::IsZoomed() const {
  detail::StateRead read(detail::ModelMutex());
  return zoomed_;
}

bool MDialog::IsMinimized() const {
  detail::StateRead read(detail::ModelMutex());
  return minimized_;
}

int MDialog::OnInitDialog() {
  // Called by Create once the lock is released; InitUI runs before UISize.
  InitUI();
  UISize();
  return 1;
}

int MDialog::OnMessage(int, int, int) {
  return 0;
}

int MDialog::OnNcActivate(bool) {
  return 1;
}

void MDialog::OnMinimize() {
  detail::StateEdit edit;
  minimized_ = true;
  edit.Changed(this, nullptr, 0, ChangeKind::kZoom);
}

void MDialog::OnMaximize() {
  {
    detail::StateEdit edit;
    // Each call toggles between maximised and restored and clears the minimised flag; UISize runs
    // after the lock is released.
    zoomed_ = !zoomed_;
    minimized_ = false;
    edit.Changed(this, nullptr, 0, ChangeKind::kZoom);
  }
  UISize();
}

bool MDialog::Click(int id) {
  MControl* c = GetControl(id);
  return c != nullptr && c->UserClick();
}

bool MDialog::RightClick(int id, int index) {
  MControl* c = GetControl(id);
  if (c == nullptr) return false;
  // A record list takes the row index (-1 below the rows); every other control ignores the index.
  if (auto* list = dynamic_cast<CRecordList*>(c)) return list->UserRightClickRow(index);
  return c->UserRightClick();
}

bool MDialog::SelectItem(int id, int index) {
  MControl* c = GetControl(id);
  return c != nullptr && c->UserSelect(index);
}

bool MDialog::TypeText(int id, const std::string& text) {
  MControl* c = GetControl(id);
  return c != nullptr && c->UserType(text);
}

bool MDialog::EndEdit(int id) {
  MControl* c = GetControl(id);
  return c != nullptr && c->UserEndEdit();
}

bool MDialog::Focus(int id) {
  MControl* c = GetControl(id);
  // A control that is not Actionable cannot take focus this way.
  if (c == nullptr || !c->Actionable()) return false;
  SetFocusTo(c);
  return true;
}

bool MDialog::MoveSlider(int id, int position) {
  MControl* c = GetControl(id);
  // false marks a drag in progress; ReleaseSlider passes true for the release.
  return c != nullptr && c->UserSlide(position, false);
}

bool MDialog::ReleaseSlider(int id, int position) {
  MControl* c = GetControl(id);
  return c != nullptr && c->UserSlide(position, true);
}

bool MDialog::PickColor(int id, std::uint32_t colour, bool released) {
  MControl* c = GetControl(id);
  return c != nullptr && c->UserPickColor(colour, released);
}

bool MDialog::ClickMore(int id, int index) {
  MControl* c = GetControl(id);
  return c != nullptr && c->UserMore(index);
}

bool MDialog::EditItemText(int id, int index, const std::string& text) {
  MControl* c = GetControl(id);
  return c != nullptr && c->UserEditItem(index, text);
}

int MDialog::Notify(const MControl& control, int code, int value) {
  // Forwards (control id, code, value), so the dialog tells controls apart only by id.
  return OnMessage(control.GetId(), code, value);
}

}  // namespace DUI
