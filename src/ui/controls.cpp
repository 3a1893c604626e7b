/*
 * Holds the state of each control kind and keeps the renderer informed of its changes. A setter
 * opens a detail::StateEdit, compares or stores its fields and calls Emit, which reports the
 * owner, control, id and ChangeKind through that edit; getters read under detail::StateRead on
 * ModelMutex(). The User* operations first check Actionable(), change state inside a scoped edit
 * and only after that scope ends notify the owning dialog. The *Locked helpers take an edit the
 * caller already holds, so a compound change such as a radio group, a combo selection with its
 * title, or a tab with its pages is reported within one edit.
 */
#include "ui/controls.h"

#include <algorithm>
#include <utility>

#include "ui/model_lock.h"
#include "ui/window.h"

namespace DUI {
namespace {

// Cuts UTF-8 text after `limit` code points.
std::string CutCodePoints(const std::string& text, int limit) {
  // A limit of 0 or below returns the text whole, which is how MEdit's max length 0 means no
  // limit.
  if (limit <= 0) return text;
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Only lead bytes are counted; continuation bytes (10xxxxxx) belong to the code point before
    // them. For "héllo" with limit 2: 'h' makes count 1, the first byte of 'é' makes count 2, its
    // second byte is skipped, and at 'l' (index 3) the count equals the limit, so the result is
    // the first 3 bytes, "hé".
    if ((byte & 0xC0u) != 0x80u) {
      // The cut is made at the start of the first code point past the limit, so a multi-byte
      // character is never split.
      if (count == limit) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

}  // namespace

// ---- MControl ----

MControl::MControl(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
                   MControl* parent)
    : owner_(owner),
      class_name_(std::move(class_name)),
      id_(id),
      parent_(parent),
      rect_(rect),
      image_(std::move(image)) {}

MControl::~MControl() = default;

// Every change report goes through the owner's edit with this control's id; it is only recorded in
// the edit, and the renderer is not called from here.
void MControl::Emit(detail::StateEdit& edit, ChangeKind kind) {
  edit.Changed(owner_, this, id_, kind);
}

// A control without an owner still accepts the notification and returns 0.
int MControl::Notify(int code, int value) {
  return owner_ != nullptr ? owner_->Notify(*this, code, value) : 0;
}

// Walks up the parent chain, so one hidden enclosing area hides everything under it; the caller
// must already hold the lock.
bool MControl::IsShownLocked() const {
  for (const MControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

// Both tests are read under one read lock, so enabled and shown come from the same moment.
bool MControl::Actionable() const {
  detail::StateRead read(detail::ModelMutex());
  return enabled_ && IsShownLocked();
}

void MControl::SetVisible(bool visible) {
  detail::StateEdit edit;
  // The edit is opened before the comparison, so the old value is read under the lock; an equal
  // value returns without a report, as do the other setters written this way.
  if (visible_ == visible) return;
  visible_ = visible;
  Emit(edit, ChangeKind::kVisible);
}

bool MControl::IsVisible() const {
  detail::StateRead read(detail::ModelMutex());
  return visible_;
}

bool MControl::IsShown() const {
  detail::StateRead read(detail::ModelMutex());
  return IsShownLocked();
}

void MControl::SetEnabled(bool enabled) {
  detail::StateEdit edit;
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Emit(edit, ChangeKind::kEnabled);
}

bool MControl::IsEnabled() const {
  detail::StateRead read(detail::ModelMutex());
  return enabled_;
}

void MControl::SetRect(Rect rect) {
  detail::StateEdit edit;
  if (rect_ == rect) return;
  rect_ = rect;
  Emit(edit, ChangeKind::kRect);
}

Rect MControl::GetRect() const {
  detail::StateRead read(detail::ModelMutex());
  return rect_;
}

void MControl::SetTooltip(const std::string& text) {
  detail::StateEdit edit;
  if (tooltip_ == text) return;
  tooltip_ = text;
  Emit(edit, ChangeKind::kTooltip);
}

std::string MControl::GetTooltip() const {
  detail::StateRead read(detail::ModelMutex());
  return tooltip_;
}

void MControl::SetImage(const std::string& image) {
  detail::StateEdit edit;
  if (image_ == image) return;
  image_ = image;
  Emit(edit, ChangeKind::kImage);
}

std::string MControl::GetImage() const {
  detail::StateRead read(detail::ModelMutex());
  return image_;
}

// Reports a redraw with no state change, for when the renderer must draw the control again anyway.
void MControl::UpdateControl() {
  detail::StateEdit edit;
  Emit(edit, ChangeKind::kRedraw);
}

// The focus itself is kept by the owning dialog; this control only asks the dialog to move it.
void MControl::OnFocus(bool focus) {
  if (owner_ == nullptr) return;
  if (focus) {
    owner_->SetFocusTo(this);
  } else if (owner_->GetFocusControl() == this) {
    owner_->SetFocusTo(nullptr);
  }
}

bool MControl::HasFocus() const {
  return owner_ != nullptr && owner_->GetFocusControl() == this;
}

bool MControl::UserClick() {
  if (!Actionable()) return false;
  Notify(kNotifyActivate, 0);
  return true;
}

bool MControl::UserRightClick() {
  if (!Actionable()) return false;
  Notify(kNotifyRightClick, 0);
  return true;
}

bool MControl::UserSelect(int) {
  return false;
}
bool MControl::UserType(const std::string&) {
  return false;
}

// Ending an edit on a focused control is done by dropping the focus; an unfocused control notifies
// the end of the edit directly instead.
bool MControl::UserEndEdit() {
  if (!Actionable()) return false;
  if (HasFocus()) {
    OnFocus(false);
  } else {
    Notify(kNotifyEditEnded, 0);
  }
  return true;
}

bool MControl::UserSlide(int, bool) {
  return false;
}
bool MControl::UserPickColor(std::uint32_t, bool) {
  return false;
}
bool MControl::UserMore(int) {
  return false;
}
bool MControl::UserEditItem(int, const std::string&) {
  return false;
}

// ---- MControlFont ----

MControlFont::MControlFont(MDialog* owner, std::string class_name, int id, Rect rect,
                           std::string image, MControl* parent)
    : MControl(owner, std::move(class_name), id, rect, std::move(image), parent),
      font_name_(Manager::GetFontName()) {}

void MControlFont::SetTitleLocked(detail::StateEdit& edit, const std::string& title) {
  if (title_ == title) return;
  title_ = title;
  Emit(edit, ChangeKind::kText);
}

void MControlFont::SetTitle(const std::string& title) {
  detail::StateEdit edit;
  SetTitleLocked(edit, title);
}

std::string MControlFont::GetTitle() const {
  detail::StateRead read(detail::ModelMutex());
  return title_;
}

// Unlike SetTitle, the font setters report even when the value does not change.
void MControlFont::SetFontName(const std::string& name) {
  detail::StateEdit edit;
  font_name_ = name;
  Emit(edit, ChangeKind::kFont);
}

std::string MControlFont::GetFontName() const {
  detail::StateRead read(detail::ModelMutex());
  return font_name_;
}

void MControlFont::SetFont(const std::string& name, int size) {
  detail::StateEdit edit;
  font_name_ = name;
  // A size of 0 or below keeps the current size and changes only the name.
  if (size > 0) font_size_ = size;
  Emit(edit, ChangeKind::kFont);
}

// Refuses 0 or negative sizes before taking the lock, so nothing is reported for them.
void MControlFont::SetFontWidth(int size) {
  if (size <= 0) return;
  detail::StateEdit edit;
  font_size_ = size;
  Emit(edit, ChangeKind::kFont);
}

int MControlFont::GetFontWidth() const {
  detail::StateRead read(detail::ModelMutex());
  return font_size_;
}

void MControlFont::SetAlignment(int alignment) {
  detail::StateEdit edit;
  // Out-of-range values are pinned to the nearest end, e.g. 5 becomes 2 (right) and -1 becomes 0
  // (left).
  alignment_ = std::clamp(alignment, 0, 2);
  Emit(edit, ChangeKind::kFont);
}

int MControlFont::GetAlignment() const {
  detail::StateRead read(detail::ModelMutex());
  return alignment_;
}

void MControlFont::SetTextColor(std::uint32_t argb) {
  detail::StateEdit edit;
  text_color_ = argb;
  Emit(edit, ChangeKind::kFont);
}

std::uint32_t MControlFont::GetTextColor() const {
  detail::StateRead read(detail::ModelMutex());
  return text_color_;
}

// ---- CArea ----

void CArea::SetTransparent(int alpha, int mode, std::uint32_t colour) {
  detail::StateEdit edit;
  alpha_ = alpha;
  mode_ = mode;
  colour_ = colour;
  Emit(edit, ChangeKind::kValue);
}

std::uint32_t CArea::GetFillColor() const {
  detail::StateRead read(detail::ModelMutex());
  return colour_;
}

int CArea::GetFillAlpha() const {
  detail::StateRead read(detail::ModelMutex());
  return alpha_;
}

int CArea::GetFillMode() const {
  detail::StateRead read(detail::ModelMutex());
  return mode_;
}

// ---- buttons ----

MButton::MButton(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
                 MControl* parent)
    : MControlFont(owner, std::move(class_name), id, rect, std::move(image), parent) {
  // The class name is checked once at construction; a "MButton3" toggles its check on each click,
  // while other plain buttons leave the check alone.
  if (class_name_ == "MButton3") click_mode_ = ClickMode::kToggle;
}

// With a non-zero check on an exclusive button that has a non-empty group, every other exclusive
// button of the same group in the same dialog is unchecked first. Example: radios A and B in group
// "g" with B checked; checking A sets B to 0 (reported for B), then A to 1 (reported for A).
void MButton::SetCheckLocked(detail::StateEdit& edit, int check) {
  if (check != 0 && exclusive_ && !group_.empty() && owner_ != nullptr) {
    for (const auto& other : owner_->controls_) {
      auto* b = dynamic_cast<MButton*>(other.get());
      // Buttons that are not exclusive, belong to another group or are already unchecked are left
      // as they are and produce no report.
      if (b == nullptr || b == this || !b->exclusive_ || b->group_ != group_ || b->check_ == 0) {
        continue;
      }
      b->check_ = 0;
      b->Emit(edit, ChangeKind::kCheck);
    }
  }
  // Rechecking an already checked button still unchecks the others above, so a group always ends
  // with this button as its only checked member.
  if (check_ == check) return;
  check_ = check;
  Emit(edit, ChangeKind::kCheck);
}

void MButton::SetCheck(int check) {
  detail::StateEdit edit;
  SetCheckLocked(edit, check);
}

int MButton::GetCheck() const {
  detail::StateRead read(detail::ModelMutex());
  return check_;
}

// Changes only the grouping used by later checks; nothing is reported and current check marks stay
// as they are.
void MButton::SetGroupName(const std::string& group) {
  detail::StateEdit edit;
  group_ = group;
}

std::string MButton::GetGroupName() const {
  detail::StateRead read(detail::ModelMutex());
  return group_;
}

bool MButton::UserClick() {
  if (!Actionable()) return false;
  int check = 0;
  {
    detail::StateEdit edit;
    switch (click_mode_) {
      case ClickMode::kPlain:
        break;
      case ClickMode::kToggle:
        SetCheckLocked(edit, check_ != 0 ? 0 : 1);
        break;
      // A button in kCheckInGroup mode only ever checks itself; clicking one that is already
      // checked keeps it checked.
      case ClickMode::kCheckInGroup:
        SetCheckLocked(edit, 1);
        break;
    }
    check = check_;
  }
  // The notification carries the check after the click, 0 for a kPlain button that was never
  // checked.
  Notify(kNotifyActivate, check);
  return true;
}

void CIconButton::SetIconImage(const std::string& file, int frames) {
  detail::StateEdit edit;
  icon_ = file;
  // The frame count is at least 1; 0 or a negative count is stored as 1.
  frames_ = std::max(1, frames);
  Emit(edit, ChangeKind::kImage);
}

std::string CIconButton::GetIconImage() const {
  detail::StateRead read(detail::ModelMutex());
  return icon_;
}

int CIconButton::GetIconFrames() const {
  detail::StateRead read(detail::ModelMutex());
  return frames_;
}

CCheckButton::CCheckButton(MDialog* owner, std::string class_name, int id, Rect rect,
                           std::string image, MControl* parent)
    : MButton(owner, std::move(class_name), id, rect, std::move(image), parent) {
  // A check button flips between 0 and 1 on each click.
  click_mode_ = ClickMode::kToggle;
}

CRadioButton::CRadioButton(MDialog* owner, std::string class_name, int id, Rect rect,
                           std::string image, MControl* parent)
    : MButton(owner, std::move(class_name), id, rect, std::move(image), parent) {
  // Radio buttons only check themselves on click and, once given a group name, uncheck the rest of
  // their group.
  click_mode_ = ClickMode::kCheckInGroup;
  exclusive_ = true;
}

CColorButton::CColorButton(MDialog* owner, std::string class_name, int id, Rect rect,
                           std::string image, MControl* parent)
    : MButton(owner, std::move(class_name), id, rect, std::move(image), parent) {
  click_mode_ = ClickMode::kCheckInGroup;
  exclusive_ = true;
}

void CColorButton::SetColor(std::uint32_t colour) {
  detail::StateEdit edit;
  if (colour_ == colour) return;
  colour_ = colour;
  Emit(edit, ChangeKind::kValue);
}

std::uint32_t CColorButton::GetColor() const {
  detail::StateRead read(detail::ModelMutex());
  return colour_;
}

// Checks the swatch within its group and passes its colour, read under the same edit, as the
// notification value; a colour above 0x7FFFFFFF becomes a negative int.
bool CColorButton::UserClick() {
  if (!Actionable()) return false;
  std::uint32_t colour = 0;
  {
    detail::StateEdit edit;
    SetCheckLocked(edit, 1);
    colour = colour_;
  }
  Notify(kNotifyActivate, static_cast<int>(colour));
  return true;
}

// ---- MEdit ----

void MEdit::SetTipInfo(const std::string& text) {
  detail::StateEdit edit;
  tip_info_ = text;
  Emit(edit, ChangeKind::kTooltip);
}

std::string MEdit::GetTipInfo() const {
  detail::StateRead read(detail::ModelMutex());
  return tip_info_;
}

void MEdit::SetPrompt(const std::string& text) {
  detail::StateEdit edit;
  prompt_ = text;
  Emit(edit, ChangeKind::kText);
}

std::string MEdit::GetPrompt() const {
  detail::StateRead read(detail::ModelMutex());
  return prompt_;
}

void MEdit::SetNumberOnly(bool number_only) {
  detail::StateEdit edit;
  number_only_ = number_only;
}

bool MEdit::IsNumberOnly() const {
  detail::StateRead read(detail::ModelMutex());
  return number_only_;
}

void MEdit::SetMaxLength(int code_points) {
  detail::StateEdit edit;
  // A negative limit is stored as 0, meaning no limit; the current text is not cut here, only text
  // typed later.
  max_length_ = std::max(0, code_points);
}

// Typed text replaces the whole field, after filtering and cutting; the text-changed notification
// follows even when the resulting title is unchanged.
bool MEdit::UserType(const std::string& text) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    // The filter works on bytes, so in a number field every byte of a multi-byte character is
    // dropped as well; "a1b2" becomes "12".
    std::string typed = text;
    if (number_only_) {
      // A number field takes digits only, as its keyboard filter would.
      typed.erase(
          std::remove_if(typed.begin(), typed.end(), [](char ch) { return ch < '0' || ch > '9'; }),
          typed.end());
    }
    // Filtering happens before cutting, so the limit counts only the characters that stay.
    SetTitleLocked(edit, CutCodePoints(typed, max_length_));
  }
  Notify(kNotifyTextChanged, 0);
  return true;
}

bool MEdit::UserEndEdit() {
  return MControl::UserEndEdit();
}

NumberEdit::NumberEdit(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
                       MControl* parent)
    : MEdit(owner, std::move(class_name), id, rect, std::move(image), parent) {
  // The setting is taken under the model lock from inside the constructor.
  SetNumberOnly(true);
}

// ---- MComboBox ----

void MComboBox::SelectLocked(detail::StateEdit& edit, int index) {
  // Out-of-range indexes are ignored here, so callers that need to refuse them and report false
  // check the index themselves.
  if (index < -1 || index >= static_cast<int>(items_.size())) return;
  if (cur_ != index) {
    cur_ = index;
    Emit(edit, ChangeKind::kSelection);
  }
  // The title is set even when the selection did not move, so it always follows the selected
  // item's current text; -1 empties it.
  SetTitleLocked(edit, index >= 0 ? items_[static_cast<std::size_t>(index)].text : std::string());
}

int MComboBox::AddItem(const std::string& text, int data, const std::string& image,
                       std::uint32_t colour) {
  detail::StateEdit edit;
  // New items go at the end, and the returned index is their position; the current selection is
  // not changed.
  items_.push_back(Item{text, data, image, colour});
  Emit(edit, ChangeKind::kItems);
  return static_cast<int>(items_.size()) - 1;
}

void MComboBox::DelAllItems() {
  detail::StateEdit edit;
  items_.clear();
  Emit(edit, ChangeKind::kItems);
  // After clearing the list the selection is reset to -1, which also empties the shown title.
  SelectLocked(edit, -1);
}

bool MComboBox::DeleteItem(int index) {
  detail::StateEdit edit;
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  items_.erase(items_.begin() + index);
  Emit(edit, ChangeKind::kItems);
  // Removing the selected item clears the selection; removing one before it shifts the index down.
  // Example: with 4 items and item 2 selected, deleting item 0 leaves the same item selected at
  // index 1.
  if (cur_ == index) {
    SelectLocked(edit, -1);
  } else if (cur_ > index) {
    --cur_;  // the same item stays selected
    Emit(edit, ChangeKind::kSelection);
  }
  return true;
}

bool MComboBox::SetItemText(int index, const std::string& text) {
  detail::StateEdit edit;
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  items_[static_cast<std::size_t>(index)].text = text;
  Emit(edit, ChangeKind::kItems);
  // Renaming the selected item also updates the shown text.
  if (cur_ == index) SetTitleLocked(edit, text);
  return true;
}

int MComboBox::GetItemCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(items_.size());
}

std::string MComboBox::GetItemText(int index) const {
  detail::StateRead read(detail::ModelMutex());
  if (index < 0 || index >= static_cast<int>(items_.size())) return {};
  return items_[static_cast<std::size_t>(index)].text;
}

int MComboBox::GetItemData(int index) const {
  detail::StateRead read(detail::ModelMutex());
  if (index < 0 || index >= static_cast<int>(items_.size())) return -1;
  return items_[static_cast<std::size_t>(index)].data;
}

std::vector<MComboBox::Item> MComboBox::GetItems() const {
  detail::StateRead read(detail::ModelMutex());
  return items_;
}

bool MComboBox::SetCurSel(int index) {
  detail::StateEdit edit;
  if (index < -1 || index >= static_cast<int>(items_.size())) return false;
  SelectLocked(edit, index);
  return true;
}

int MComboBox::GetCurSel() const {
  detail::StateRead read(detail::ModelMutex());
  return cur_;
}

// Searches from the start, so with duplicate data the lowest index wins.
bool MComboBox::SelectData(int data) {
  detail::StateEdit edit;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].data == data) {
      SelectLocked(edit, static_cast<int>(i));
      return true;
    }
  }
  // No item carries the data, so any earlier selection and its title are cleared and false is
  // returned.
  SelectLocked(edit, -1);
  return false;
}

int MComboBox::GetCurData() const {
  detail::StateRead read(detail::ModelMutex());
  // Relies on cur_ always being -1 or a valid index, which every path that changes items_ or cur_
  // in this class keeps.
  return cur_ >= 0 ? items_[static_cast<std::size_t>(cur_)].data : -1;
}

void MComboBox::SetCheck(int check) {
  detail::StateEdit edit;
  if (check_ == check) return;
  check_ = check;
  Emit(edit, ChangeKind::kCheck);
}

int MComboBox::GetCheck() const {
  detail::StateRead read(detail::ModelMutex());
  return check_;
}

// Unlike SetCurSel, a user pick cannot be -1; an invalid index returns false with no notification.
bool MComboBox::UserSelect(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (index < 0 || index >= static_cast<int>(items_.size())) return false;
    SelectLocked(edit, index);
  }
  Notify(kNotifyActivate, index);
  return true;
}

// ---- MTabCtrl ----

void MTabCtrl::SelectLocked(detail::StateEdit& edit, int index) {
  // The index is not checked here; callers pass -1 or an index already checked against items_.
  if (cur_ != index) {
    cur_ = index;
    Emit(edit, ChangeKind::kSelection);
  }
  // The tab bar shows the page of the chosen item and hides the others.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Items without a page are skipped; with -1 every page is hidden.
    MControl* page = items_[i].page;
    if (page == nullptr) continue;
    const bool show = static_cast<int>(i) == index;
    if (page->visible_ != show) {
      page->visible_ = show;
      // Each page's visibility is set directly and reported for the page itself, within the same
      // edit as the tab change.
      edit.Changed(owner_, page, page->GetId(), ChangeKind::kVisible);
    }
  }
}

int MTabCtrl::AddItem(int id, const std::string& icon, const std::string& text, int width,
                      int height) {
  detail::StateEdit edit;
  // New items start visible with no page and do not change the selection.
  items_.push_back(Item{id, icon, text, width, height, true, nullptr});
  Emit(edit, ChangeKind::kItems);
  return static_cast<int>(items_.size()) - 1;
}

void MTabCtrl::SetItemPage(int index, MControl* page) {
  detail::StateEdit edit;
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  items_[static_cast<std::size_t>(index)].page = page;
  // Applies the current selection again so the page just attached is shown or hidden at once to
  // match it.
  SelectLocked(edit, cur_);
}

bool MTabCtrl::SetItemText(int index, const std::string& text) {
  detail::StateEdit edit;
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  items_[static_cast<std::size_t>(index)].text = text;
  Emit(edit, ChangeKind::kItems);
  return true;
}

bool MTabCtrl::SetItemVisible(int index, bool visible) {
  detail::StateEdit edit;
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  items_[static_cast<std::size_t>(index)].visible = visible;
  Emit(edit, ChangeKind::kItems);
  return true;
}

bool MTabCtrl::SetSelectItem(int index) {
  detail::StateEdit edit;
  // Unlike UserSelect, this setter accepts -1 and hidden items.
  if (index < -1 || index >= static_cast<int>(items_.size())) return false;
  SelectLocked(edit, index);
  return true;
}

int MTabCtrl::GetSelectItem() const {
  detail::StateRead read(detail::ModelMutex());
  return cur_;
}

int MTabCtrl::GetSelectItemId() const {
  detail::StateRead read(detail::ModelMutex());
  return cur_ >= 0 ? items_[static_cast<std::size_t>(cur_)].id : -1;
}

int MTabCtrl::GetItemCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(items_.size());
}

std::vector<MTabCtrl::Item> MTabCtrl::GetItems() const {
  detail::StateRead read(detail::ModelMutex());
  return items_;
}

bool MTabCtrl::UserSelect(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    // Hidden items and -1 are refused for the user, returning false without notification.
    if (index < 0 || index >= static_cast<int>(items_.size()) ||
        !items_[static_cast<std::size_t>(index)].visible) {
      return false;
    }
    SelectLocked(edit, index);
  }
  Notify(kNotifyActivate, index);
  return true;
}

// ---- sliders and progress ----

void SliderBase::SetRange(int min, int max) {
  detail::StateEdit edit;
  // A reversed range is swapped: SetRange(10, 0) sets min 0 and max 10, and a position of 50 is
  // then clamped to 10.
  if (max < min) std::swap(min, max);
  min_ = min;
  max_ = max;
  pos_ = std::clamp(pos_, min_, max_);
  Emit(edit, ChangeKind::kRange);
}

void SliderBase::SetMaxValue(int max) {
  detail::StateEdit edit;
  // A maximum below the minimum is raised to the minimum, so the range is never inverted; the
  // position is clamped to the new range.
  max_ = std::max(max, min_);
  pos_ = std::clamp(pos_, min_, max_);
  Emit(edit, ChangeKind::kRange);
}

int SliderBase::GetMin() const {
  detail::StateRead read(detail::ModelMutex());
  return min_;
}

int SliderBase::GetMax() const {
  detail::StateRead read(detail::ModelMutex());
  return max_;
}

void SliderBase::SetProgress(int position) {
  detail::StateEdit edit;
  // The position is clamped before the comparison, so 150 against a max of 100 stores 100, and a
  // later 120 changes nothing.
  const int pos = std::clamp(position, min_, max_);
  if (pos_ == pos) return;
  pos_ = pos;
  Emit(edit, ChangeKind::kValue);
}

int SliderBase::GetProgress() const {
  detail::StateRead read(detail::ModelMutex());
  return pos_;
}

// The position is clamped and stored under the edit; the dialog is notified after it ends, even
// when the position did not change.
bool SliderBase::UserSlide(int position, bool released) {
  if (!Actionable()) return false;
  int pos = 0;
  {
    detail::StateEdit edit;
    pos = std::clamp(position, min_, max_);
    if (pos_ != pos) {
      pos_ = pos;
      Emit(edit, ChangeKind::kValue);
    }
  }
  // While dragging the notification is the moving one, on release the activate one, each with the
  // clamped position.
  Notify(released ? kNotifyActivate : kNotifySliderMoving, pos);
  return true;
}

LightSlider::LightSlider(MDialog* owner, std::string class_name, int id, Rect rect,
                         std::string image, MControl* parent)
    : SliderBase(owner, std::move(class_name), id, rect, std::move(image), parent) {
  // Brightness and speed both run over five steps.
  max_ = 4;
}

void DPISlider::SetDPIDesc(int low, int high) {
  detail::StateEdit edit;
  desc_low_ = low;
  desc_high_ = high;
  Emit(edit, ChangeKind::kText);
}

int DPISlider::GetDescLow() const {
  detail::StateRead read(detail::ModelMutex());
  return desc_low_;
}

int DPISlider::GetDescHigh() const {
  detail::StateRead read(detail::ModelMutex());
  return desc_high_;
}

void MProgress::SetMaxValue(int max) {
  detail::StateEdit edit;
  // The maximum is at least 1, and the position is kept within [0, max].
  max_ = std::max(1, max);
  pos_ = std::clamp(pos_, 0, max_);
  Emit(edit, ChangeKind::kRange);
}

int MProgress::GetMaxValue() const {
  detail::StateRead read(detail::ModelMutex());
  return max_;
}

void MProgress::SetProgress(int position) {
  detail::StateEdit edit;
  // Positions are clamped to [0, max]; e.g. with max 100, -5 becomes 0.
  const int pos = std::clamp(position, 0, max_);
  if (pos_ == pos) return;
  pos_ = pos;
  Emit(edit, ChangeKind::kValue);
}

int MProgress::GetProgress() const {
  detail::StateRead read(detail::ModelMutex());
  return pos_;
}

void MProgress::SetRunning(bool running) {
  detail::StateEdit edit;
  if (running_ == running) return;
  running_ = running;
  Emit(edit, ChangeKind::kValue);
}

bool MProgress::IsRunning() const {
  detail::StateRead read(detail::ModelMutex());
  return running_;
}

// ---- BatteryCtrl, MPalette ----

void BatteryCtrl::SetBatteryInfo(int level, int state) {
  detail::StateEdit edit;
  // Reports only when the level or the state changed.
  if (level_ == level && state_ == state) return;
  level_ = level;
  state_ = state;
  Emit(edit, ChangeKind::kValue);
}

int BatteryCtrl::GetLevel() const {
  detail::StateRead read(detail::ModelMutex());
  return level_;
}

int BatteryCtrl::GetState() const {
  detail::StateRead read(detail::ModelMutex());
  return state_;
}

void BatteryCtrl::SetImages(const std::string& background, const std::string& charge,
                            const std::string& value) {
  detail::StateEdit edit;
  background_ = background;
  charge_ = charge;
  value_image_ = value;
  Emit(edit, ChangeKind::kImage);
}

std::string BatteryCtrl::GetBackgroundImage() const {
  detail::StateRead read(detail::ModelMutex());
  return background_;
}

std::string BatteryCtrl::GetChargeImage() const {
  detail::StateRead read(detail::ModelMutex());
  return charge_;
}

std::string BatteryCtrl::GetValueImage() const {
  detail::StateRead read(detail::ModelMutex());
  return value_image_;
}

void MPalette::SetSelectColor(std::uint32_t colour) {
  detail::StateEdit edit;
  // Only the low 24 bits are kept, so 0xFF123456 is stored as 0x123456; the comparison uses the
  // masked value.
  colour &= 0xFFFFFFu;
  if (colour_ == colour) return;
  colour_ = colour;
  Emit(edit, ChangeKind::kValue);
}

std::uint32_t MPalette::GetSelectColor() const {
  detail::StateRead read(detail::ModelMutex());
  return colour_;
}

bool MPalette::UserPickColor(std::uint32_t colour, bool released) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    // The same 24-bit mask as SetSelectColor is applied before storing and before notifying.
    colour &= 0xFFFFFFu;
    if (colour_ != colour) {
      colour_ = colour;
      Emit(edit, ChangeKind::kValue);
    }
  }
  // The notification carries the masked colour even when it equals the stored one.
  Notify(released ? kNotifyActivate : kNotifyPalette, static_cast<int>(colour));
  return true;
}

}  // namespace DUI
