// Small value types shared by the toolkit model.
#pragma once

#include <cstdint>

namespace DUI {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Edges in window coordinates; right and bottom are exclusive, as the pages give them.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Notification codes a control passes to its dialog's OnMessage.
enum NotifyCode : int {
  kNotifyActivate = 2,      // click, selection, slider released
  kNotifyMore = 5,          // an item's "more" button
  kNotifySliderMoving = 8,  // slider dragged, not yet released
  kNotifyRightClick = 9,    // right click, or a colour swatch clicked
  kNotifyTextChanged = 26,  // edit text changed
  kNotifyPalette = 27,      // palette selection changed
  kNotifyEditEnded = 29,    // focus lost, in-place edit ended
  kNotifyFocusGained = 30,
};

// Results of modal runs; DoOK gives kIdOk and DoCancel kIdCancel.
enum ModalResult : int {
  kIdNone = 0,
  kIdOk = 1,
  kIdCancel = 2,
};

// Window messages the model itself understands.
constexpr unsigned kWmClose = 0x0010;
constexpr unsigned kWmCommand = 0x0111;

// ShowWindow commands.
constexpr int kSwHide = 0;
constexpr int kSwShowNormal = 1;
constexpr int kSwShow = 5;

// An opaque window handle, stable while the window exists; 0 before Create.
using WindowHandle = std::uintptr_t;

}  // namespace DUI
