/*
 * Builds and runs the key assignment page: a list of the mouse's buttons, a picture of the mouse,
 * and a function area where the selected button gets a menu function, a key combination, a fire
 * key or is disabled. Build creates the controls in the host's window; the session then calls
 * ModelChanged, StoredDataChanged, ApplyTexts and ConnectionLost, and OnControl handles control
 * notices. Changes go through Assign or the reset calls to the store, refresh list texts and
 * checks, and queue the keys task. mutex_ guards the button copy, the selected key code and the
 * captured key. Close must come before the window goes.
 */
#include "pages/keys/key_page.h"

#include <algorithm>
#include <string>

#include "i18n/language_text.h"
#include "keys/key_codes.h"
#include "macros/macro_model.h"
#include "platform/app_context.h"
#include "platform/number_text.h"
#include "store/config_store.h"

namespace qv {
namespace {

using namespace key_ctl;
using keys::FunctionKind;

// Texts of the language files.
constexpr int kTextTitle = 100;
constexpr int kTextSubtitle = 101;
constexpr int kTextResetAll = 102;
constexpr int kTextResetButton = 104;
constexpr int kTextMouseCaption = 105;
constexpr int kTextMediaCaption = 116;
constexpr int kTextMacroCaption = 125;
constexpr int kTextShortcutCaption = 126;
constexpr int kTextDpiCaption = 140;
constexpr int kTextModeCaption = 150;
constexpr int kTextCombination = 160;
constexpr int kTextCapturePrompt = 162;
constexpr int kTextResetQuestion = 170;
constexpr int kTextResetCaption = 171;
constexpr int kTextClose = 183;
constexpr int kTextFireCount = 185;
constexpr int kTextFireInterval = 186;
constexpr int kTextFireNote = 187;
constexpr int kTextSettings = 11;
constexpr int kTextOk = 38;

// The menus with the kind each assigns, in page order.
struct MenuInfo {
  int id;
  int caption;  // control id of the caption (the shortcut menu's caption shares its id)
  int caption_text;
  FunctionKind kind;
};
// Build stacks the menus in this order, and MenuIdOf returns the first menu whose kind matches.
constexpr MenuInfo kMenus[] = {
    {kMouseMenu, kMouseCaption, kTextMouseCaption, FunctionKind::kMouseFunction},
    {kMediaMenu, kMediaCaption, kTextMediaCaption, FunctionKind::kMediaKey},
    {kMacroMenu, kMacroCaption, kTextMacroCaption, FunctionKind::kMacroPlay},
    {kShortcutMenu, kShortcutMenu, kTextShortcutCaption, FunctionKind::kSystemShortcut},
    {kDpiMenu, kDpiCaption, kTextDpiCaption, FunctionKind::kDpiFunction},
    {kModeMenu, kModeCaption, kTextModeCaption, FunctionKind::kModeFunction},
};
// Null for any id that is not one of the six menus, which OnMenu treats as nothing to do.
const MenuInfo* MenuOf(int id) {
  for (const MenuInfo& m : kMenus)
    if (m.id == id) return &m;
  return nullptr;
}
// Zero for the kinds without a menu (key combination, fire key, disabled); Assign relies on that
// to check a button instead.
int MenuIdOf(std::int32_t kind) {
  for (const MenuInfo& m : kMenus)
    if (static_cast<std::int32_t>(m.kind) == kind) return m.id;
  return 0;
}

// What each menu shows before the button's own function is looked up (positions from 0).
struct DefaultSelection {
  int id;
  int index;
};
// Index 3 for the media menu and 2 for the shortcut menu; ShowCurrentFunction falls back to the
// first item when a menu has fewer items, and to no selection when it is empty.
constexpr DefaultSelection kDefaultSelections[] = {
    {kMouseMenu, 0},    {kMediaMenu, 3}, {kMacroMenu, 0},
    {kShortcutMenu, 2}, {kDpiMenu, 0},   {kModeMenu, 0},
};

// Page geometry, in window coordinates (the page area is x 200 to 1280, y 80 to 738).
constexpr DUI::Rect kListCardRect{216, 92, 500, 726};
constexpr DUI::Rect kFunctionRect{512, 92, 872, 726};
constexpr DUI::Rect kPictureRect{880, 92, 1280, 532};
// The menus, buttons and captions of the function area all share this column.
constexpr int kMenuLeft = 530;
constexpr int kMenuRight = 854;
constexpr int kPanelLeft = 880;
constexpr int kPanelRight = 1280;
// Both overlay panels use this same rectangle below the picture, and the page only ever shows one
// of them at a time.
constexpr DUI::Rect kPanelRect{kPanelLeft, 540, kPanelRight, 726};
constexpr int kCaptionFont = 16;

// A language text when the model gives one, otherwise the model's literal name attribute.
std::string NameOf(const DescribedButton& b) {
  return b.name_text != 0 ? LookupText(b.name_text) : b.name_attribute;
}

}  // namespace

// The window closes its pages (Close) before it goes; the page may outlive it.
KeyPage::~KeyPage() = default;

// Every control access goes through here, so after Close every lookup yields null and the callers'
// null checks make them do nothing.
template <class T>
T* KeyPage::Get(int id) const {
  return window_ != nullptr ? window_->GetControlAs<T>(id) : nullptr;
}

// ---- building -------------------------------------------------------------------------------

void KeyPage::Build(PageHost& host) {
  // Host and window are stored first: every helper called at the end of Build reads them.
  host_ = &host;
  window_ = &host.Window();
  DUI::MDialog& w = *window_;
  DUI::CArea* page = host.PageArea(PageId::kKeys);

  // The buttons.
  w.CreateControl("CRoundArea", kListCard, kListCardRect, {}, page);
  if (auto* t = w.CreateControlAs<DUI::MText>("MText", kTitle, {234, 104, 484, 132}, {}, page))
    t->SetFontWidth(kCaptionFont);
  if (auto* list = w.CreateControlAs<DUI::MouseKeyCtrl>(
          "MouseKeyCtrl", kButtonList, {226, 140, 490, 660}, "img_list_bkg.png", page))
    list->SetFontWidth(14);
  w.CreateControl("MButton", kResetAll, {234, 674, 482, 712}, "img_button.png", page);

  // The function area of the selected button.
  DUI::CArea* area = w.CreateArea(kFunctionArea, kFunctionRect, {}, page);
  w.CreateControl("CRoundArea", kFunctionCard, kFunctionRect, {}, area);
  w.CreateControl("MText", kSubtitle, {kMenuLeft, 100, 800, 120}, {}, area);
  if (auto* t =
          w.CreateControlAs<DUI::MText>("MText", kButtonName, {kMenuLeft, 122, 800, 150}, {}, area))
    t->SetFontWidth(kCaptionFont);
  w.CreateControl("CImageButton", kResetButton, {818, 112, 854, 148}, "btn_reset.png", area);
  // Rows stack from y 164: six menus at 66 pixels each end at 560, then the three
  // caption-and-button rows sit at 560, 606 and 652.
  int y = 164;
  for (const MenuInfo& m : kMenus) {
    // The combo first: the shortcut menu and its caption share an id, and the page finds
    // the menu by it.
    w.CreateControl("MComboBox2", m.id, {kMenuLeft, y + 22, kMenuRight, y + 56}, "img_combobox.png",
                    area);
    w.CreateControl("MText", m.caption, {kMenuLeft, y, kMenuRight, y + 20}, {}, area);
    y += 66;
  }
  for (const auto& [caption, button] :
       {std::pair{kComboCaption, kComboButton}, std::pair{kFireCaption, kFireButton},
        std::pair{kDisabledCaption, kDisabledButton}}) {
    w.CreateControl("MText", caption, {kMenuLeft, y + 6, 700, y + 32}, {}, area);
    w.CreateControl("MButton2", button, {708, y, kMenuRight, y + 36}, "img_button.png", area);
    y += 46;
  }

  // The mouse.
  if (auto* picture = w.CreateControlAs<DUI::MouseCtrl>("MouseCtrl", kPicture, kPictureRect,
                                                        "img_key_bkg.png", page))
    picture->SetFontWidth(13);

  // The key combination panel.
  DUI::CArea* combo = w.CreateArea(kComboPanel, kPanelRect, {}, page);
  w.CreateControl("CRoundArea", kComboCard, kPanelRect, {}, combo);
  if (auto* t = w.CreateControlAs<DUI::MText>(
          "MText", kComboTitle, {kPanelLeft + 18, 552, kPanelRight - 60, 578}, {}, combo))
    t->SetFontWidth(15);
  w.CreateControl("CImageButton", kComboClose, {kPanelRight - 48, 548, kPanelRight - 14, 582},
                  "btn_close.png", combo);
  if (auto* field = w.CreateControlAs<DUI::MEdit>("MEdit", kCaptureField,
                                                  {kPanelLeft + 18, 588, kPanelRight - 18, 626},
                                                  "img_edit.png", combo))
    field->SetAlignment(1);
  // The toggles take consecutive ids from kCtrlToggle in this order, 80 pixels wide every 90: x
  // 898, 988, 1078 and 1168.
  const char* const kToggleNames[] = {"Ctrl", "Win", "Alt", "Shift"};
  for (int i = 0; i < 4; ++i) {
    const int x = kPanelLeft + 18 + i * 90;
    if (auto* b = w.CreateControlAs<DUI::MButton>("MButton3", kCtrlToggle + i,
                                                  {x, 638, x + 80, 672}, {}, combo))
      b->SetTitle(kToggleNames[i]);
  }
  w.CreateControl("MButton", kComboOk, {kPanelRight - 138, 680, kPanelRight - 18, 716},
                  "img_button.png", combo);
  // Hidden until OnComboButton shows it.
  combo->SetVisible(false);

  // The fire-key panel.
  DUI::CArea* fire = w.CreateArea(kFirePanel, kPanelRect, {}, page);
  w.CreateControl("CRoundArea", kFireCard, kPanelRect, {}, fire);
  if (auto* t = w.CreateControlAs<DUI::MText>(
          "MText", kFireTitle, {kPanelLeft + 18, 552, kPanelRight - 60, 578}, {}, fire))
    t->SetFontWidth(15);
  w.CreateControl("CImageButton", kFireClose, {kPanelRight - 48, 548, kPanelRight - 14, 582},
                  "btn_close.png", fire);
  w.CreateControl("MText", kFireCountCaption, {kPanelLeft + 18, 592, kPanelLeft + 118, 620}, {},
                  fire);
  w.CreateControl("MText", kFireIntervalCaption, {kPanelLeft + 198, 592, kPanelRight - 88, 620}, {},
                  fire);
  // The count field sits right of its caption and the interval field at the panel's right edge,
  // each three characters at most.
  for (const auto& [id, left] :
       {std::pair{kFireCount, kPanelLeft + 118}, std::pair{kFireInterval, kPanelRight - 82}}) {
    if (auto* field = w.CreateControlAs<DUI::MEdit>("NumberEdit", id, {left, 588, left + 64, 624},
                                                    "img_edit.png", fire)) {
      field->SetAlignment(1);
      field->SetMaxLength(3);
    }
  }
  w.CreateControl("MText", kFireNote, {kPanelLeft + 18, 630, kPanelRight - 18, 676}, {}, fire);
  w.CreateControl("MButton", kFireOk, {kPanelRight - 138, 680, kPanelRight - 18, 716},
                  "img_button.png", fire);
  fire->SetVisible(false);

  // Texts before menus, then the function area hidden until a button is chosen; a model that is
  // already there is shown now rather than at its next change.
  SetTexts();
  FillMenus();
  ShowFunctionArea(false);
  const ModelState model = host.Session().State().model();
  if (!model.buttons.empty()) ModelChanged(model);
}

void KeyPage::Close() {
  // The capture is released while window_ is still set, since EndCapture does nothing without it.
  EndCapture();
  // The window goes next: nothing may reach it through the page any more.
  window_ = nullptr;
  host_ = nullptr;
}

void KeyPage::ConnectionLost() {
  // Hiding the panels also ends any key capture.
  if (window_ != nullptr) ShowPanels(false, false);
}

void KeyPage::SetTexts() {
  if (window_ == nullptr) return;
  // Combo boxes are skipped because the shortcut menu shares its id with its caption: GetControls
  // returns both, and only the caption must get the text.
  auto title = [this](int id, int text) {
    for (DUI::MControl* c : window_->GetControls(id))
      if (auto* f = dynamic_cast<DUI::MControlFont*>(c); f && !dynamic_cast<DUI::MComboBox*>(c))
        f->SetTitle(LookupText(text));
  };
  title(kTitle, kTextTitle);
  title(kSubtitle, kTextSubtitle);
  title(kResetAll, kTextResetAll);
  for (const MenuInfo& m : kMenus) title(m.caption, m.caption_text);
  title(kComboCaption, kTextCombination);
  title(kComboButton, kTextSettings);
  title(kFireCaption, keys::kFireKeyStoredText);
  title(kFireButton, kTextSettings);
  title(kDisabledCaption, keys::kDisabledText);
  title(kDisabledButton, keys::kDisabledText);
  title(kComboTitle, kTextCombination);
  title(kComboOk, kTextOk);
  title(kFireTitle, keys::kFireKeyStoredText);
  title(kFireCountCaption, kTextFireCount);
  title(kFireIntervalCaption, kTextFireInterval);
  title(kFireNote, kTextFireNote);
  title(kFireOk, kTextOk);
  if (auto* b = Get<DUI::MControl>(kResetButton)) b->SetTooltip(LookupText(kTextResetButton));
  for (int id : {kComboClose, kFireClose})
    if (auto* b = Get<DUI::MControl>(id)) b->SetTooltip(LookupText(kTextClose));
  if (auto* field = Get<DUI::MEdit>(kCaptureField))
    field->SetPrompt(LookupText(kTextCapturePrompt));
}

// The macro menu lists stored macros, so FillMacroMenu fills it; the others get only entries
// marked offered, with each entry's value as item data for SelectData.
void KeyPage::FillMenus() {
  for (const MenuInfo& m : kMenus) {
    if (m.kind == FunctionKind::kMacroPlay) continue;
    auto* menu = Get<DUI::MComboBox>(m.id);
    if (menu == nullptr) continue;
    menu->DelAllItems();
    for (const keys::MenuEntry& e : keys::EntriesOf(m.kind))
      if (e.offered) menu->AddItem(keys::EntryText(e), e.value);
  }
  FillMacroMenu();
}

void KeyPage::FillMacroMenu() {
  auto* menu = Get<DUI::MComboBox>(kMacroMenu);
  if (menu == nullptr || host_ == nullptr) return;
  // The selection is remembered by macro id and restored after the refill; when that macro is gone
  // the first item is chosen, or none in an empty menu.
  const int selected = menu->GetCurData();
  std::vector<Macro> macros;
  host_->Session().Store().ReadAllMacros(macros);
  const std::string custom = LookupText(macros::kCustomNameText);
  const std::string copy = LookupText(macros::kCopyWordText);
  menu->DelAllItems();
  for (const Macro& m : macros)
    menu->AddItem(macros::ListedMacroName(m.name, custom, copy), m.macro_id);
  if (selected < 0 || !menu->SelectData(selected))
    menu->SetCurSel(menu->GetItemCount() > 0 ? 0 : -1);
}

void KeyPage::FillButtons(const std::vector<DescribedButton>& buttons) {
  {
    // The copy serves FactoryText and later refills; the lock is released before any control is
    // touched.
    std::lock_guard lock(mutex_);
    buttons_ = buttons;
  }
  auto* list = Get<DUI::MouseKeyCtrl>(kButtonList);
  auto* picture = Get<DUI::MouseCtrl>(kPicture);
  if (list == nullptr || picture == nullptr) return;
  list->DeleteAllItems();
  picture->DeleteAllItems();
  for (const DescribedButton& b : buttons) {
    const std::string name = NameOf(b);
    list->AddItem(name, FactoryText(b.key_code), b.key_code);
    // The picture gets the same items in the same order, so one index selects the same button in
    // both.
    picture->AddItem(name, b.key_code, b.direction, {b.x1, b.y}, {b.x2, b.y}, b.dashed);
  }
}

// ---- the session's events -------------------------------------------------------------------

void KeyPage::ModelChanged(const ModelState& model) {
  if (window_ == nullptr) return;
  // Buttons first, so RefreshButtons finds list items to describe.
  FillButtons(model.buttons);
  FillMacroMenu();
  RefreshButtons();
}

void KeyPage::StoredDataChanged(StoredData what) {
  if (window_ == nullptr) return;
  // Key and profile changes alter what the buttons do, so their descriptions are reread; a macro
  // change only alters the macro menu's entries.
  switch (what) {
    case StoredData::kKeys:
    case StoredData::kProfileName:
      FillMacroMenu();
      RefreshButtons();
      break;
    case StoredData::kMacros:
      FillMacroMenu();
      break;
    default:
      break;
  }
}

// A language switch changes every looked-up text, so captions, menu entries and button names are
// rebuilt from the kept copy.
void KeyPage::ApplyTexts() {
  if (window_ == nullptr) return;
  SetTexts();
  FillMenus();
  std::vector<DescribedButton> buttons;
  {
    std::lock_guard lock(mutex_);
    buttons = buttons_;
  }
  FillButtons(buttons);
  RefreshButtons();
}

// ---- showing ----------------------------------------------------------------------------------

std::string KeyPage::FactoryText(std::int32_t key_code) const {
  // Empty for a key code not in the model's button list.
  std::lock_guard lock(mutex_);
  for (const DescribedButton& b : buttons_)
    if (b.key_code == key_code)
      return b.function_text != 0 ? LookupText(b.function_text) : b.function_attribute;
  return {};
}

std::string KeyPage::Describe(const KeyAssignment& row) const {
  // Macro names are described with the current language and its custom-name text.
  const std::int32_t language = AppContext::Get().current_language();
  const std::string custom = LookupText(macros::kCustomNameText);
  return keys::DescribeAssignment(row, [language, &custom](const std::string& name) {
    return macros::DescribedMacroName(name, language, custom);
  });
}

std::int32_t KeyPage::CurrentKeyCode() const {
  std::lock_guard lock(mutex_);
  return key_code_;
}

int KeyPage::CapturedKeyCode() const {
  std::lock_guard lock(mutex_);
  return captured_code_;
}

std::string KeyPage::CapturedKeyName() const {
  std::lock_guard lock(mutex_);
  return captured_name_;
}

void KeyPage::RefreshButtons() {
  auto* list = Get<DUI::MouseKeyCtrl>(kButtonList);
  if (list == nullptr || host_ == nullptr) return;
  // Selects the first button, or none, resets every description to the factory text, then overlays
  // the current profile's stored assignments; a button without a stored row keeps its factory
  // text.
  const bool any = list->GetItemCount() > 0;
  SelectButton(any ? 0 : -1, false);
  // Copied out so the loop runs without holding the lock, which FactoryText takes itself.
  std::vector<DescribedButton> buttons;
  {
    std::lock_guard lock(mutex_);
    buttons = buttons_;
  }
  for (const DescribedButton& b : buttons)
    list->SetItemKeyDesc(b.key_code, FactoryText(b.key_code));
  std::vector<KeyAssignment> rows;
  host_->Session().Store().ReadAssignments(host_->Session().State().current_profile(), rows);
  for (const KeyAssignment& row : rows) list->SetItemKeyDesc(row.key_code, Describe(row));
  ShowFunctionArea(any);
  ShowCurrentFunction();
}

void KeyPage::SelectButton(int index, bool from_list) {
  auto* list = Get<DUI::MouseKeyCtrl>(kButtonList);
  auto* picture = Get<DUI::MouseCtrl>(kPicture);
  if (list == nullptr || picture == nullptr) return;
  // A selection made in the list is already shown there, so only the picture follows it.
  if (!from_list) list->SetSelectItem(index);
  picture->SetSelectItem(index);
  const int key_code = index >= 0 ? list->GetItemKeyValue(index) : 0;
  {
    std::lock_guard lock(mutex_);
    // A negative key value, and index -1, which reads 0, both leave key_code_ at 0.
    key_code_ = std::max(0, key_code);
  }
  if (auto* name = Get<DUI::MText>(kButtonName))
    name->SetTitle(index >= 0 ? list->GetItemKeyName(index) : std::string());
}

void KeyPage::ShowFunctionArea(bool show) {
  if (auto* area = Get<DUI::MControl>(kFunctionArea)) area->SetVisible(show);
  if (!show) ShowPanels(false, false);
}

void KeyPage::ShowPanels(bool combination, bool fire) {
  // Taking the focus off the field and ending the capture stops keys reaching OnCapturedKey once
  // the panel is hidden.
  if (!combination) {
    // A hidden field captures nothing.
    if (window_ != nullptr && window_->GetFocusControl() == Get<DUI::MControl>(kCaptureField))
      window_->SetFocusTo(nullptr);
    EndCapture();
  }
  if (auto* panel = Get<DUI::MControl>(kComboPanel)) panel->SetVisible(combination);
  if (auto* panel = Get<DUI::MControl>(kFirePanel)) panel->SetVisible(fire);
}

void KeyPage::CheckOnly(int id) {
  // Exactly one of the six menus and three buttons is checked; an id matching none clears them
  // all.
  for (const MenuInfo& m : kMenus)
    if (auto* menu = Get<DUI::MComboBox>(m.id)) menu->SetCheck(m.id == id ? 1 : 0);
  for (int button : {kComboButton, kFireButton, kDisabledButton})
    if (auto* b = Get<DUI::MButton>(button)) b->SetCheck(button == id ? 1 : 0);
}

void KeyPage::ShowCurrentFunction() {
  if (host_ == nullptr) return;
  // Menus return to their defaults first, so only the menu of the stored kind shows the button's
  // value; a button with no stored row shows the mouse menu checked.
  ShowPanels(false, false);
  for (const DefaultSelection& d : kDefaultSelections)
    if (auto* menu = Get<DUI::MComboBox>(d.id))
      menu->SetCurSel(d.index < menu->GetItemCount() ? d.index
                                                     : (menu->GetItemCount() > 0 ? 0 : -1));
  KeyAssignment row;
  const bool stored = host_->Session().Store().ReadAssignment(
      host_->Session().State().current_profile(), CurrentKeyCode(), row);
  int check = kMouseMenu;
  if (stored) {
    switch (static_cast<FunctionKind>(row.macro_type)) {
      case FunctionKind::kMouseFunction:
      case FunctionKind::kMediaKey:
      case FunctionKind::kMacroPlay:
      case FunctionKind::kSystemShortcut:
      case FunctionKind::kDpiFunction:
      case FunctionKind::kModeFunction:
        check = MenuIdOf(row.macro_type);
        if (auto* menu = Get<DUI::MComboBox>(check)) menu->SelectData(row.macro_value);
        break;
      case FunctionKind::kKeyCombination:
        check = kComboButton;
        break;
      // For a fire key the stored value is the interval and value2 the count, the order OnFireOk
      // passes them to Assign.
      case FunctionKind::kFireKey:
        check = kFireButton;
        ShowPanels(false, true);
        if (auto* f = Get<DUI::MEdit>(kFireInterval)) f->SetTitle(std::to_string(row.macro_value));
        if (auto* f = Get<DUI::MEdit>(kFireCount)) f->SetTitle(std::to_string(row.macro_value2));
        break;
      case FunctionKind::kDisabled:
        check = kDisabledButton;
        break;
    }
  }
  CheckOnly(check);
}

// ---- handlers -------------------------------------------------------------------------------

int KeyPage::OnControl(int id, int code, int value) {
  // Always returns 1; after Close nothing is handled.
  if (window_ == nullptr) return 1;
  // The capture field and the fire fields report focus and edit-end notices, so they are handled
  // before the filter that keeps only activations.
  if (id == kCaptureField) {
    if (code == DUI::kNotifyFocusGained) OnCaptureFocus(true);
    if (code == DUI::kNotifyEditEnded) OnCaptureFocus(false);
    return 1;
  }
  if (id == kFireCount || id == kFireInterval) {
    if (code == DUI::kNotifyEditEnded) OnFireFieldLeft(id);
    return 1;
  }
  if (code != DUI::kNotifyActivate) return 1;
  switch (id) {
    case kButtonList:
      OnListSelected(value);
      break;
    case kPicture:
      OnPictureSelected(value);
      break;
    case kMouseMenu:
    case kMediaMenu:
    case kMacroMenu:
    case kShortcutMenu:
    case kDpiMenu:
    case kModeMenu:
      OnMenu(id);
      break;
    case kComboButton:
      OnComboButton();
      break;
    case kComboOk:
      OnComboOk();
      break;
    case kComboClose:
      ShowPanels(false, false);
      break;
    case kFireButton:
      OnFireButton();
      break;
    case kFireOk:
      OnFireOk();
      break;
    case kFireClose:
      ShowPanels(false, false);
      break;
    case kDisabledButton:
      OnDisabled();
      break;
    case kResetButton:
      OnResetButton();
      break;
    case kResetAll:
      OnResetAll();
      break;
    default:
      break;
  }
  return 1;
}

void KeyPage::OnListSelected(int index) {
  auto* list = Get<DUI::MouseKeyCtrl>(kButtonList);
  if (list == nullptr) return;
  // The passed index is ignored and the list's own selection read back.
  index = list->GetSelectItem();
  SelectButton(index, true);
  ShowFunctionArea(index >= 0);
  if (index >= 0) ShowCurrentFunction();
}

void KeyPage::OnPictureSelected(int index) {
  auto* picture = Get<DUI::MouseCtrl>(kPicture);
  auto* list = Get<DUI::MouseKeyCtrl>(kButtonList);
  if (picture == nullptr || list == nullptr) return;
  index = picture->GetSelectItem();
  // A click on the picture away from every button changes nothing.
  if (index < 0) return;
  SelectButton(index, false);
  ShowCurrentFunction();
}

// The primary button keeps its function: the message is shown and true tells the caller to stop.
bool KeyPage::PrimaryLocked() {
  if (CurrentKeyCode() != keys::kPrimaryButton) return false;
  DUI::MessageBoxRequest request;
  request.owner = window_;
  request.kind = 0;
  request.caption = LookupText(keys::kPrimaryLockCaption);
  request.text = LookupText(keys::kPrimaryLockText);
  DUI::Manager::Host().MessageBox(request);
  return true;
}

keys::StoreResult KeyPage::Assign(FunctionKind kind, std::int32_t value, std::int32_t value2,
                                  const std::string& stored_text) {
  keys::Assignment a;
  a.key_code = CurrentKeyCode();
  a.kind = kind;
  a.value = value;
  a.value2 = value2;
  a.description = stored_text;
  const std::int32_t profile = host_->Session().State().current_profile();
  const keys::StoreResult result = keys::StoreFunction(host_->Session().Store(), profile, a);
  // Locked or out-of-range results leave the list, the checks and the mouse untouched; any other
  // result still queues the keys task, but only kStored updates the list text and checks.
  if (result == keys::StoreResult::kPrimaryLocked || result == keys::StoreResult::kOutOfRange)
    return result;
  if (result == keys::StoreResult::kStored) {
    KeyAssignment row;
    row.profile = profile;
    row.key_code = a.key_code;
    row.macro_type = static_cast<std::int32_t>(kind);
    row.macro_value = value;
    row.macro_value2 = value2;
    row.macro_desc = stored_text;
    if (auto* list = Get<DUI::MouseKeyCtrl>(kButtonList))
      list->SetItemKeyDesc(a.key_code, Describe(row));
    const int menu = MenuIdOf(row.macro_type);
    // MenuIdOf gives 0 for the three kinds without a menu, and each of those checks its own
    // button.
    CheckOnly(menu != 0                               ? menu
              : kind == FunctionKind::kKeyCombination ? kComboButton
              : kind == FunctionKind::kFireKey        ? kFireButton
                                                      : kDisabledButton);
  }
  // The mouse keeps one macro per button: the key task sends this one before the table.
  if (kind == FunctionKind::kMacroPlay) host_->Session().State().SetPendingMacro(true, a.key_code);
  QueueKeyTask();
  return result;
}

void KeyPage::QueueKeyTask() {
  host_->Session().QueueTask(task::kKeys);
  host_->ShowSaveWait();
}

void KeyPage::OnMenu(int id) {
  const MenuInfo* info = MenuOf(id);
  auto* menu = Get<DUI::MComboBox>(id);
  if (info == nullptr || menu == nullptr) return;
  if (PrimaryLocked()) {
    ShowCurrentFunction();  // the menu shows what the button does, not what was refused
    return;
  }
  // No selected item, no assignment; the menu's title becomes the stored description.
  if (menu->GetCurSel() < 0) return;
  ShowPanels(false, false);
  Assign(info->kind, menu->GetCurData(), 0, menu->GetTitle());
}

void KeyPage::OnComboButton() {
  if (PrimaryLocked()) return;
  {
    std::lock_guard lock(mutex_);
    // The previous capture and the toggles are cleared so the panel opens empty.
    captured_code_ = 0;
    captured_name_.clear();
  }
  if (auto* field = Get<DUI::MEdit>(kCaptureField)) field->SetTitle({});
  for (int id = kCtrlToggle; id <= kShiftToggle; ++id)
    if (auto* b = Get<DUI::MButton>(id)) b->SetCheck(0);
  ShowPanels(true, false);
}

void KeyPage::OnCaptureFocus(bool gained) {
  if (!gained) {
    EndCapture();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    captured_code_ = 0;
    captured_name_.clear();
  }
  if (auto* field = Get<DUI::MEdit>(kCaptureField)) field->SetTitle({});
  // While the field has focus every key goes to OnCapturedKey; the edit-end notice ends it through
  // EndCapture.
  window_->SetKeyboardCapture([this](const DUI::MWindow::KeyInput& key) { OnCapturedKey(key); });
}

void KeyPage::EndCapture() {
  if (window_ != nullptr && window_->HasKeyboardCapture()) window_->SetKeyboardCapture(nullptr);
}

void KeyPage::OnCapturedKey(const DUI::MWindow::KeyInput& key) {
  // A held key repeats; the key is what counts, not how long it was held.
  if (key.auto_repeat) return;
  const int code = keys::KeyCodeFromXkbKeycode(key.native_scan_code);
  if (code == 0) return;
  // Shift, Ctrl and Alt come from the toggles; the Windows keys may be the key itself.
  if (code >= keys::kLeftShift && code <= keys::kRightAlt) return;
  // The fixed name comes first, then the keyboard layout's name, then the US name; a key with none
  // of them is not captured.
  std::string name(keys::FixedKeyName(code));
  if (name.empty()) name = key.layout_name;
  if (name.empty()) name = keys::UsKeyName(code);
  if (name.empty()) return;
  {
    std::lock_guard lock(mutex_);
    captured_code_ = code;
    captured_name_ = name;
  }
  if (auto* field = Get<DUI::MEdit>(kCaptureField)) field->SetTitle(name);
}

void KeyPage::OnComboOk() {
  if (PrimaryLocked()) return;
  auto on = [this](int id) {
    auto* b = Get<DUI::MButton>(id);
    return b != nullptr && b->GetCheck() != 0;
  };
  int code = 0;
  std::string name;
  {
    std::lock_guard lock(mutex_);
    code = captured_code_;
    name = captured_name_;
  }
  // The name comes from what was captured, never from the field: an untouched field shows
  // only its prompt, which is no key.
  const int usage = keys::KeyToUsage(code);
  // A key with no usage gives no name, so the text holds only the modifiers.
  if (usage <= 0) name.clear();
  const keys::Combination combination = keys::KeyCombinationText(
      name, on(kShiftToggle), on(kCtrlToggle), on(kWinToggle), on(kAltToggle));
  // Neither a key nor any modifier: nothing is stored.
  if (usage <= 0 && combination.modifiers <= 0) return;
  Assign(FunctionKind::kKeyCombination, usage, combination.modifiers, combination.text);
}

void KeyPage::OnFireButton() {
  if (PrimaryLocked()) return;
  {
    std::lock_guard lock(mutex_);
    captured_code_ = 0;
    captured_name_.clear();
  }
  // Fresh fields start at the mouse's own fire preset.
  if (auto* f = Get<DUI::MEdit>(kFireCount); f && f->GetTitle().empty()) f->SetTitle("3");
  if (auto* f = Get<DUI::MEdit>(kFireInterval); f && f->GetTitle().empty()) f->SetTitle("50");
  ShowPanels(false, true);
}

// Reads a fire field, clamps it to its range and returns the value: the count may be 0, the
// interval starts at kMinFireInterval, and a count above kMaxFireCount becomes kMaxFireCount.
int KeyPage::ClampFireField(int id) {
  auto* field = Get<DUI::MEdit>(id);
  if (field == nullptr) return 0;
  const std::string text = field->GetTitle();
  const bool interval = id == kFireInterval;
  const int low = interval ? keys::kMinFireInterval : 0;
  const int high = interval ? keys::kMaxFireInterval : keys::kMaxFireCount;
  // Digits only reach the field; a long run of them is just a big number.
  const std::int32_t typed = text.size() > 6 ? high : ParseDecimalInt32(text);
  const int value = std::clamp<int>(typed, low, high);
  // A field whose text differs from the clamped value is rewritten; an empty count stays empty,
  // while an empty interval is filled with its clamped value.
  if (!text.empty() && text != std::to_string(value)) field->SetTitle(std::to_string(value));
  if (text.empty() && interval) field->SetTitle(std::to_string(value));
  return value;
}

void KeyPage::OnFireFieldLeft(int id) {
  ClampFireField(id);
}

void KeyPage::OnFireOk() {
  if (PrimaryLocked()) return;
  // A value typed and confirmed without leaving its field is clamped here too.
  const int count = ClampFireField(kFireCount);
  const int interval = ClampFireField(kFireInterval);
  // The fire panel's title is stored as the description.
  const std::string text =
      Get<DUI::MText>(kFireTitle) ? Get<DUI::MText>(kFireTitle)->GetTitle() : std::string();
  Assign(FunctionKind::kFireKey, interval, count, text);
}

void KeyPage::OnDisabled() {
  if (PrimaryLocked()) return;
  ShowPanels(false, false);
  // Disabled is stored with value 1 and the disabled text.
  Assign(FunctionKind::kDisabled, 1, 0, LookupText(keys::kDisabledText));
}

bool KeyPage::AskReset() {
  DUI::MessageBoxRequest request;
  request.owner = window_;
  request.kind = 4;
  request.caption = LookupText(kTextResetCaption);
  request.text = LookupText(kTextResetQuestion);
  // Only the OK answer lets a reset go ahead.
  return DUI::Manager::Host().MessageBox(request) == DUI::kIdOk;
}

void KeyPage::OnResetButton() {
  if (!AskReset()) return;
  const std::int32_t key_code = CurrentKeyCode();
  // After the store reset the list shows the factory text again and ShowCurrentFunction rereads
  // the store.
  keys::ResetButton(host_->Session().Store(), host_->Session().State().current_profile(), key_code);
  if (auto* list = Get<DUI::MouseKeyCtrl>(kButtonList))
    list->SetItemKeyDesc(key_code, FactoryText(key_code));
  ShowCurrentFunction();
  QueueKeyTask();
}

void KeyPage::OnResetAll() {
  if (!AskReset()) return;
  auto* list = Get<DUI::MouseKeyCtrl>(kButtonList);
  if (list == nullptr) return;
  // The first button is selected before the store reset, so the ShowCurrentFunction at the end
  // shows its function after the reset.
  SelectButton(list->GetItemCount() > 0 ? 0 : -1, false);
  std::vector<DescribedButton> buttons;
  {
    std::lock_guard lock(mutex_);
    buttons = buttons_;
  }
  for (const DescribedButton& b : buttons)
    list->SetItemKeyDesc(b.key_code, FactoryText(b.key_code));
  keys::ResetAllButtons(host_->Session().Store(), host_->Session().State().current_profile());
  ShowCurrentFunction();
  QueueKeyTask();
}

}  // namespace qv
