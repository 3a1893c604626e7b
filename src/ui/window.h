// Windows and dialogs of the toolkit model: state only, no drawing. The renderer draws them
// from this state; tests drive them through the user-action helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"
#include "ui/manager.h"
#include "ui/ui_types.h"

namespace DUI {

class MWindow {
 public:
  MWindow();
  virtual ~MWindow();
  MWindow(const MWindow&) = delete;
  MWindow& operator=(const MWindow&) = delete;

  // Creates the window and runs its initialisation (OnCreate, then OnInitDialog). Returns the
  // handle, or 0 when the window exists already.
  WindowHandle Create(MWindow* parent, const std::string& title, std::uint32_t style,
                      std::uint32_t ex_style, Rect rect);
  // Runs the window modally through the host; returns the result given to EndModal.
  int ShowModal(int show);
  void EndModal(int result);
  bool IsModalRunning() const;
  bool IsModalEnded() const;
  int GetModalResult() const;

  // Centres on the reference window (null: on the screen the host reports, 1920 x 1080 here).
  void CenterWindow(MWindow* reference = nullptr);
  virtual void ShowWindow(int show_command);
  bool IsVisible() const;
  void DestroyWindow();
  WindowHandle GetSafeHwnd() const;
  bool IsCreated() const { return GetSafeHwnd() != 0; }
  // Shows the window and raises it above the others (tray icon click).
  void BringToFront();
  void SetIcon(std::uintptr_t icon);
  std::uintptr_t GetIcon() const;
  void MoveWindow(Rect rect);
  void SetWindowPos(Rect rect);
  Rect GetWindowRect() const;  // screen coordinates
  Rect GetClientRect() const;  // (0, 0, width, height)
  Point ClientToScreen(Point p) const;
  void InvalidateRect();
  void SetTopmost(bool topmost);
  bool IsTopmost() const;
  void SetTitle(const std::string& title);
  std::string GetTitle() const;
  MWindow* GetParent() const;
  std::uint32_t GetStyle() const;
  std::uint32_t GetExStyle() const;

  // Timers are state: the host (Qt timers) or a test fires them with FireTimer.
  bool SetTimer(int id, int interval_ms);
  bool KillTimer(int id);
  bool HasTimer(int id) const;
  int GetTimerInterval(int id) const;  // 0 when not set
  std::vector<int> GetTimerIds() const;
  // Calls OnTimer(id) when the timer is set; returns whether it was.
  bool FireTimer(int id);

  // Queued for the UI thread; Manager::Pump delivers it to OnWindowMessage. Any thread.
  void PostMessage(unsigned msg, std::int64_t wparam = 0, std::int64_t lparam = 0);
  // Delivered at once, on the calling thread.
  std::int64_t SendMessage(unsigned msg, std::int64_t wparam = 0, std::int64_t lparam = 0);

  // A key as the keyboard reports it, before any layout turns it into text: where the key
  // is (the XKB keycode, evdev code + 8), the keysym the active layout gives it, and the
  // layout's printable name for it (empty when the layout has none, e.g. for F5 or Shift).
  struct KeyInput {
    std::uint32_t native_scan_code = 0;
    std::uint32_t keysym = 0;
    std::string layout_name;
    bool up = false;
    bool auto_repeat = false;
  };
  using KeySink = std::function<void(const KeyInput&)>;
  // Keyboard capture: while a sink is set, the renderer hands every key press and release in
  // this window to it and acts on none of them (no focus move, no shortcut, no dialog closed
  // by Escape or Enter). An empty sink ends the capture.
  void SetKeyboardCapture(KeySink sink);
  bool HasKeyboardCapture() const;
  // The renderer's (or a test's) way in: calls the sink outside the model lock. False when no
  // capture runs.
  bool DeliverKey(const KeyInput& key);

  virtual std::string GetWindowClassName() const { return "MWindow"; }
  virtual std::string GetSuperClassName() const { return {}; }
  // Default: WM_CLOSE ends a modal run with wparam (kIdCancel when 0), else hides the window.
  virtual std::int64_t OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t lparam);
  virtual void OnCreate() {}
  virtual int OnInitDialog() { return 1; }
  virtual void OnTimer(int /*id*/) {}
  virtual void OnDestroy() {}

 protected:
  // Window state is guarded by the model lock, like the controls.
  WindowHandle handle_ = 0;
  MWindow* parent_ = nullptr;
  std::string title_;
  std::uint32_t style_ = 0;
  std::uint32_t ex_style_ = 0;
  Rect rect_;
  bool visible_ = false;
  bool topmost_ = false;
  KeySink key_sink_;
  std::uintptr_t icon_ = 0;
  bool modal_running_ = false;
  bool modal_ended_ = false;
  int modal_result_ = kIdNone;
  std::map<int, int> timers_;
};

class MDialog : public MWindow {
 public:
  MDialog();
  ~MDialog() override;

  // Creates a control of the named class ("MText", "MComboBox", "DPIControl", ...). Returns
  // null for a class the toolkit does not know. The dialog owns the control; ids need not be
  // unique (GetControl finds the first one created with the id).
  MControl* CreateControl(std::string_view class_name, int id, Rect rect,
                          const std::string& image = {}, MControl* parent = nullptr);
  template <class T>
  T* CreateControlAs(std::string_view class_name, int id, Rect rect, const std::string& image = {},
                     MControl* parent = nullptr) {
    return dynamic_cast<T*>(CreateControl(class_name, id, rect, image, parent));
  }
  // An area groups controls: hiding it hides what was created inside it.
  CArea* CreateArea(int id, Rect rect, const std::string& image = {}, MControl* parent = nullptr);

  MControl* GetControl(int id) const;
  template <class T>
  T* GetControlAs(int id) const {
    return dynamic_cast<T*>(GetControl(id));
  }
  std::vector<MControl*> GetControls(int id) const;
  std::vector<MControl*> GetAllControls() const;

  void DoOK() { EndModal(kIdOk); }
  void DoCancel() { EndModal(kIdCancel); }

  // The toolkit's animation timer.
  void SetMTimer(int interval_ms);
  int GetMTimer() const;
  void LoadBKImage(const std::string& image);
  std::string GetBKImage() const;
  void SetBackMode(int mode);
  int GetBackMode() const;
  void SetBackColors(std::uint32_t top, std::uint32_t bottom);
  std::uint32_t GetBackColorTop() const;
  std::uint32_t GetBackColorBottom() const;
  void SetLayeredWindow(bool layered);
  bool IsLayered() const;
  // Moves the focus; the control losing it is notified with 29, the one gaining it with 30.
  void SetFocusControl(int id);
  void SetFocusTo(MControl* control);  // null takes the focus away
  MControl* GetFocusControl() const;

  bool IsZoomed() const;
  bool IsMinimized() const;

  // Overridable operations. OnInitDialog builds the controls (InitUI) and lays them out.
  int OnInitDialog() override;
  virtual void InitUI() {}
  virtual void UISize() {}
  virtual int OnMessage(int id, int code, int value);
  virtual int OnNcActivate(bool active);
  virtual void OnMinimize();
  virtual void OnMaximize();
  virtual void OnUserCloseWindow() { DoCancel(); }

  // User actions, as the renderer performs them. Each changes the control's state the way the
  // user would, then notifies OnMessage; each returns false (and notifies nothing) when there
  // is no such control, it is disabled, or the action does not apply to its class.
  bool Click(int id);
  // On a CRecordList, index is the row clicked (-1: below the rows); elsewhere it is ignored.
  bool RightClick(int id, int index = -1);
  bool SelectItem(int id, int index);
  bool TypeText(int id, const std::string& text);
  bool EndEdit(int id);
  bool Focus(int id);
  bool MoveSlider(int id, int position);
  bool ReleaseSlider(int id, int position);
  bool PickColor(int id, std::uint32_t colour, bool released);
  bool ClickMore(int id, int index);
  bool EditItemText(int id, int index, const std::string& text);
  // Deactivation of the window (clicking elsewhere), as the window manager reports it.
  int Deactivate() { return OnNcActivate(false); }

  // Called by controls: delivers a notification, never under the model lock.
  int Notify(const MControl& control, int code, int value);

 private:
  friend class MControl;
  friend class MButton;  // checks buttons of one group one at a time
  std::vector<std::unique_ptr<MControl>> controls_;
  MControl* focus_ = nullptr;
  int mtimer_ms_ = 0;
  std::string bk_image_;
  int back_mode_ = 0;
  std::uint32_t back_top_ = 0;
  std::uint32_t back_bottom_ = 0;
  bool layered_ = false;
  bool zoomed_ = false;
  bool minimized_ = false;
};

}  // namespace DUI
