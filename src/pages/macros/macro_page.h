#pragma once
// The Macros page (tab 4): the macro list (new, copy, delete, in-place rename, import and
// export in both file layouts), the event list of the selected macro with its editor (insert
// key, mouse-button and delay events, edit one, reorder, delete), the delay and play modes,
// and the recorder that appends the keys typed in this window.
//
// Every change of the event list replaces the macro's stored events at once; every change of a
// setting is stored at once. When a button of the current profile plays the changed macro the
// key task is queued, so the mouse gets the new version.
//
// Threads: handlers, the recorder and the key capture run on the UI thread. The session's
// events (model change, connection lost) may arrive on the worker; what they change is handed
// to the UI thread through the page's own message target.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "macros/recorder.h"
#include "pages/page.h"
#include "store/store_records.h"
#include "ui/dui.h"

namespace qv {

namespace macro_ctl {
inline constexpr int kListCaption = 152;
inline constexpr int kEventsCaption = 154;
inline constexpr int kRecordCaption = 160;
inline constexpr int kMacroList = 156;
inline constexpr int kNewMacro = 157;
inline constexpr int kDeleteMacro = 158;
inline constexpr int kColumnNo = 163;
inline constexpr int kColumnEvent = 164;
inline constexpr int kColumnValue = 165;
inline constexpr int kRecordList = 166;
inline constexpr int kInsert = 167;
inline constexpr int kDeleteEvent = 168;
inline constexpr int kDeleteAll = 169;
inline constexpr int kRecord = 172;
inline constexpr int kDelayCaption = 173;
inline constexpr int kNoDelay = 174;
inline constexpr int kRecordedDelay = 175;
inline constexpr int kFixedDelay = 176;
inline constexpr int kDelayField = 178;
inline constexpr int kDelayUnit = 179;
inline constexpr int kPlayCaption = 180;
inline constexpr int kPlayLoop1 = 181;
inline constexpr int kPlayLoop2 = 182;
inline constexpr int kPlayCount = 183;
inline constexpr int kCountField = 184;
inline constexpr int kEditorTypeCaption = 185;
inline constexpr int kEditorType = 186;
inline constexpr int kEditorField = 187;
inline constexpr int kEditorButton = 188;
inline constexpr int kEditorFieldCaption = 189;
inline constexpr int kMoveUp = 190;
inline constexpr int kMoveDown = 191;
// The page's own parts, which nothing else refers to.
inline constexpr int kListCard = 4001;
inline constexpr int kEventsCard = 4002;
inline constexpr int kSettingsCard = 4003;
inline constexpr int kEditorPanel = 4004;
inline constexpr int kEventCount = 4005;     // "n / 101 events"
inline constexpr int kRecordingNote = 4006;  // shown while recording
}  // namespace macro_ctl

// Commands of the page's menus (posted as window messages 1709 to 1711).
namespace macro_cmd {
// Macro list menu (1709).
inline constexpr int kImportOne = 101;
inline constexpr int kExportOne = 102;
inline constexpr int kImportAll = 105;
inline constexpr int kExportAll = 106;
inline constexpr int kCopy = 107;
// Insert menu (1710).
inline constexpr int kInsertKey = 101;
inline constexpr int kInsertDelay = 103;
inline constexpr int kInsertLeftClick = 105;
inline constexpr int kInsertMiddleClick = 106;
inline constexpr int kInsertRightClick = 107;
// Event menu (1711).
inline constexpr int kMoveTop = 100;
inline constexpr int kMoveUp = 101;
inline constexpr int kMoveDown = 102;
inline constexpr int kMoveBottom = 103;
inline constexpr int kDeleteAll = 104;
}  // namespace macro_cmd

class MacroPage final : public Page {
 public:
  // A millisecond clock: the recorder's delays and the timestamps of inserted events.
  using Clock = std::int64_t (*)();

  MacroPage();
  ~MacroPage() override;

  PageId Id() const override { return PageId::kMacros; }
  void Build(PageHost& host) override;
  void Layout(const DUI::Rect& area) override;
  void Close() override;
  int OnControl(int id, int code, int value) override;
  std::int64_t OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t lparam) override;
  void ApplyTexts() override;
  void ConnectionLost() override;
  void WindowDeactivated() override;

  void ModelChanged(const ModelState& model) override;

  // Tests set the clock; the default is the steady clock.
  void SetClock(Clock clock) { clock_ = clock; }

  // Loads the macro list and shows the first macro. UI thread.
  void RefreshMacros();
  void ShowMacro(std::int32_t macro_id);
  // The macro selected in the list; 0 when none.
  std::int32_t SelectedMacro() const;
  bool Recording() const { return recorder_.recording(); }

  // The record button: starts or stops the recording.
  void ToggleRecording();
  // One key from the keyboard while recording (the window's key sink).
  void OnRecordedKey(const DUI::MWindow::KeyInput& key);

 private:
  class UiLink;

  template <class T>
  T* Get(int id) const;

  void SetTexts();
  void Place();

  // Macro list.
  void OnMacroSelected();
  void OnMacroMore();
  void OnRenamed(int index);
  void NewMacro();
  void CopyMacro();
  void DeleteMacro();
  void Import(bool all);
  void Export(bool all);
  void MacrosChanged();

  // Settings.
  void OnDelayRadio(int id);
  void OnPlayRadio(int id);
  void OnDelayFieldLeft();
  void OnCountFieldLeft();
  void SaveSettings();
  void UpdateFieldStates();

  // Event list.
  void OnEventClicked();
  void OnEventMenu();
  void OnInsertMenu();
  void Insert(int command);
  void MoveEvent(int command);
  void DeleteEvent();
  void DeleteAllEvents();
  void SaveList();
  void ShowEventCount();
  // The device events the list would make with `extra` rows more.
  std::size_t DeviceEvents(const std::vector<MacroRecord>& extra = {}) const;

  // Event editor.
  void ShowEditor(bool show);
  void OnEditorType();
  void OnEditorKeyFocus(bool gained);
  void OnEditorKey(const DUI::MWindow::KeyInput& key);
  void OnEditorDelayLeft();
  void OnEditorButton();
  // Changes the key or button of the selected event and of its partner (the release of a
  // press, the press of a release).
  void ChangeEventValue(int value, const std::string& name);

  // Recording.
  void StartRecording();
  void StopRecording();
  void AppendRows(const std::vector<macros::RecordedRow>& rows);
  void EnableForRecording(bool enabled);
  void EndCapture();

  // Message box; kind 4 asks yes/no and answers true for yes.
  bool Message(int kind, const std::string& caption, const std::string& text);
  std::uint32_t Now32() const;
  std::vector<MacroRecord> ListRows() const;
  std::string KeyName(int key_code, const std::string& layout_name = {}) const;

  PageHost* host_ = nullptr;
  DUI::MDialog* window_ = nullptr;
  // From Build to Close: what the worker's events look at before they post to the page.
  std::atomic<bool> live_{false};
  std::unique_ptr<UiLink> link_;
  DUI::Rect area_{};
  Clock clock_;
  macros::MacroRecorder recorder_;
  // The event editor's captured key: code and name (0 and empty when nothing).
  int editor_code_ = 0;
  std::string editor_name_;
  bool editor_capturing_ = false;
};

}  // namespace qv
