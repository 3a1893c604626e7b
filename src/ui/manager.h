// Process-wide state of the toolkit: identity, theme and fonts, the modal host, and the ordered
// queue that carries model changes and posted window messages to the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/ui_types.h"

namespace DUI {

class MWindow;
class MControl;
class ModalHost;

// What changed on a window or control. The renderer reads the new state from the object itself.
enum class ChangeKind {
  kCreated,    // control created (window: created)
  kDestroyed,  // window destroyed (DestroyWindow); the object may live on
  kVisible,
  kEnabled,
  kRect,
  kText,  // title or edit text
  kFont,  // font name, size, alignment, text colour
  kTooltip,
  kImage,
  kItems,  // list content
  kSelection,
  kCheck,
  kValue,  // position, progress, colour, battery ...
  kRange,
  kFocus,
  kRedraw,       // UpdateControl / InvalidateRect
  kWindowShown,  // window shown or hidden
  kWindowRect,
  kWindowTitle,
  kWindowIcon,
  kTimers,
  kModalEnded,
  kZoom,        // minimised / maximised state
  kRaise,       // bring the window to the front
  kKeyCapture,  // keyboard capture switched on or off
};

struct Change {
  MWindow* window = nullptr;
  MControl* control = nullptr;  // null for a change of the window itself
  int id = 0;                   // control id (0 for the window)
  ChangeKind kind = ChangeKind::kRedraw;
};

// The renderer side. OnQueued may be called on any thread (the Qt side schedules a Pump on the
// UI thread); Apply is called by Pump, on the UI thread, in the order the changes were made.
class ChangeObserver {
 public:
  virtual ~ChangeObserver() = default;
  virtual void OnQueued() {}
  virtual void Apply(const Change& change) = 0;
  // Called at once (not queued) on the thread destroying the window, before its controls go;
  // the window's queued changes are dropped, so drop anything drawn for it here.
  virtual void OnWindowGone(MWindow* /*window*/) {}
};

class Manager {
 public:
  // Selection colour of the theme (ARGB), for texts drawn "in the selection colour".
  static constexpr std::uint32_t kSelectColor = 0xFF3DA5FFu;
  static constexpr const char* kDefaultFont = "Open Sans Semibold";

  static void SetInstance(std::uintptr_t instance);
  static std::uintptr_t GetInstance();

  // Application name from config.xml.
  static void SetDeviceName(const std::string& name);
  static std::string GetDeviceName();

  // Skin folder name the renderer and the icon loader look in.
  static void SetTheme(const std::string& theme);
  static std::string GetTheme();

  // Default font given to text controls when they are created.
  static void SetFontName(const std::string& name);
  static std::string GetFontName();

  // Modal host (real dialogs, or a script in tests). Null restores the built-in host, which
  // answers nothing and reports every modal request as unanswered on stderr.
  static void SetHost(ModalHost* host);
  static ModalHost& Host();

  // Renderer. Changes are queued only while an observer is set.
  static void SetObserver(ChangeObserver* observer);

  // Drains the entries queued before the call, in order: changes go to the observer, posted
  // messages to their window's OnWindowMessage. UI thread only. Returns the entries handled.
  static std::size_t Pump();
  static std::size_t PendingCount();

  // Work area of the primary screen (the renderer sets it); windows centre in it.
  static void SetWorkArea(Rect area);
  static Rect GetWorkArea();

  // A live window created with the given title, or null.
  static MWindow* FindWindow(const std::string& title);  // UI thread
  // Every live window object, in creation order. UI thread.
  static std::vector<MWindow*> GetWindows();

  // Icon loading stands in for the renderer's; it only checks that the file exists and
  // returns a non-zero token then.
  static std::uintptr_t LoadIconFromFile(const std::string& path);
};

// The toolkit's icon loader under the name the application uses.
struct MRender {
  static std::uintptr_t LoadIconFromFile(const std::string& path) {
    return Manager::LoadIconFromFile(path);
  }
};

// Installs a host or observer for the lifetime of a scope (tests), restoring the previous one.
class ScopedHost {
 public:
  explicit ScopedHost(ModalHost& host);
  ~ScopedHost();
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  ModalHost* previous_;
};

class ScopedObserver {
 public:
  explicit ScopedObserver(ChangeObserver& observer);
  ~ScopedObserver();
  ScopedObserver(const ScopedObserver&) = delete;
  ScopedObserver& operator=(const ScopedObserver&) = delete;
};

}  // namespace DUI
