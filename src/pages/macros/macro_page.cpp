/*
 * Runs the macro tab: a list of macros, the event rows of the selected one, its delay and play
 * settings, an editor for one row and a key recorder. Build creates every control with an empty
 * rectangle, Place positions them, and RefreshMacros fills the lists from the session's store.
 * Each change to the rows goes through SaveList, which writes the rows with StoreRecordList and
 * queues task::kKeys when the current profile plays the macro; settings take the same path through
 * SaveSettings. Events arriving from the session are posted to UiLink so that they are handled on
 * the UI thread, and live_ (set at the end of Build, cleared first in Close) keeps posted messages
 * from touching a page that has closed.
 */
#include "pages/macros/macro_page.h"

#include <algorithm>
#include <chrono>

#include "i18n/language_text.h"
#include "keys/key_codes.h"
#include "macros/macro_edits.h"
#include "macros/macro_file.h"
#include "macros/macro_model.h"
#include "pages/macros/record_edit_dlg.h"
#include "platform/number_text.h"
#include "store/config_store.h"

namespace qv {
namespace {

using namespace macro_ctl;
using macros::kButtonDown;
using macros::kButtonUp;
using macros::kDelay;
using macros::kKeyDown;
using macros::kKeyUp;

// Texts of the language files.
constexpr int kTextDelete = 30;
constexpr int kTextImport = 26;
constexpr int kTextExport = 27;
constexpr int kTextCopy = 31;
constexpr int kTextInsert = 39;
constexpr int kTextListCaption = 350;
constexpr int kTextEventsCaption = 352;
constexpr int kTextNewMacro = 353;
constexpr int kTextRecordCaption = 355;
constexpr int kTextDeleteEvent = 357;
constexpr int kTextRecord = 358;
constexpr int kTextStop = 359;
constexpr int kTextDelayCaption = 360;
constexpr int kTextNoDelay = 361;
constexpr int kTextRecordedDelay = 362;
constexpr int kTextFixedDelay = 363;
constexpr int kTextPlayCaption = 364;
constexpr int kTextLoop1 = 365;
constexpr int kTextLoop2 = 366;
constexpr int kTextPlayCount = 367;
constexpr int kTextInsertCaption = 368;
constexpr int kTextKeyPrompt = 385;
constexpr int kTextLimit = 386;
constexpr int kTextNoMacro = 387;
constexpr int kTextColumnNo = 388;
constexpr int kTextColumnEvent = 389;
constexpr int kTextColumnValue = 390;
constexpr int kTextEditorType = 391;
constexpr int kTextEditorValue = 392;
constexpr int kTextMouseEvent = 393;
constexpr int kTextKeyEvent = 394;
constexpr int kTextDelayEvent = 395;
constexpr int kTextInsertKey = 397;
constexpr int kTextInsertDelay = 398;
constexpr int kTextMoveTop = 400;
constexpr int kTextMoveUp = 401;
constexpr int kTextMoveDown = 402;
constexpr int kTextMoveBottom = 403;
constexpr int kTextDeleteAll = 404;
constexpr int kTextImportAll = 410;
constexpr int kTextExportAll = 411;
constexpr int kTextInsertLeft = 415;
constexpr int kTextInsertMiddle = 416;
constexpr int kTextInsertRight = 417;
constexpr int kTextRecordingNote = 420;
constexpr int kTextEventCount = 421;
constexpr int kTextTooManyEvents = 422;
constexpr int kTextDeleteQuestion = 423;
constexpr int kTextImportFailed = 424;
constexpr int kTextExportFailed = 425;
// The texts above are numbers of the language files, read with LookupText; Fill puts values into
// those with %1 and %2 marks.
constexpr int kTextCountTooMany = 426;
// Mouse-button names of the editor's menu.
constexpr int kTextButtonFirst = 106;  // 106 … 110

// The window's tab bar and profile button, disabled while recording.
constexpr int kWindowTabBar = 48;
constexpr int kWindowProfileButton = 45;

// Categories of the event editor.
constexpr int kCategoryMouse = 1;
constexpr int kCategoryKey = 2;
constexpr int kCategoryDelay = 3;

// The insert menu's older number of the left click, still taken.
constexpr int kLeftClickAlias = 102;

// Milliseconds put into the fixed-delay field and into each delay row that Insert creates;
// kMinDelay is the lowest delay either field accepts.
constexpr int kDefaultDelay = 10;
constexpr int kMinDelay = 1;

constexpr std::uint32_t kCaptionColour = 0xFF939CADu;
constexpr std::uint32_t kWarningColour = 0xFFFF8A65u;

// Mouse buttons of the editor's menu: item data, name and mask.
struct MouseButton {
  int data;
  int text;
  std::int32_t mask;
};
constexpr MouseButton kMouseButtons[] = {
    {1, 106, 1}, {3, 107, 2}, {2, 108, 4}, {5, 109, 16}, {6, 110, 8},
};

// Controls disabled while recording (the record button stays).
constexpr int kRecordingLocks[] = {
    kMacroList,  kNewMacro,      kDeleteMacro, kRecordList,   kInsert,    kDeleteEvent, kDeleteAll,
    kNoDelay,    kRecordedDelay, kFixedDelay,  kDelayField,   kPlayLoop1, kPlayLoop2,   kPlayCount,
    kCountField, kEditorType,    kEditorField, kEditorButton, kMoveUp,    kMoveDown,
};

// A monotonic clock in milliseconds, so timestamps and recorded delays are unaffected by changes
// to the wall clock.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// "%1", "%2" … of a language text.
std::string Fill(std::string text, const std::vector<std::string>& values) {
  // Each value replaces every copy of its mark. The next search starts after the text just put in,
  // so a value that contains a mark is not replaced again: with "%1 of %2" and the values "5" and
  // "60" the result is "5 of 60".
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string mark = "%" + std::to_string(i + 1);
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + values[i].size()))
      text.replace(at, mark.size(), values[i]);
  }
  return text;
}

// The key name an event row shows after its arrow.
std::string NameInRow(const std::string& text) {
  static constexpr std::string_view kArrowDown = "\u2193";
  static constexpr std::string_view kArrowUp = "\u2191";
  // Strips one leading down or up arrow, then any spaces, so "↓ A" gives "A"; text without an
  // arrow loses only its leading spaces.
  std::string_view rest = text;
  if (rest.starts_with(kArrowDown))
    rest.remove_prefix(kArrowDown.size());
  else if (rest.starts_with(kArrowUp))
    rest.remove_prefix(kArrowUp.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return std::string(rest);
}

int ParseField(const std::string& text, int max) {
  // Digits only reach the fields; a long run of them is just a big number.
  if (text.size() > 9) return max;
  // Nine digits always fit an int32 (999,999,999 is below 2,147,483,647), so anything longer is
  // treated as max before it is parsed, and callers clamp the result.
  return ParseDecimalInt32(text);
}

}  // namespace

// Takes the session's requests over to the UI thread: the page's own message target, never
// shown.
class MacroPage::UiLink final : public DUI::MWindow {
 public:
  static constexpr unsigned kRefresh = 0x8101;
  static constexpr unsigned kStopRecording = 0x8102;
  explicit UiLink(MacroPage& page) : page_(page) {}
  std::int64_t OnWindowMessage(unsigned msg, std::int64_t, std::int64_t) override {
    if (!page_.live_) return 0;  // posted before the window closed
    if (msg == kRefresh) {
      // A refresh rebuilds the event list, so a recording in progress is stopped and saved first
      // and is not lost along with the list.
      if (page_.Recording()) page_.StopRecording();
      page_.RefreshMacros();
    } else if (msg == kStopRecording) {
      if (page_.Recording()) page_.StopRecording();
    }
    return 0;
  }

 private:
  MacroPage& page_;
};

// The clock is stored as a function pointer, and every timestamp and recorder time is taken from
// it.
MacroPage::MacroPage() : link_(std::make_unique<UiLink>(*this)), clock_(&SteadyMs) {}

MacroPage::~MacroPage() = default;

template <class T>
T* MacroPage::Get(int id) const {
  // Returns null before Build and after Close, and every caller checks for that.
  return window_ != nullptr ? window_->GetControlAs<T>(id) : nullptr;
}

// ---- building -------------------------------------------------------------------------------

void MacroPage::Build(PageHost& host) {
  // host_ and window_ stay set until Close resets window_; most methods return early while window_
  // is null.
  host_ = &host;
  window_ = &host.Window();
  DUI::MDialog& w = *window_;
  DUI::CArea* page = host.PageArea(PageId::kMacros);
  // Controls are created with empty rectangles, and Layout and Place give them their positions.
  const DUI::Rect none{};
  auto caption = [&](int id, DUI::MControl* parent, int size) {
    if (auto* t = w.CreateControlAs<DUI::MText>("MText", id, none, {}, parent))
      t->SetFontWidth(size);
  };
  auto muted = [&](int id, DUI::MControl* parent) {
    if (auto* t = w.CreateControlAs<DUI::MText>("MText", id, none, {}, parent))
      t->SetTextColor(kCaptionColour);
  };

  // The macros.
  w.CreateControl("CRoundArea", kListCard, none, {}, page);
  caption(kListCaption, page, 16);
  w.CreateControl("MacroList", kMacroList, none, "img_list_bkg.png", page);
  w.CreateControl("MButton", kNewMacro, none, "img_button.png", page);
  w.CreateControl("MButton", kDeleteMacro, none, "img_button.png", page);

  // The events.
  w.CreateControl("CRoundArea", kEventsCard, none, {}, page);
  caption(kEventsCaption, page, 16);
  if (auto* t = w.CreateControlAs<DUI::MText>("MText", kEventCount, none, {}, page))
    t->SetAlignment(2);
  muted(kColumnNo, page);
  muted(kColumnEvent, page);
  muted(kColumnValue, page);
  w.CreateControl("CRecordList", kRecordList, none, "icon\\icon_list.png", page);
  w.CreateControl("MButton", kMoveUp, none, "img_recorditem_up.png", page);
  w.CreateControl("MButton", kMoveDown, none, "img_recorditem_down.png", page);
  w.CreateControl("MButton", kInsert, none, "img_button.png", page);
  w.CreateControl("MButton", kDeleteEvent, none, "img_button.png", page);
  w.CreateControl("MButton", kDeleteAll, none, "img_button.png", page);

  // Recording and the settings.
  w.CreateControl("CRoundArea", kSettingsCard, none, {}, page);
  caption(kRecordCaption, page, 16);
  if (auto* b =
          w.CreateControlAs<DUI::CIconButton>("CIconButton", kRecord, none, "img_button.png", page))
    b->SetIconImage("icon\\icon_rec.png", 1);
  if (auto* note = w.CreateControlAs<DUI::MText>("MText", kRecordingNote, none, {}, page)) {
    note->SetTextColor(kWarningColour);
    note->SetFontWidth(12);
    note->SetVisible(false);
  }
  muted(kDelayCaption, page);
  for (int id : {kNoDelay, kRecordedDelay, kFixedDelay})
    if (auto* r = w.CreateControlAs<DUI::MButton>("CRadioButton", id, none, {}, page))
      r->SetGroupName("IDC_MACRO_STC_DELAYSET");
  if (auto* f =
          w.CreateControlAs<DUI::MEdit>("NumberEdit", kDelayField, none, "img_edit.png", page)) {
    f->SetAlignment(1);
    f->SetMaxLength(5);
    f->SetEditText(std::to_string(kDefaultDelay));
    f->SetEnabled(false);
  }
  if (auto* unit = w.CreateControlAs<DUI::MText>("MText", kDelayUnit, none, {}, page))
    unit->SetTitle("ms");
  muted(kPlayCaption, page);
  for (int id : {kPlayLoop1, kPlayLoop2, kPlayCount})
    if (auto* r = w.CreateControlAs<DUI::MButton>("CRadioButton", id, none, {}, page))
      r->SetGroupName("IDC_MACRO_RADIO_LOOP1");
  if (auto* f =
          w.CreateControlAs<DUI::MEdit>("NumberEdit", kCountField, none, "img_edit.png", page)) {
    f->SetAlignment(1);
    f->SetMaxLength(3);
    f->SetEditText("1");
  }
  // A new page starts with recorded delays and a play count, until ShowMacro shows a macro's own
  // settings.
  if (auto* r = Get<DUI::MButton>(kRecordedDelay)) r->SetCheck(1);
  if (auto* r = Get<DUI::MButton>(kPlayCount)) r->SetCheck(1);

  // The event editor.
  DUI::CArea* editor = w.CreateArea(kEditorPanel, none, {}, page);
  muted(kEditorTypeCaption, editor);
  w.CreateControl("MComboBox", kEditorType, none, "img_combobox.png", editor);
  muted(kEditorFieldCaption, editor);
  if (auto* f = w.CreateControlAs<DUI::MEdit>("MEdit", kEditorField, none, "img_edit.png", editor))
    f->SetAlignment(1);
  w.CreateControl("MComboBox", kEditorButton, none, "img_combobox.png", editor);
  // The editor stays hidden until a row is clicked.
  editor->SetVisible(false);

  SetTexts();
  RefreshMacros();
  // live_ is set only after the lists are filled, so ModelChanged and ConnectionLost post nothing
  // while the page is still being built.
  live_ = true;
}

void MacroPage::Close() {
  // Cleared first, so a message that UiLink receives from now on does nothing.
  live_ = false;
  if (Recording()) StopRecording();
  // Releases the keyboard capture of the editor or recorder before the window pointer goes.
  EndCapture();
  window_ = nullptr;
}

void MacroPage::Layout(const DUI::Rect& area) {
  area_ = area;
  Place();
}

void MacroPage::Place() {
  if (window_ == nullptr) return;
  auto place = [this](int id, DUI::Rect rect) {
    if (DUI::MControl* c = window_->GetControl(id)) c->SetRect(rect);
  };
  // In window coordinates; the page area is x 200 to 1280, y 80 to 738 at the design size.
  const int top = area_.top > 0 ? area_.top + 12 : 92;
  const int bottom = area_.bottom > 0 ? area_.bottom - 12 : 726;
  const int left = area_.left > 0 ? area_.left + 16 : 216;
  const int right = area_.right > 0 ? area_.right : 1280;

  // The macros.
  const int l1 = left;
  const int r1 = left + 270;
  place(kListCard, {l1, top, r1, bottom});
  place(kListCaption, {l1 + 18, top + 12, r1 - 18, top + 40});
  place(kMacroList, {l1 + 10, top + 48, r1 - 10, bottom - 64});
  // The two buttons share the card width minus 18 pixels of margin on each side and an 8 pixel
  // gap: (270 − 36 − 8) / 2 = 113 pixels each.
  const int half = (r1 - l1 - 36 - 8) / 2;
  place(kNewMacro, {l1 + 18, bottom - 50, l1 + 18 + half, bottom - 14});
  place(kDeleteMacro, {r1 - 18 - half, bottom - 50, r1 - 18, bottom - 14});

  // The events.
  const int l2 = r1 + 12;
  const int r2 = l2 + 450;
  place(kEventsCard, {l2, top, r2, bottom});
  place(kEventsCaption, {l2 + 18, top + 12, l2 + 200, top + 40});
  place(kEventCount, {l2 + 200, top + 14, r2 - 18, top + 40});
  place(kColumnNo, {l2 + 10, top + 46, l2 + 62, top + 68});
  place(kColumnEvent, {l2 + 88, top + 46, r2 - 60, top + 68});
  // The value column heading gets an empty rectangle and so takes up no space.
  place(kColumnValue, {});
  place(kRecordList, {l2 + 10, top + 72, r2 - 56, bottom - 64});
  place(kMoveUp, {r2 - 46, top + 72, r2 - 12, top + 106});
  place(kMoveDown, {r2 - 46, top + 114, r2 - 12, top + 148});
  // The three buttons in the events card split its width minus the margins and two 8 pixel gaps:
  // (450 − 36 − 16) / 3 = 132, placed at l2 + 18, l2 + 158 and l2 + 298. The loop gives them the
  // ids kInsert, kInsert + 1 and kInsert + 2.
  const int third = (r2 - l2 - 36 - 16) / 3;
  for (int i = 0; i < 3; ++i) {
    const int x = l2 + 18 + i * (third + 8);
    place(kInsert + i, {x, bottom - 50, x + third, bottom - 14});
  }

  // Recording, the settings and the editor.
  const int l3 = r2 + 12;
  const int r3 = right;
  const int x = l3 + 18;
  const int xr = r3 - 18;
  place(kSettingsCard, {l3, top, r3, bottom});
  place(kRecordCaption, {x, top + 12, xr, top + 40});
  place(kRecord, {x, top + 48, xr, top + 86});
  // Three lines: the longest language needs them.
  place(kRecordingNote, {x, top + 90, xr, top + 148});
  // The settings card is laid out from the top down by y, which each line moves on; the editor
  // panel takes whatever height is left.
  int y = top + 152;
  place(kDelayCaption, {x, y, xr, y + 22});
  y += 26;
  for (int id : {kNoDelay, kRecordedDelay, kFixedDelay}) {
    place(id, {x, y, xr, y + 26});
    y += 30;
  }
  place(kDelayField, {x + 24, y, x + 124, y + 32});
  place(kDelayUnit, {x + 132, y, x + 180, y + 32});
  y += 44;
  place(kPlayCaption, {x, y, xr, y + 22});
  y += 26;
  for (int id : {kPlayLoop1, kPlayLoop2, kPlayCount}) {
    place(id, {x, y, xr, y + 26});
    y += 30;
  }
  place(kCountField, {x + 24, y, x + 124, y + 32});
  y += 48;
  place(kEditorPanel, {x, y, xr, bottom - 12});
  place(kEditorTypeCaption, {x, y, xr, y + 22});
  place(kEditorType, {x, y + 24, xr, y + 58});
  place(kEditorFieldCaption, {x, y + 66, xr, y + 88});
  place(kEditorField, {x, y + 90, xr, y + 124});
  // The button menu has the same rectangle as the value field; OnEventClicked and OnEditorType
  // show only one of the two.
  place(kEditorButton, {x, y + 90, xr, y + 124});
}

void MacroPage::SetTexts() {
  if (window_ == nullptr) return;
  auto title = [this](int id, int text) {
    if (auto* c = Get<DUI::MControlFont>(id)) c->SetTitle(LookupText(text));
  };
  title(kListCaption, kTextListCaption);
  title(kEventsCaption, kTextEventsCaption);
  title(kRecordCaption, kTextRecordCaption);
  title(kNewMacro, kTextNewMacro);
  title(kDeleteMacro, kTextDelete);
  title(kColumnNo, kTextColumnNo);
  title(kColumnEvent, kTextColumnEvent);
  title(kColumnValue, kTextColumnValue);
  title(kInsert, kTextInsert);
  title(kDeleteEvent, kTextDeleteEvent);
  title(kDeleteAll, kTextDeleteAll);
  // The record button's text follows the recorder's state, so a language change made while
  // recording still shows Stop.
  title(kRecord, Recording() ? kTextStop : kTextRecord);
  title(kRecordingNote, kTextRecordingNote);
  title(kDelayCaption, kTextDelayCaption);
  title(kNoDelay, kTextNoDelay);
  title(kRecordedDelay, kTextRecordedDelay);
  title(kFixedDelay, kTextFixedDelay);
  title(kPlayCaption, kTextPlayCaption);
  title(kPlayLoop1, kTextLoop1);
  title(kPlayLoop2, kTextLoop2);
  title(kPlayCount, kTextPlayCount);
  title(kEditorTypeCaption, kTextEditorType);
  title(kEditorFieldCaption, kTextEditorValue);
  if (auto* b = Get<DUI::MControl>(kMoveUp)) b->SetTooltip(LookupText(kTextMoveUp));
  if (auto* b = Get<DUI::MControl>(kMoveDown)) b->SetTooltip(LookupText(kTextMoveDown));
  if (auto* menu = Get<DUI::MComboBox>(kEditorButton)) {
    // The menu is rebuilt in the new language, and the button that was selected is selected again
    // by its data.
    const int selected = menu->GetCurData();
    menu->DelAllItems();
    for (const MouseButton& b : kMouseButtons) menu->AddItem(LookupText(b.text), b.data);
    menu->SelectData(selected);
  }
  static_assert(kTextButtonFirst == 106);
  ShowEventCount();
}

void MacroPage::ApplyTexts() {
  if (window_ == nullptr) return;
  SetTexts();
  // The names the program made are shown in the new language.
  auto* list = Get<DUI::MacroList>(kMacroList);
  if (list == nullptr) return;
  std::vector<Macro> all;
  host_->Session().Store().ReadAllMacros(all);
  const std::string custom = LookupText(macros::kCustomNameText);
  const std::string copy = LookupText(macros::kCopyWordText);
  // Rows are matched to macros by id, and a row whose id is not in the store keeps its text.
  for (int i = 0; i < list->GetItemCount(); ++i)
    for (const Macro& m : all)
      if (m.macro_id == list->GetItemData(i))
        list->ModifyItemString(i, macros::ListedMacroName(m.name, custom, copy));
}

// ---- the session's events -------------------------------------------------------------------

void MacroPage::ModelChanged(const ModelState&) {
  // Another model has its own macros; the list follows on the UI thread.
  if (live_) link_->PostMessage(UiLink::kRefresh);
}

void MacroPage::ConnectionLost() {
  if (!live_) return;
  // Called from the worker, the stop is posted to the UI thread; called on the UI thread, it runs
  // at once.
  if (host_->Session().IsWorkerThread()) {
    // The recorder, its list and the capture belong to the UI thread.
    link_->PostMessage(UiLink::kStopRecording);
    return;
  }
  if (Recording()) StopRecording();
}

void MacroPage::WindowDeactivated() {
  // Keys typed in another window never reach this one: the recording ends rather than miss
  // the releases of the keys held.
  if (Recording()) StopRecording();
}

// ---- showing ----------------------------------------------------------------------------------

std::int32_t MacroPage::SelectedMacro() const {
  // Gives 0 when nothing is selected or the row's data is negative, so every caller can test for a
  // valid id with > 0.
  auto* list = Get<DUI::MacroList>(kMacroList);
  if (list == nullptr) return 0;
  const int index = list->GetCurSel();
  return index >= 0 ? std::max(0, list->GetItemData(index)) : 0;
}

void MacroPage::RefreshMacros() {
  if (window_ == nullptr) return;
  auto* list = Get<DUI::MacroList>(kMacroList);
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (list == nullptr || records == nullptr) return;
  // Both lists are emptied first, so rows of a macro from before the refresh cannot remain.
  list->DeleteAllItems();
  records->DeleteAllItems();
  std::vector<Macro> all;
  host_->Session().Store().ReadAllMacros(all);
  const std::string custom = LookupText(macros::kCustomNameText);
  const std::string copy = LookupText(macros::kCopyWordText);
  for (const Macro& m : all)
    list->AddString(macros::ListedMacroName(m.name, custom, copy), m.macro_id);
  // The first macro is selected and shown; with no macros the editor is hidden and the count is
  // cleared.
  if (!all.empty()) {
    list->SetCurSel(0);
    ShowMacro(all.front().macro_id);
  } else {
    ShowEditor(false);
    ShowEventCount();
  }
}

void MacroPage::ShowMacro(std::int32_t macro_id) {
  // The editor still points at a row of the macro shown before, so it is closed before the rows
  // are replaced.
  ShowEditor(false);
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (records == nullptr) return;
  records->DeleteAllItems();
  Macro m;
  ConfigStore& store = host_->Session().Store();
  if (store.ReadMacro(macro_id, m)) {
    // delay_type 0 means no delay, 2 a fixed delay, and anything else recorded delays;
    // SaveSettings writes the same numbers.
    const int delay_radio = m.delay_type == 0   ? kNoDelay
                            : m.delay_type == 2 ? kFixedDelay
                                                : kRecordedDelay;
    if (auto* r = Get<DUI::MButton>(delay_radio)) r->SetCheck(1);
    // The field is filled only for a fixed delay; otherwise it keeps whatever it held and stays
    // disabled.
    if (m.delay_type == 2)
      if (auto* f = Get<DUI::MEdit>(kDelayField)) f->SetEditText(std::to_string(m.delay_time));
    const int play_radio = m.play_type == macros::kPlayLoop1   ? kPlayLoop1
                           : m.play_type == macros::kPlayLoop2 ? kPlayLoop2
                                                               : kPlayCount;
    if (auto* r = Get<DUI::MButton>(play_radio)) r->SetCheck(1);
    if (play_radio == kPlayCount)
      if (auto* f = Get<DUI::MEdit>(kCountField)) f->SetEditText(std::to_string(m.play_times));
    std::vector<MacroRecord> rows;
    store.ReadRecords(macro_id, rows);
    // delay_time is shown as the row's timestamp, and ListRows reads it back from the same place.
    for (const MacroRecord& r : rows)
      records->AddString(r.desc, r.type, r.value, static_cast<std::uint32_t>(r.delay_time));
  }
  UpdateFieldStates();
  ShowEventCount();
}

void MacroPage::UpdateFieldStates() {
  const bool recording = Recording();
  auto checked = [this](int id) {
    auto* b = Get<DUI::MButton>(id);
    return b != nullptr && b->GetCheck() != 0;
  };
  // A field can be edited only when its radio is checked and no recording is running.
  if (auto* f = Get<DUI::MEdit>(kDelayField)) f->SetEnabled(!recording && checked(kFixedDelay));
  if (auto* f = Get<DUI::MEdit>(kCountField)) f->SetEnabled(!recording && checked(kPlayCount));
}

std::vector<MacroRecord> MacroPage::ListRows() const {
  std::vector<MacroRecord> rows;
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (records == nullptr) return rows;
  for (const DUI::CRecordList::Record& r : records->GetRecordItems()) {
    MacroRecord m;
    m.type = r.type;
    m.value = r.value;
    m.delay_time = static_cast<std::int32_t>(r.timestamp);
    m.desc = r.text;
    // Rows are numbered again in list order, so the stored index always follows the order shown.
    m.record_index = static_cast<std::int32_t>(rows.size());
    rows.push_back(std::move(m));
  }
  return rows;
}

// Counts the device events of the listed rows together with extra, which is how Insert measures a
// change before making it.
std::size_t MacroPage::DeviceEvents(const std::vector<MacroRecord>& extra) const {
  std::vector<MacroRecord> rows = ListRows();
  rows.insert(rows.end(), extra.begin(), extra.end());
  return macros::BuildDeviceEvents(rows).size();
}

void MacroPage::ShowEventCount() {
  auto* text = Get<DUI::MText>(kEventCount);
  if (text == nullptr) return;
  // Without a selected macro the count text is left empty.
  if (SelectedMacro() == 0) {
    text->SetTitle({});
    return;
  }
  const std::size_t n = DeviceEvents();
  // Over the limit, the text changes to the warning wording and colour; %1 is the count and %2 the
  // limit.
  const bool too_many = n > macros::kMaxDeviceEvents;
  text->SetTitle(Fill(LookupText(too_many ? kTextCountTooMany : kTextEventCount),
                      {std::to_string(n), std::to_string(macros::kMaxDeviceEvents)}));
  text->SetTextColor(too_many ? kWarningColour : kCaptionColour);
}

std::uint32_t MacroPage::Now32() const {
  // The millisecond clock is cut down to its low 32 bits, so timestamps wrap around and are no
  // more than an ordering.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(clock_()));
}

std::string MacroPage::KeyName(int key_code, const std::string& layout_name) const {
  return MacroKeyName(key_code, layout_name);
}

bool MacroPage::Message(int kind, const std::string& caption, const std::string& text) {
  DUI::MessageBoxRequest request;
  request.owner = window_;
  request.kind = kind;
  request.caption = caption;
  request.text = text;
  // True only when the box ends with OK, which is how DeleteMacro reads the confirmation.
  return DUI::Manager::Host().MessageBox(request) == DUI::kIdOk;
}

// ---- handlers -------------------------------------------------------------------------------

int MacroPage::OnControl(int id, int code, int value) {
  // Always returns 1 for this page's controls, whether or not a code was handled.
  if (window_ == nullptr) return 1;
  switch (id) {
    case kMacroList:
      if (code == DUI::kNotifyActivate) OnMacroSelected();
      // The more button of a row selects that row first, so the menu acts on the row it was opened
      // from.
      if (code == DUI::kNotifyMore) {
        auto* list = Get<DUI::MacroList>(kMacroList);
        if (list != nullptr && value >= 0 && value < list->GetItemCount() &&
            list->GetCurSel() != value) {
          list->SetCurSel(value);
          OnMacroSelected();
        }
        OnMacroMore();
      }
      // value is the index of the renamed row.
      if (code == DUI::kNotifyEditEnded) OnRenamed(value);
      return 1;
    case kRecordList:
      if (code == DUI::kNotifyActivate) OnEventClicked();
      if (code == DUI::kNotifyRightClick) OnEventMenu();
      return 1;
    case kDelayField:
      if (code == DUI::kNotifyEditEnded) OnDelayFieldLeft();
      return 1;
    case kCountField:
      if (code == DUI::kNotifyEditEnded) OnCountFieldLeft();
      return 1;
    case kEditorField: {
      auto* type = Get<DUI::MComboBox>(kEditorType);
      // The editor field serves both keys and delays, so its events are told apart by the category
      // chosen in the type menu.
      const int category = type != nullptr ? type->GetCurData() : 0;
      if (category == kCategoryKey && code == DUI::kNotifyFocusGained) OnEditorKeyFocus(true);
      // When a key field loses focus the captured key is applied; when a delay field loses focus
      // its value is applied.
      if (code == DUI::kNotifyEditEnded) {
        if (category == kCategoryKey) OnEditorKeyFocus(false);
        if (category == kCategoryDelay) OnEditorDelayLeft();
      }
      return 1;
    }
    default:
      break;
  }
  // Every control below acts only on activation.
  if (code != DUI::kNotifyActivate) return 1;
  switch (id) {
    case kNewMacro:
      NewMacro();
      break;
    case kDeleteMacro:
      DeleteMacro();
      break;
    case kInsert:
      OnInsertMenu();
      break;
    case kDeleteEvent:
      DeleteEvent();
      break;
    case kDeleteAll:
      DeleteAllEvents();
      break;
    case kRecord:
      ToggleRecording();
      break;
    case kNoDelay:
    case kRecordedDelay:
    case kFixedDelay:
      OnDelayRadio(id);
      break;
    case kPlayLoop1:
    case kPlayLoop2:
    case kPlayCount:
      OnPlayRadio(id);
      break;
    case kEditorType:
      OnEditorType();
      break;
    case kEditorButton:
      OnEditorButton();
      break;
    case kMoveUp:
      MoveEvent(macro_cmd::kMoveUp);
      break;
    case kMoveDown:
      MoveEvent(macro_cmd::kMoveDown);
      break;
    default:
      break;
  }
  return 1;
}

std::int64_t MacroPage::OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t) {
  // Only the menu messages of this page are handled; any other message returns 0.
  if (window_ == nullptr || msg < kMsgMacroMenuFirst || msg > kMsgMacroMenuLast) return 0;
  // A menu chosen just before a recording started does nothing to the list being recorded.
  if (Recording()) return 1;
  // wparam carries the menu item's command.
  const int command = static_cast<int>(wparam);
  if (msg == kMsgMacroMenuFirst) {
    switch (command) {
      case macro_cmd::kImportOne:
        Import(false);
        break;
      case macro_cmd::kExportOne:
        Export(false);
        break;
      case macro_cmd::kImportAll:
        Import(true);
        break;
      case macro_cmd::kExportAll:
        Export(true);
        break;
      case macro_cmd::kCopy:
        CopyMacro();
        break;
      default:
        break;
    }
  } else if (msg == kMsgMacroMenuFirst + 1) {
    Insert(command);
  } else {
    // Any other menu message in the range is the event list's menu, which was created with
    // kMsgMacroMenuLast.
    if (command == macro_cmd::kDeleteAll)
      DeleteAllEvents();
    else
      MoveEvent(command);
  }
  return 1;
}

// ---- macro list -------------------------------------------------------------------------------

void MacroPage::OnMacroSelected() {
  const std::int32_t id = SelectedMacro();
  // A click outside any row gives no macro, and the rows shown stay as they are.
  if (id > 0) ShowMacro(id);
}

void MacroPage::OnMacroMore() {
  auto* list = Get<DUI::MacroList>(kMacroList);
  if (list == nullptr) return;
  const DUI::Rect r = list->GetRect();
  DUI::MenuWnd menu;
  // The menu opens at the list's top right, 150 pixels wide, and sends its choice as
  // kMsgMacroMenuFirst.
  menu.Create(window_, window_->ClientToScreen({r.right - 150, r.top + 2}), kMsgMacroMenuFirst,
              150);
  menu.AddMenu(LookupText(kTextImport), macro_cmd::kImportOne);
  menu.AddMenu(LookupText(kTextImportAll), macro_cmd::kImportAll);
  // Exporting and copying need a macro, so without a selection only the two imports are offered.
  if (SelectedMacro() > 0) {
    menu.AddMenu(LookupText(kTextExport), macro_cmd::kExportOne);
    menu.AddMenu(LookupText(kTextExportAll), macro_cmd::kExportAll);
    menu.AddMenu(LookupText(kTextCopy), macro_cmd::kCopy);
  }
  menu.TrackMenu();
}

void MacroPage::MacrosChanged() {
  // The key page's macro menu and the buttons' names follow.
  host_->Session().Context().events.StoredDataChanged(StoredData::kMacros);
}

void MacroPage::OnRenamed(int index) {
  auto* list = Get<DUI::MacroList>(kMacroList);
  if (list == nullptr || index < 0 || index >= list->GetItemCount()) return;
  const std::int32_t id = list->GetItemData(index);
  ConfigStore& store = host_->Session().Store();
  Macro m;
  // A row without a stored macro keeps the name the user typed.
  if (id <= 0 || !store.ReadMacro(id, m)) return;
  const std::string name = list->GetItemText(index);
  const std::string shown = macros::ListedMacroName(m.name, LookupText(macros::kCustomNameText),
                                                    LookupText(macros::kCopyWordText));
  // An empty name or the unchanged name changes nothing, and the row shows the stored name again.
  if (name.empty() || name == shown) {
    list->ModifyItemString(index, shown);
    return;
  }
  // When the rename fails the row goes back to the stored name, so the list never shows a name the
  // store does not have.
  if (!macros::RenameMacroEverywhere(store, id, name)) {
    list->ModifyItemString(index, shown);
    return;
  }
  // The buttons that play it show the new name in every profile.
  host_->Session().Context().events.StoredDataChanged(StoredData::kKeys);
  MacrosChanged();
}

void MacroPage::NewMacro() {
  auto* list = Get<DUI::MacroList>(kMacroList);
  if (list == nullptr) return;
  // The number is the list count plus one: with three macros the new one is called "custom 4", in
  // the current language.
  const std::string name =
      LookupText(macros::kCustomNameText) + " " + std::to_string(list->GetItemCount() + 1);
  const std::int32_t id = host_->Session().Store().CreateMacro(name);
  // An id of zero or less means the store did not create it, and the list is left as it was.
  if (id <= 0) return;
  const int index =
      list->AddString(macros::ListedMacroName(name, LookupText(macros::kCustomNameText),
                                              LookupText(macros::kCopyWordText)),
                      id);
  list->SetCurSel(index);
  ShowMacro(id);
  MacrosChanged();
}

void MacroPage::CopyMacro() {
  auto* list = Get<DUI::MacroList>(kMacroList);
  const std::int32_t id = SelectedMacro();
  ConfigStore& store = host_->Session().Store();
  Macro m;
  if (list == nullptr || id <= 0 || !store.ReadMacro(id, m)) return;
  std::vector<MacroRecord> rows;
  store.ReadRecords(id, rows);
  // The copy keeps the settings and the rows and differs only in its name, which gains the copy
  // word.
  m.name += " " + LookupText(kTextCopy);
  const std::int32_t copy = store.CreateMacroWithRecords(m, rows);
  if (copy <= 0) return;
  const int index =
      list->AddString(macros::ListedMacroName(m.name, LookupText(macros::kCustomNameText),
                                              LookupText(macros::kCopyWordText)),
                      copy);
  list->SetCurSel(index);
  ShowMacro(copy);
  MacrosChanged();
}

void MacroPage::DeleteMacro() {
  auto* list = Get<DUI::MacroList>(kMacroList);
  const std::int32_t id = SelectedMacro();
  if (list == nullptr || id <= 0) return;
  const int index = list->GetCurSel();
  // Asks with the macro's name filled into the question, and goes no further unless the user
  // confirms.
  if (!Message(4, LookupText(kTextDelete),
               Fill(LookupText(kTextDeleteQuestion), {list->GetItemText(index)})))
    return;
  ConfigStore& store = host_->Session().Store();
  const std::int32_t profile = host_->Session().State().current_profile();
  // Asked before the macro is deleted, so the answer is about the profile as it stood with the
  // macro still in it.
  const bool played = macros::ProfilePlaysMacro(store, profile, id);
  if (!store.DeleteMacro(id)) return;
  list->DeleteItem(index);
  // The row above the deleted one is selected, or the first row: deleting row 0 of 3 selects row 0
  // of the 2 left, deleting row 2 selects row 1, and deleting the only row gives min(0, −1) = −1,
  // which clears the events.
  const int next = std::min(index > 0 ? index - 1 : 0, list->GetItemCount() - 1);
  list->SetCurSel(next);
  if (next >= 0) {
    ShowMacro(list->GetItemData(next));
  } else {
    if (auto* records = Get<DUI::CRecordList>(kRecordList)) records->DeleteAllItems();
    ShowEditor(false);
    ShowEventCount();
  }
  MacrosChanged();
  // Its buttons do their factory function again on the mouse.
  if (played) {
    host_->Session().QueueTask(task::kKeys);
    host_->ShowSaveWait();
  }
}

void MacroPage::Import(bool all) {
  DUI::FileDialogRequest request;
  request.owner = window_;
  request.save = false;
  request.title = LookupText(all ? kTextImportAll : kTextImport);
  request.filter_name = "Macro (*.xml)";
  request.pattern = "*.xml";
  request.default_ext = "xml";
  const std::optional<std::string> path = DUI::Manager::Host().FileDialog(request);
  // Leaves at once when the dialog is cancelled or gives an empty path.
  if (!path || path->empty()) return;
  auto* list = Get<DUI::MacroList>(kMacroList);
  if (list == nullptr) return;
  macros::ImportRules rules;
  rules.device_type = host_->Session().State().current_device_type();
  // Names a macro whose file gives no name, numbered like NewMacro.
  rules.default_name =
      LookupText(macros::kCustomNameText) + " " + std::to_string(list->GetItemCount() + 1);
  const macros::ImportResult r = macros::ImportMacros(
      host_->Session().Store(), *path,
      all ? macros::MacroFileLayout::kAll : macros::MacroFileLayout::kSingle, rules);
  const std::string custom = LookupText(macros::kCustomNameText);
  const std::string copy = LookupText(macros::kCopyWordText);
  // Each macro created is added in order, and the last one added is selected and shown.
  int last = -1;
  for (std::int32_t id : r.created) {
    Macro m;
    if (!host_->Session().Store().ReadMacro(id, m)) continue;
    last = list->AddString(macros::ListedMacroName(m.name, custom, copy), id);
  }
  if (last >= 0) {
    list->SetCurSel(last);
    ShowMacro(list->GetItemData(last));
    MacrosChanged();
  }
  // A failure is reported even when some macros were created before it; those stay in the list.
  if (!r.ok) Message(0, LookupText(kTextImport), Fill(LookupText(kTextImportFailed), {r.error}));
}

void MacroPage::Export(bool all) {
  auto* list = Get<DUI::MacroList>(kMacroList);
  const std::int32_t id = SelectedMacro();
  if (list == nullptr || id <= 0) return;
  // The name shown, which may be a generated one, goes into the file and the suggested file name.
  const std::string shown = list->GetItemText(list->GetCurSel());
  DUI::FileDialogRequest request;
  request.owner = window_;
  request.save = true;
  request.title = LookupText(all ? kTextExportAll : kTextExport);
  request.filter_name = "Macro (*.xml)";
  request.pattern = "*.xml";
  request.default_ext = "xml";
  // A full export suggests the list caption as the file name, and a single export the macro's
  // name.
  request.initial_path = (all ? LookupText(kTextListCaption) : shown) + ".xml";
  const std::optional<std::string> path = DUI::Manager::Host().FileDialog(request);
  if (!path || path->empty()) return;
  ConfigStore& store = host_->Session().Store();
  const macros::FileResult r =
      all ? macros::ExportAllMacros(store, *path) : macros::ExportMacro(store, id, shown, *path);
  if (!r.ok) Message(0, LookupText(kTextExport), Fill(LookupText(kTextExportFailed), {r.error}));
}

// ---- settings ---------------------------------------------------------------------------------

void MacroPage::OnDelayRadio(int id) {
  // Choosing a fixed delay always refills the field with the default of 10 ms.
  if (id == kFixedDelay)
    if (auto* f = Get<DUI::MEdit>(kDelayField)) f->SetEditText(std::to_string(kDefaultDelay));
  UpdateFieldStates();
  SaveSettings();
}

void MacroPage::OnPlayRadio(int id) {
  if (id == kPlayCount)
    if (auto* f = Get<DUI::MEdit>(kCountField)) f->SetEditText("1");
  UpdateFieldStates();
  SaveSettings();
}

void MacroPage::OnDelayFieldLeft() {
  auto* f = Get<DUI::MEdit>(kDelayField);
  if (f == nullptr) return;
  const std::string text = f->GetEditText();
  if (!text.empty()) {
    // An empty field is left for SaveSettings to fill. Any other text is clamped to kMinDelay …
    // kMaxFixedDelay, and it is rewritten unless it is already that number: "0" becomes "1", and
    // "007" becomes "7".
    const int value =
        std::clamp(ParseField(text, macros::kMaxFixedDelay), kMinDelay, macros::kMaxFixedDelay);
    if (text != std::to_string(value)) {
      f->SetEditText(std::to_string(value));
      f->SetTipInfo(std::to_string(value));
    }
  }
  SaveSettings();
}

void MacroPage::OnCountFieldLeft() {
  auto* f = Get<DUI::MEdit>(kCountField);
  if (f == nullptr) return;
  const std::string text = f->GetEditText();
  // The highest play count depends on the current device type.
  const int max = macros::MaxPlayTimes(host_->Session().State().current_device_type());
  if (!text.empty()) {
    const int value = std::clamp(ParseField(text, max), 1, max);
    if (text != std::to_string(value)) f->SetEditText(std::to_string(value));
  }
  SaveSettings();
}

void MacroPage::SaveSettings() {
  const std::int32_t id = SelectedMacro();
  ConfigStore& store = host_->Session().Store();
  Macro m;
  // Without a selected, stored macro the radios and fields are not saved.
  if (id <= 0 || !store.ReadMacro(id, m)) return;
  auto checked = [this](int radio) {
    auto* b = Get<DUI::MButton>(radio);
    return b != nullptr && b->GetCheck() != 0;
  };
  auto field = [this](int field_id, const char* empty, int min, int max) {
    auto* f = Get<DUI::MEdit>(field_id);
    if (f == nullptr) return min;
    // An empty field is filled with its default before it is read, so the stored value and the one
    // shown agree.
    if (f->GetEditText().empty()) f->SetEditText(empty);
    return std::clamp(ParseField(f->GetEditText(), max), min, max);
  };
  // Radios checked in this order give 0, 2 or 1, matching how ShowMacro reads delay_type back.
  m.delay_type = checked(kNoDelay) ? 0 : checked(kFixedDelay) ? 2 : 1;
  m.delay_time =
      m.delay_type == 2 ? field(kDelayField, "10", kMinDelay, macros::kMaxFixedDelay) : 0;
  m.play_type = checked(kPlayLoop1)   ? macros::kPlayLoop1
                : checked(kPlayLoop2) ? macros::kPlayLoop2
                                      : macros::kPlayCount;
  // Only the play count mode keeps a count; both loop modes store 1.
  m.play_times = m.play_type == macros::kPlayCount
                     ? field(kCountField, "1", 1,
                             macros::MaxPlayTimes(host_->Session().State().current_device_type()))
                     : 1;
  // The mouse is updated only when the store accepted the settings.
  if (!store.UpdateMacroSettings(m)) return;
  // The play mode and count travel in the button's entry of the key table.
  if (macros::ProfilePlaysMacro(store, host_->Session().State().current_profile(), id)) {
    host_->Session().QueueTask(task::kKeys);
    host_->ShowSaveWait();
  }
}

// ---- event list -------------------------------------------------------------------------------

void MacroPage::SaveList() {
  const std::int32_t id = SelectedMacro();
  // The count is updated even when no macro is selected, which clears it.
  ShowEventCount();
  if (id <= 0) return;
  ConfigStore& store = host_->Session().Store();
  // Nothing is queued for the mouse when the store did not take the rows.
  if (!store.StoreRecordList(id, ListRows())) return;
  // The mouse keeps its own copy of a macro a button plays: it gets the new version.
  if (macros::ProfilePlaysMacro(store, host_->Session().State().current_profile(), id)) {
    host_->Session().QueueTask(task::kKeys);
    host_->ShowSaveWait();
  }
}

void MacroPage::OnEventMenu() {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (records == nullptr) return;
  // The right click selected a row: the editor shows that one, never the one clicked before.
  if (records->GetCurSel() >= 0)
    OnEventClicked();
  else
    ShowEditor(false);
  const DUI::Rect r = records->GetRect();
  DUI::MenuWnd menu;
  // Opens at the list's top right and sends its choice as kMsgMacroMenuLast, which OnWindowMessage
  // gives to MoveEvent or DeleteAllEvents.
  menu.Create(window_, window_->ClientToScreen({r.right - 125, r.top + 2}), kMsgMacroMenuLast, 120);
  // The move items are greyed out without a selected row, and delete all without any rows.
  const bool selected = records->GetCurSel() >= 0;
  menu.AddMenu(LookupText(kTextMoveTop), macro_cmd::kMoveTop, selected);
  menu.AddMenu(LookupText(kTextMoveUp), macro_cmd::kMoveUp, selected);
  menu.AddMenu(LookupText(kTextMoveDown), macro_cmd::kMoveDown, selected);
  menu.AddMenu(LookupText(kTextMoveBottom), macro_cmd::kMoveBottom, selected);
  menu.AddMenu(LookupText(kTextDeleteAll), macro_cmd::kDeleteAll, records->GetItemCount() > 0);
  menu.TrackMenu();
}

void MacroPage::OnInsertMenu() {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  auto* button = Get<DUI::MControl>(kInsert);
  if (records == nullptr || button == nullptr) return;
  if (SelectedMacro() <= 0) {
    Message(0, LookupText(kTextRecord), LookupText(kTextNoMacro));
    return;
  }
  // A full list is refused before the menu opens; Insert checks again, since a click adds four
  // rows.
  if (records->GetItemCount() >= static_cast<int>(macros::kMaxRecords)) {
    Message(0, LookupText(kTextInsertCaption), LookupText(kTextLimit));
    return;
  }
  const DUI::Rect r = button->GetRect();
  DUI::MenuWnd menu;
  menu.Create(window_, window_->ClientToScreen({r.left, r.top - 176}), kMsgMacroMenuFirst + 1, 170);
  menu.AddMenu(LookupText(kTextInsertLeft), macro_cmd::kInsertLeftClick);
  menu.AddMenu(LookupText(kTextInsertMiddle), macro_cmd::kInsertMiddleClick);
  menu.AddMenu(LookupText(kTextInsertRight), macro_cmd::kInsertRightClick);
  menu.AddMenu(LookupText(kTextInsertKey), macro_cmd::kInsertKey);
  menu.AddMenu(LookupText(kTextInsertDelay), macro_cmd::kInsertDelay);
  menu.TrackMenu();
}

void MacroPage::Insert(int command) {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (records == nullptr || SelectedMacro() <= 0) return;
  // Every row of one insertion takes its time from this single reading.
  const std::uint32_t t = Now32();
  auto row = [](std::int32_t type, std::int32_t value, std::uint32_t timestamp, std::string text) {
    MacroRecord m;
    m.type = type;
    m.value = value;
    m.delay_time = static_cast<std::int32_t>(timestamp);
    m.desc = std::move(text);
    return m;
  };
  auto delay = [&row](std::uint32_t timestamp) {
    return row(kDelay, kDefaultDelay, timestamp, macros::EventText(kDelay, kDefaultDelay));
  };
  // A click is four rows: press, delay, release and delay, each delay with the default 10 ms.
  auto click = [&](std::int32_t mask) {
    return std::vector<MacroRecord>{
        row(kButtonDown, mask, t, macros::EventText(kButtonDown, mask)), delay(t + 1),
        row(kButtonUp, mask, t, macros::EventText(kButtonUp, mask)), delay(t + 2)};
  };
  std::vector<MacroRecord> rows;
  switch (command) {
    case macro_cmd::kInsertLeftClick:
    // The alias number does the same as the left-click command.
    case kLeftClickAlias:
      rows = click(1);
      break;
    case macro_cmd::kInsertMiddleClick:
      rows = click(4);
      break;
    case macro_cmd::kInsertRightClick:
      rows = click(2);
      break;
    case macro_cmd::kInsertKey:
      // Checked with any key first: the user is not asked for a key that cannot be inserted.
      rows = {row(kKeyDown, 'A', t, {}), delay(t + 1), row(kKeyUp, 'A', t, {}), delay(t + 2)};
      break;
    case macro_cmd::kInsertDelay:
      rows = {delay(t)};
      break;
    default:
      return;
  }
  // Refused when the list is full already or the new rows would take it past kMaxRecords.
  const std::size_t total = static_cast<std::size_t>(records->GetItemCount()) + rows.size();
  if (records->GetItemCount() >= static_cast<int>(macros::kMaxRecords) ||
      total > macros::kMaxRecords) {
    Message(0, LookupText(kTextInsertCaption), LookupText(kTextLimit));
    return;
  }
  // The mouse takes a limited number of events: a macro above it could never be sent.
  const std::size_t events = DeviceEvents(rows);
  if (events > macros::kMaxDeviceEvents && events > DeviceEvents()) {
    Message(0, LookupText(kTextInsertCaption),
            Fill(LookupText(kTextTooManyEvents),
                 {std::to_string(macros::kMaxDeviceEvents), std::to_string(events)}));
    return;
  }
  if (command == macro_cmd::kInsertKey) {
    std::string name;
    // The dialog returns the key code and fills in name; a code of zero or less, or no name,
    // inserts nothing.
    const int code = RecordEditDlg::Run(*window_, name);
    if (code <= 0 || name.empty()) return;
    rows[0] = row(kKeyDown, code, t, macros::EventText(kKeyDown, code, [&](int) { return name; }));
    rows[2] = row(kKeyUp, code, t, macros::EventText(kKeyUp, code, [&](int) { return name; }));
  }
  const int selected = records->GetCurSel();
  // A delay is inserted at the selected index and every other kind at the index after it; with no
  // selection at is −1 for every row.
  int at = command == macro_cmd::kInsertDelay ? selected : selected + 1;
  if (selected < 0) at = -1;
  for (const MacroRecord& m : rows) {
    const int placed = records->InsertString(at, m.desc, m.type, m.value,
                                             static_cast<std::uint32_t>(m.delay_time));
    // Each next row goes right after the one just placed, so the press, the delay and the release
    // keep their order.
    if (at >= 0) at = placed + 1;
  }
  SaveList();
}

void MacroPage::MoveEvent(int command) {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (records == nullptr) return;
  const int s = records->GetCurSel();
  const int last = records->GetItemCount() - 1;
  // Without a selection nothing moves; top and up do nothing on the first row, down and bottom
  // nothing on the last.
  if (s < 0) return;
  switch (command) {
    case macro_cmd::kMoveTop:
      if (s == 0) return;
      records->MoveTop(s);
      break;
    case macro_cmd::kMoveUp:
      if (s == 0) return;
      records->SwapItem(s, s - 1);
      break;
    case macro_cmd::kMoveDown:
      if (s >= last) return;
      records->SwapItem(s, s + 1);
      break;
    case macro_cmd::kMoveBottom:
      if (s >= last) return;
      records->MoveBottom(s);
      break;
    default:
      return;
  }
  SaveList();
}

void MacroPage::DeleteEvent() {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (records == nullptr) return;
  const int s = records->GetCurSel();
  if (s < 0) return;
  records->DeleteItem(s);
  // The editor may still show the deleted row, so it is closed.
  ShowEditor(false);
  SaveList();
}

void MacroPage::DeleteAllEvents() {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (records == nullptr || SelectedMacro() <= 0) return;
  records->DeleteAllItems();
  ShowEditor(false);
  SaveList();
}

// ---- event editor -----------------------------------------------------------------------------

void MacroPage::ShowEditor(bool show) {
  if (!show) {
    // Focus leaves the field before it is hidden, so no later focus event comes from a hidden
    // control.
    if (window_ != nullptr && window_->GetFocusControl() == Get<DUI::MControl>(kEditorField))
      window_->SetFocusTo(nullptr);
    // A key capture of the editor would otherwise live on after the editor closed.
    if (editor_capturing_) EndCapture();
  }
  if (auto* panel = Get<DUI::MControl>(kEditorPanel)) panel->SetVisible(show);
}

void MacroPage::OnEventClicked() {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  auto* type = Get<DUI::MComboBox>(kEditorType);
  auto* field = Get<DUI::MEdit>(kEditorField);
  auto* buttons = Get<DUI::MComboBox>(kEditorButton);
  if (records == nullptr || type == nullptr || field == nullptr || buttons == nullptr) return;
  // No selected row leaves the editor as it was.
  const std::optional<DUI::CRecordList::Record> row = records->GetSelectEvent();
  if (!row) return;
  ShowEditor(true);
  switch (row->type) {
    case kDelay:
      // The type menu holds only the category of the row, so the kind of a row cannot be changed
      // from here.
      type->DelAllItems();
      type->AddItem(LookupText(kTextDelayEvent), kCategoryDelay);
      type->SetCurSel(0);
      buttons->SetVisible(false);
      field->SetVisible(true);
      field->SetNumberOnly(true);
      field->SetPrompt({});
      field->SetEditText(std::to_string(row->value));
      break;
    case kKeyDown:
    case kKeyUp:
      type->DelAllItems();
      type->AddItem(LookupText(kTextKeyEvent), kCategoryKey);
      type->SetCurSel(0);
      buttons->SetVisible(false);
      field->SetVisible(true);
      field->SetNumberOnly(false);
      field->SetPrompt(LookupText(kTextKeyPrompt));
      field->SetTipInfo(LookupText(kTextKeyPrompt));
      field->SetEditText(NameInRow(row->text));
      break;
    case kButtonDown:
    case kButtonUp:
      type->DelAllItems();
      type->AddItem(LookupText(kTextMouseEvent), kCategoryMouse);
      type->SetCurSel(0);
      field->SetVisible(false);
      buttons->SetVisible(true);
      // The selection is cleared first, so a row value not in kMouseButtons leaves no button
      // selected.
      buttons->SetCurSel(-1);
      for (const MouseButton& b : kMouseButtons)
        if (b.mask == row->value) buttons->SelectData(b.data);
      break;
    default:
      break;
  }
}

void MacroPage::OnEditorType() {
  auto* type = Get<DUI::MComboBox>(kEditorType);
  auto* field = Get<DUI::MEdit>(kEditorField);
  auto* buttons = Get<DUI::MComboBox>(kEditorButton);
  if (type == nullptr || field == nullptr || buttons == nullptr) return;
  // A new category in the type menu resets the field to that category's start: 10 ms for a delay,
  // empty for a key.
  switch (type->GetCurData()) {
    case kCategoryDelay:
      buttons->SetVisible(false);
      field->SetVisible(true);
      field->SetNumberOnly(true);
      field->SetPrompt({});
      field->SetEditText(std::to_string(kDefaultDelay));
      break;
    case kCategoryKey:
      buttons->SetVisible(false);
      field->SetVisible(true);
      field->SetNumberOnly(false);
      field->SetPrompt(LookupText(kTextKeyPrompt));
      field->SetTipInfo(LookupText(kTextKeyPrompt));
      field->SetEditText({});
      break;
    case kCategoryMouse:
      field->SetVisible(false);
      buttons->SetVisible(true);
      break;
    default:
      break;
  }
}

void MacroPage::OnEditorKeyFocus(bool gained) {
  if (!gained) {
    EndCapture();
    // A key applies only when one was really captured; leaving the field without pressing a key
    // keeps the row as it was.
    if (editor_code_ > 0 && !editor_name_.empty()) {
      ChangeEventValue(editor_code_, editor_name_);
      SaveList();
    }
    editor_code_ = 0;
    editor_name_.clear();
    return;
  }
  // Gaining focus clears the last key and the field, so a key typed earlier cannot be applied.
  editor_code_ = 0;
  editor_name_.clear();
  if (auto* field = Get<DUI::MEdit>(kEditorField)) field->SetEditText({});
  editor_capturing_ = true;
  window_->SetKeyboardCapture([this](const DUI::MWindow::KeyInput& key) { OnEditorKey(key); });
}

void MacroPage::OnEditorKey(const DUI::MWindow::KeyInput& key) {
  // Only presses count, and a held key's repeats are ignored.
  if (key.up || key.auto_repeat) return;
  // A key the table does not know gives 0, and so does a key without a name; both leave the field
  // unchanged.
  const int code = keys::KeyCodeFromXkbKeycode(key.native_scan_code);
  if (code == 0) return;
  const std::string name = KeyName(code, key.layout_name);
  if (name.empty()) return;
  editor_code_ = code;
  editor_name_ = name;
  if (auto* field = Get<DUI::MEdit>(kEditorField)) field->SetEditText(name);
}

void MacroPage::OnEditorDelayLeft() {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  auto* field = Get<DUI::MEdit>(kEditorField);
  if (records == nullptr || field == nullptr) return;
  const int s = records->GetCurSel();
  const std::optional<DUI::CRecordList::Record> row = records->GetSelectEvent();
  // Applies only while the selected row is a delay, as the editor of another kind of row has no
  // delay field.
  if (s < 0 || !row || row->type != kDelay) return;
  const std::string text = field->GetEditText();
  const int value =
      std::clamp(ParseField(text, macros::kMaxFixedDelay), kMinDelay, macros::kMaxFixedDelay);
  if (text != std::to_string(value)) field->SetEditText(std::to_string(value));
  // The timestamp is kept and only the text and value change.
  records->SetRecordInfo(s, macros::EventText(kDelay, value), kDelay, value, row->timestamp);
  SaveList();
}

void MacroPage::OnEditorButton() {
  auto* buttons = Get<DUI::MComboBox>(kEditorButton);
  if (buttons == nullptr) return;
  const int data = buttons->GetCurData();
  for (const MouseButton& b : kMouseButtons) {
    if (b.data != data) continue;
    // Button rows keep their text from EventText, so no name is passed.
    ChangeEventValue(b.mask, {});
    SaveList();
    return;
  }
}

void MacroPage::ChangeEventValue(int value, const std::string& name) {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (records == nullptr) return;
  const int s = records->GetCurSel();
  // A copy of the rows, which the partner search reads while the list is changed.
  const std::vector<DUI::CRecordList::Record> rows = records->GetRecordItems();
  if (s < 0 || s >= static_cast<int>(rows.size())) return;
  const DUI::CRecordList::Record& row = rows[static_cast<std::size_t>(s)];
  const bool key = row.type == kKeyDown || row.type == kKeyUp;
  const bool button = row.type == kButtonDown || row.type == kButtonUp;
  if (!key && !button) return;
  const bool press = row.type == kKeyDown || row.type == kButtonDown;
  // The release type is the press type plus one, and the press type the release type minus one.
  const int partner_type = press ? row.type + 1 : row.type - 1;
  // The partner: the next release of the same key or button after a press, the last press of
  // it before a release. A press and its release change together, so the mouse never plays a
  // key held down for good.
  int partner = -1;
  if (press) {
    for (int i = s + 1; i < static_cast<int>(rows.size()) && partner < 0; ++i) {
      const auto& r = rows[static_cast<std::size_t>(i)];
      if (r.type == partner_type && r.value == row.value) partner = i;
    }
  } else {
    for (int i = s - 1; i >= 0 && partner < 0; --i) {
      const auto& r = rows[static_cast<std::size_t>(i)];
      if (r.type == partner_type && r.value == row.value) partner = i;
    }
  }
  auto text = [&](std::int32_t type) {
    return key ? macros::EventText(type, value, [&name](int) { return name; })
               : macros::EventText(type, value);
  };
  // The row and its partner keep their own types and timestamps and get the same value, so a press
  // and its release always name one key or button.
  records->SetRecordInfo(s, text(row.type), row.type, value, row.timestamp);
  if (partner >= 0) {
    const auto& p = rows[static_cast<std::size_t>(partner)];
    records->SetRecordInfo(partner, text(p.type), p.type, value, p.timestamp);
  }
}

// ---- recording --------------------------------------------------------------------------------

void MacroPage::ToggleRecording() {
  if (Recording())
    StopRecording();
  else
    StartRecording();
}

void MacroPage::StartRecording() {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (records == nullptr) return;
  if (SelectedMacro() <= 0) {
    Message(0, LookupText(kTextRecord), LookupText(kTextNoMacro));
    return;
  }
  // Ends an editor key capture before the recorder takes the keyboard.
  EndCapture();
  auto checked = [this](int id) {
    auto* b = Get<DUI::MButton>(id);
    return b != nullptr && b->GetCheck() != 0;
  };
  // Recorded delays are the default; the no-delay and fixed radios override them, and a fixed
  // delay takes its milliseconds from the clamped field, where an empty field counts as 10.
  macros::DelayMode mode = macros::DelayMode::kRecorded;
  int fixed = 0;
  if (checked(kNoDelay)) mode = macros::DelayMode::kNone;
  if (checked(kFixedDelay)) {
    mode = macros::DelayMode::kFixed;
    if (auto* f = Get<DUI::MEdit>(kDelayField)) {
      if (f->GetEditText().empty()) f->SetEditText(std::to_string(kDefaultDelay));
      fixed = std::clamp(ParseField(f->GetEditText(), macros::kMaxFixedDelay), kMinDelay,
                         macros::kMaxFixedDelay);
    }
  }
  ShowEditor(false);
  // The recorder starts with the mode, the fixed delay, the time now and the number of rows
  // already listed.
  recorder_.Start(mode, fixed, clock_(), records->GetEventCount());
  window_->SetKeyboardCapture([this](const DUI::MWindow::KeyInput& key) { OnRecordedKey(key); });
  if (auto* b = Get<DUI::CIconButton>(kRecord)) {
    b->SetTitle(LookupText(kTextStop));
    b->SetIconImage("icon\\icon_stop_rec.png", 1);
  }
  if (auto* note = Get<DUI::MControl>(kRecordingNote)) note->SetVisible(true);
  // Everything but the record button is disabled until StopRecording enables it again.
  EnableForRecording(false);
}

void MacroPage::StopRecording() {
  // Capture ends first, so no key reaches the recorder while it is stopping.
  EndCapture();
  // The rows the recorder still holds are added and saved together with those added while
  // recording.
  AppendRows(recorder_.Stop(clock_()));
  SaveList();
  if (auto* b = Get<DUI::CIconButton>(kRecord)) {
    b->SetTitle(LookupText(kTextRecord));
    b->SetIconImage("icon\\icon_rec.png", 1);
  }
  if (auto* note = Get<DUI::MControl>(kRecordingNote)) note->SetVisible(false);
  EnableForRecording(true);
}

void MacroPage::OnRecordedKey(const DUI::MWindow::KeyInput& key) {
  // A held key repeats: the press counts once, its release ends it.
  if (!Recording() || key.auto_repeat) return;
  const int code = keys::KeyCodeFromXkbKeycode(key.native_scan_code);
  if (code == 0) return;
  // Keys without a code or a name are not recorded.
  const std::string name = KeyName(code, key.layout_name);
  if (name.empty()) return;
  const macros::MacroRecorder::KeyResult result = recorder_.OnKey(code, key.up, name, clock_());
  AppendRows(result.rows);
  // At the limit the recording stops and saves before the message appears, so the rows are kept
  // whatever the user does next.
  if (result.limit_reached) {
    StopRecording();
    Message(0, LookupText(kTextRecordCaption), LookupText(kTextLimit));
  }
}

void MacroPage::AppendRows(const std::vector<macros::RecordedRow>& rows) {
  auto* records = Get<DUI::CRecordList>(kRecordList);
  if (records == nullptr) return;
  for (const macros::RecordedRow& r : rows)
    records->AddString(r.text, r.type, r.value, static_cast<std::uint32_t>(r.timestamp));
  // The count is shown again only when rows were added.
  if (!rows.empty()) ShowEventCount();
}

void MacroPage::EnableForRecording(bool enabled) {
  if (window_ == nullptr) return;
  for (int id : kRecordingLocks)
    if (auto* c = Get<DUI::MControl>(id)) c->SetEnabled(enabled);
  for (int id : {kWindowTabBar, kWindowProfileButton})
    if (auto* c = Get<DUI::MControl>(id)) c->SetEnabled(enabled);
  // Enabling everything would also enable both number fields, so their state is worked out again
  // from the radios.
  if (enabled) UpdateFieldStates();
}

void MacroPage::EndCapture() {
  editor_capturing_ = false;
  // The capture is released only when the window holds one; the editor flag is cleared either way.
  if (window_ != nullptr && window_->HasKeyboardCapture()) window_->SetKeyboardCapture(nullptr);
}

}  // namespace qv
