#pragma once
// The Buttons page (tab 2): the model's buttons as a list with their current functions and as
// labels on a picture of the mouse, and the function area of the selected button: the menus
// (mouse functions, multimedia, macros, system shortcuts, DPI and mode functions), a key
// combination captured from the keyboard, the fire key, Disabled and the resets. Every choice
// is stored for the current profile at once, the button shows it, and the key task writes the
// table to the mouse.
//
// Threads: handlers and the key capture run on the UI thread; the session's events (model,
// profile, read-back) on the worker, through the model's lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "catalog/device_description.h"
#include "keys/key_functions.h"
#include "pages/page.h"
#include "ui/dui.h"

namespace qv {

namespace key_ctl {
inline constexpr int kTitle = 64;
inline constexpr int kSubtitle = 66;
inline constexpr int kResetAll = 67;
inline constexpr int kButtonList = 68;
inline constexpr int kButtonName = 70;
inline constexpr int kResetButton = 71;
inline constexpr int kMouseCaption = 72;
inline constexpr int kMouseMenu = 73;
inline constexpr int kMediaCaption = 74;
inline constexpr int kMediaMenu = 75;
inline constexpr int kMacroCaption = 76;
inline constexpr int kMacroMenu = 77;
inline constexpr int kShortcutMenu = 79;  // its caption carries the same id
inline constexpr int kDpiCaption = 80;
inline constexpr int kDpiMenu = 81;
inline constexpr int kModeCaption = 82;
inline constexpr int kModeMenu = 83;
inline constexpr int kComboCaption = 84;
inline constexpr int kComboButton = 85;
inline constexpr int kFireCaption = 86;
inline constexpr int kFireButton = 87;
inline constexpr int kDisabledCaption = 88;
inline constexpr int kDisabledButton = 89;
// The key combination panel.
inline constexpr int kComboPanel = 90;
inline constexpr int kComboClose = 91;
inline constexpr int kComboTitle = 92;
inline constexpr int kCaptureField = 93;
inline constexpr int kCtrlToggle = 94;
inline constexpr int kWinToggle = 95;
inline constexpr int kAltToggle = 96;
inline constexpr int kShiftToggle = 97;
inline constexpr int kComboOk = 98;
// The fire-key panel.
inline constexpr int kFirePanel = 99;
inline constexpr int kFireTitle = 100;
inline constexpr int kFireCountCaption = 101;
inline constexpr int kFireCount = 102;
inline constexpr int kFireIntervalCaption = 103;
inline constexpr int kFireNote = 104;
inline constexpr int kFireInterval = 105;
inline constexpr int kFireOk = 106;
inline constexpr int kFireClose = 107;
inline constexpr int kPicture = 108;
// The cards and the function area (never notified).
inline constexpr int kListCard = 1301;
inline constexpr int kFunctionArea = 1302;
inline constexpr int kFunctionCard = 1303;
inline constexpr int kComboCard = 1304;
inline constexpr int kFireCard = 1305;
}  // namespace key_ctl

class KeyPage final : public Page {
 public:
  KeyPage() = default;
  ~KeyPage() override;

  PageId Id() const override { return PageId::kKeys; }
  void Build(PageHost& host) override;
  void Close() override;
  int OnControl(int id, int code, int value) override;
  void ApplyTexts() override;
  // The panels close and the capture ends with the mouse that went.
  void ConnectionLost() override;

  void StoredDataChanged(StoredData what) override;
  void ModelChanged(const ModelState& model) override;

  // Selects the first button, gives every button its factory text, then the text of each
  // stored row of the profile, and shows the selected button's function.
  void RefreshButtons();
  // The menus, panels and check marks for the selected button's stored row.
  void ShowCurrentFunction();

  std::int32_t CurrentKeyCode() const;
  // What the combination field captured: the key code and the name shown (0 and empty when
  // nothing).
  int CapturedKeyCode() const;
  std::string CapturedKeyName() const;
  // One key from the keyboard while the combination field captures (the window's key sink).
  void OnCapturedKey(const DUI::MWindow::KeyInput& key);

 private:
  // Handlers.
  void OnListSelected(int index);
  void OnPictureSelected(int index);
  void OnMenu(int id);
  void OnComboButton();
  void OnCaptureFocus(bool gained);
  void OnComboOk();
  void OnFireButton();
  void OnFireFieldLeft(int id);
  void OnFireOk();
  void OnDisabled();
  void OnResetButton();
  void OnResetAll();

  // Builds the list and picture items from the model's buttons (file order).
  void FillButtons(const std::vector<DescribedButton>& buttons);
  // Fills the function menus and the macro menu in the current language.
  void FillMenus();
  void FillMacroMenu();
  void SetTexts();
  // Selects the button at `index` in both views and shows it.
  void SelectButton(int index, bool from_list);
  void ShowPanels(bool combination, bool fire);
  void ShowFunctionArea(bool show);
  // Clears every check mark, then checks `id` (a menu or one of the buttons 85, 87, 89).
  void CheckOnly(int id);
  // Key code 0 keeps its function: says so and answers true.
  bool PrimaryLocked();
  // Stores the assignment for the selected button, shows it and queues the key task. The
  // description shown is the one the list would show after a refresh.
  keys::StoreResult Assign(keys::FunctionKind kind, std::int32_t value, std::int32_t value2,
                           const std::string& stored_text);
  void QueueKeyTask();
  bool AskReset();
  void EndCapture();
  // The factory text of the button with the key code.
  std::string FactoryText(std::int32_t key_code) const;
  std::string Describe(const KeyAssignment& row) const;
  // The clamped value of a fire field (empty: 0), written back when it differs.
  int ClampFireField(int id);

  template <class T>
  T* Get(int id) const;

  PageHost* host_ = nullptr;
  DUI::MDialog* window_ = nullptr;
  // Guards the page's own state: handlers run on the UI thread, refreshes on the worker.
  mutable std::mutex mutex_;
  std::vector<DescribedButton> buttons_;
  std::int32_t key_code_ = 0;
  int captured_code_ = 0;
  std::string captured_name_;
};

}  // namespace qv
