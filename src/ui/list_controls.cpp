/*
 * Implements the model side of the toolkit's list-like controls, each holding a vector of rows
 * plus a selection index cur_ where -1 means none. Setters open a detail::StateEdit scope, change
 * state, and report what changed by passing that scope to Emit with a ChangeKind (items,
 * selection, text or image). Getters hold a StateRead on the shared ModelMutex() and return values
 * or whole vectors by value, so callers get copies rather than references into the model. The
 * User* methods stand for user input: they return false unless Actionable(), change state inside
 * an inner edit scope, and call Notify only after that scope has closed. DPIControl also keeps an
 * inline edit whose end is tied to focus changes.
 */
#include "ui/list_controls.h"

#include <algorithm>
#include <utility>

#include "ui/model_lock.h"
#include "ui/window.h"

namespace DUI {
namespace {

// Bounds check used before every indexed access; a negative index fails here rather than wrapping
// when it is later cast to size_t.
template <class V>
bool InRange(const V& v, int index) {
  return index >= 0 && index < static_cast<int>(v.size());
}

// Unchecked element access that only hides the signed-to-size_t cast; callers must pass InRange
// first.
template <class V>
auto& At(V& v, int index) {
  return v[static_cast<std::size_t>(index)];
}

}  // namespace

// ---- CDeviceList ----

CDeviceList::Device* CDeviceList::FindLocked(int device_type) {
  // Linear scan returning the first device with this type, or nullptr. The pointer points into
  // devices_ and is only used while the caller's StateEdit is open, before anything can add to or
  // clear the vector.
  for (Device& d : devices_) {
    if (d.device_type == device_type) return &d;
  }
  return nullptr;
}

void CDeviceList::ClearList() {
  // The selection is reset along with the rows, so two changes are emitted: one for the items and
  // one for the selection.
  detail::StateEdit edit;
  devices_.clear();
  cur_ = -1;
  Emit(edit, ChangeKind::kItems);
  Emit(edit, ChangeKind::kSelection);
}

// Fields other than name, type and image keep Device's defaults. The returned value is the new
// device's index, which equals the old size.
int CDeviceList::AddDevice(const std::string& name, int device_type, const std::string& image) {
  detail::StateEdit edit;
  Device d;
  d.name = name;
  d.device_type = device_type;
  d.image = image;
  devices_.push_back(std::move(d));
  Emit(edit, ChangeKind::kItems);
  return static_cast<int>(devices_.size()) - 1;
}

// The new value is written to every device and one items change is emitted, even when the list is
// empty.
void CDeviceList::SetAllDeviceState(int online) {
  detail::StateEdit edit;
  for (Device& d : devices_) d.online = online;
  Emit(edit, ChangeKind::kItems);
}

bool CDeviceList::SetDeviceState(int device_type, int mode, int online) {
  detail::StateEdit edit;
  // Only the first device with a matching type is updated; false means no device has that type and
  // nothing is emitted.
  Device* d = FindLocked(device_type);
  if (d == nullptr) return false;
  d->mode = mode;
  d->online = online;
  Emit(edit, ChangeKind::kItems);
  return true;
}

bool CDeviceList::SetDeviceVersion(int device_type, int version) {
  detail::StateEdit edit;
  Device* d = FindLocked(device_type);
  if (d == nullptr) return false;
  d->version = version;
  Emit(edit, ChangeKind::kItems);
  return true;
}

bool CDeviceList::SetDeviceBattery(int device_type, int battery_state, int battery_level) {
  detail::StateEdit edit;
  Device* d = FindLocked(device_type);
  if (d == nullptr) return false;
  d->battery_state = battery_state;
  d->battery_level = battery_level;
  Emit(edit, ChangeKind::kItems);
  return true;
}

// Picks a device in three passes, where each pass runs only if the earlier ones found nothing:
// first the requested type while online (online > 0), then any online device, then the requested
// type even if offline. Example: with [type 5 offline, type 7 online], asking for 5 selects index
// 1 (type 7). The call returns false only when the list is empty or nothing matched.
bool CDeviceList::SetSelectDevice(int device_type) {
  detail::StateEdit edit;
  int pick = -1;
  for (std::size_t i = 0; i < devices_.size() && pick < 0; ++i) {
    if (devices_[i].device_type == device_type && devices_[i].online > 0) {
      pick = static_cast<int>(i);
    }
  }
  for (std::size_t i = 0; i < devices_.size() && pick < 0; ++i) {
    if (devices_[i].online > 0) pick = static_cast<int>(i);
  }
  for (std::size_t i = 0; i < devices_.size() && pick < 0; ++i) {
    if (devices_[i].device_type == device_type) pick = static_cast<int>(i);
  }
  if (pick < 0) return false;
  // A selection change is emitted only when the index actually moves.
  if (cur_ != pick) {
    cur_ = pick;
    Emit(edit, ChangeKind::kSelection);
  }
  return true;
}

// Returns 0 instead of a type when nothing is selected or cur_ is out of range.
int CDeviceList::GetSelectDevice() const {
  detail::StateRead read(detail::ModelMutex());
  return InRange(devices_, cur_) ? devices_[static_cast<std::size_t>(cur_)].device_type : 0;
}

bool CDeviceList::SetSelectIndex(int index) {
  detail::StateEdit edit;
  // -1 is accepted and clears the selection; any other value outside [0, size) is rejected without
  // changing anything.
  if (index < -1 || index >= static_cast<int>(devices_.size())) return false;
  if (cur_ != index) {
    cur_ = index;
    Emit(edit, ChangeKind::kSelection);
  }
  return true;
}

int CDeviceList::GetSelectIndex() const {
  detail::StateRead read(detail::ModelMutex());
  return cur_;
}

// Counts devices whose online value is positive; zero or negative values both count as offline.
int CDeviceList::GetOnlineDevCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(std::count_if(devices_.begin(), devices_.end(),
                                        [](const Device& d) { return d.online > 0; }));
}

int CDeviceList::GetCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(devices_.size());
}

std::vector<CDeviceList::Device> CDeviceList::GetDevices() const {
  detail::StateRead read(detail::ModelMutex());
  return devices_;
}

// Returns a copy of the first device with a matching type, or nullopt when there is none.
std::optional<CDeviceList::Device> CDeviceList::FindDevice(int device_type) const {
  detail::StateRead read(detail::ModelMutex());
  for (const Device& d : devices_) {
    if (d.device_type == device_type) return d;
  }
  return std::nullopt;
}

void CDeviceList::SetVersionDesc(const std::string& label) {
  detail::StateEdit edit;
  version_desc_ = label;
  Emit(edit, ChangeKind::kText);
}

std::string CDeviceList::GetVersionDesc() const {
  detail::StateRead read(detail::ModelMutex());
  return version_desc_;
}

// The battery and mode images are shared by all rows, so changing them emits kImage rather than
// kItems.
void CDeviceList::SetBatteryBkg(const std::string& image) {
  detail::StateEdit edit;
  battery_bkg_ = image;
  Emit(edit, ChangeKind::kImage);
}

void CDeviceList::SetBatteryIcon(const std::string& value_image, const std::string& charge_image) {
  detail::StateEdit edit;
  battery_value_ = value_image;
  battery_charge_ = charge_image;
  Emit(edit, ChangeKind::kImage);
}

void CDeviceList::SetDevModeImage(const std::string& image) {
  detail::StateEdit edit;
  mode_image_ = image;
  Emit(edit, ChangeKind::kImage);
}

std::string CDeviceList::GetBatteryBkg() const {
  detail::StateRead read(detail::ModelMutex());
  return battery_bkg_;
}

std::string CDeviceList::GetBatteryValueIcon() const {
  detail::StateRead read(detail::ModelMutex());
  return battery_value_;
}

std::string CDeviceList::GetBatteryChargeIcon() const {
  detail::StateRead read(detail::ModelMutex());
  return battery_charge_;
}

std::string CDeviceList::GetDevModeImage() const {
  detail::StateRead read(detail::ModelMutex());
  return mode_image_;
}

// Unlike SetSelectIndex, a user click cannot select -1. The activate notification is sent even
// when the clicked row was already selected.
bool CDeviceList::UserSelect(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (!InRange(devices_, index)) return false;
    if (cur_ != index) {
      cur_ = index;
      Emit(edit, ChangeKind::kSelection);
    }
  }
  // Notify is called after the edit scope above has ended, so its handler runs with no edit open.
  Notify(kNotifyActivate, index);
  return true;
}

// ---- MouseCtrl ----

void MouseCtrl::DeleteAllItems() {
  // Only an items change is emitted here even though cur_ is reset; the selection change is not
  // reported separately.
  detail::StateEdit edit;
  items_.clear();
  cur_ = -1;
  Emit(edit, ChangeKind::kItems);
}

int MouseCtrl::AddItem(const std::string& name, int key_code, int direction, Point point1,
                       Point point2, bool dashed) {
  detail::StateEdit edit;
  items_.push_back(Item{name, key_code, direction, point1, point2, dashed});
  Emit(edit, ChangeKind::kItems);
  return static_cast<int>(items_.size()) - 1;
}

// Unlike most SetSelect methods in this file, this one emits a selection change every time, even
// when the index has not changed.
bool MouseCtrl::SetSelectItem(int index) {
  detail::StateEdit edit;
  if (index != -1 && !InRange(items_, index)) return false;
  cur_ = index;
  Emit(edit, ChangeKind::kSelection);
  return true;
}

int MouseCtrl::GetSelectItem() const {
  detail::StateRead read(detail::ModelMutex());
  return cur_;
}

int MouseCtrl::GetItemCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(items_.size());
}

// -1 stands for an out-of-range index.
int MouseCtrl::GetItemKeyValue(int index) const {
  detail::StateRead read(detail::ModelMutex());
  return InRange(items_, index) ? At(items_, index).key_code : -1;
}

std::vector<MouseCtrl::Item> MouseCtrl::GetItems() const {
  detail::StateRead read(detail::ModelMutex());
  return items_;
}

// Always emits a selection change and then notifies activate, whether or not the selection moved.
bool MouseCtrl::UserSelect(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (!InRange(items_, index)) return false;
    cur_ = index;
    Emit(edit, ChangeKind::kSelection);
  }
  Notify(kNotifyActivate, index);
  return true;
}

// ---- MouseKeyCtrl ----

void MouseKeyCtrl::DeleteAllItems() {
  detail::StateEdit edit;
  items_.clear();
  cur_ = -1;
  Emit(edit, ChangeKind::kItems);
}

int MouseKeyCtrl::AddItem(const std::string& name, const std::string& desc, int key_code) {
  detail::StateEdit edit;
  items_.push_back(Item{name, desc, key_code});
  Emit(edit, ChangeKind::kItems);
  return static_cast<int>(items_.size()) - 1;
}

// -1 clears the selection. A selection change is emitted on every successful call, the same as in
// MouseCtrl.
bool MouseKeyCtrl::SetSelectItem(int index) {
  detail::StateEdit edit;
  if (index != -1 && !InRange(items_, index)) return false;
  cur_ = index;
  Emit(edit, ChangeKind::kSelection);
  return true;
}

int MouseKeyCtrl::GetSelectItem() const {
  detail::StateRead read(detail::ModelMutex());
  return cur_;
}

int MouseKeyCtrl::GetItemCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(items_.size());
}

int MouseKeyCtrl::GetItemKeyValue(int index) const {
  detail::StateRead read(detail::ModelMutex());
  return InRange(items_, index) ? At(items_, index).key_code : -1;
}

// An out-of-range index gives an empty string for both the name and the description.
std::string MouseKeyCtrl::GetItemKeyName(int index) const {
  detail::StateRead read(detail::ModelMutex());
  return InRange(items_, index) ? At(items_, index).name : std::string();
}

std::string MouseKeyCtrl::GetItemKeyDesc(int index) const {
  detail::StateRead read(detail::ModelMutex());
  return InRange(items_, index) ? At(items_, index).desc : std::string();
}

// Writes the description to every item with this key code, not just the first, and returns how
// many were changed. When the count is 0 nothing is emitted.
int MouseKeyCtrl::SetItemKeyDesc(int key_code, const std::string& text) {
  detail::StateEdit edit;
  int changed = 0;
  for (Item& item : items_) {
    if (item.key_code != key_code) continue;
    item.desc = text;
    ++changed;
  }
  if (changed > 0) Emit(edit, ChangeKind::kItems);
  return changed;
}

std::vector<MouseKeyCtrl::Item> MouseKeyCtrl::GetItems() const {
  detail::StateRead read(detail::ModelMutex());
  return items_;
}

// Same flow as MouseCtrl::UserSelect: the range is checked under the edit, the selection change is
// always emitted, and activate is notified afterwards.
bool MouseKeyCtrl::UserSelect(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (!InRange(items_, index)) return false;
    cur_ = index;
    Emit(edit, ChangeKind::kSelection);
  }
  Notify(kNotifyActivate, index);
  return true;
}

// ---- TextList, MacroList, DListBox ----

int TextList::AddString(const std::string& text, int data, int image) {
  detail::StateEdit edit;
  items_.push_back(Item{text, data, image});
  Emit(edit, ChangeKind::kItems);
  return static_cast<int>(items_.size()) - 1;
}

// -1 clears the selection; a change is emitted only when the value actually differs.
bool TextList::SetCurSel(int index) {
  detail::StateEdit edit;
  if (index != -1 && !InRange(items_, index)) return false;
  if (cur_ != index) {
    cur_ = index;
    Emit(edit, ChangeKind::kSelection);
  }
  return true;
}

int TextList::GetCurSel() const {
  detail::StateRead read(detail::ModelMutex());
  return cur_;
}

// -1 is returned for an out-of-range index, so it cannot be told apart from an item whose data is
// -1.
int TextList::GetItemData(int index) const {
  detail::StateRead read(detail::ModelMutex());
  return InRange(items_, index) ? At(items_, index).data : -1;
}

std::string TextList::GetItemText(int index) const {
  detail::StateRead read(detail::ModelMutex());
  return InRange(items_, index) ? At(items_, index).text : std::string();
}

bool TextList::ModifyItemString(int index, const std::string& text) {
  detail::StateEdit edit;
  if (!InRange(items_, index)) return false;
  At(items_, index).text = text;
  Emit(edit, ChangeKind::kItems);
  return true;
}

// Keeps cur_ pointing at the same row: removing the selected row clears the selection, and
// removing a row above it shifts it down by one. Example: cur_ 3, delete 1 → cur_ 2. Removing a
// row below the selection leaves it alone and emits no selection change.
bool TextList::DeleteItem(int index) {
  detail::StateEdit edit;
  if (!InRange(items_, index)) return false;
  items_.erase(items_.begin() + index);
  Emit(edit, ChangeKind::kItems);
  if (cur_ == index) {
    cur_ = -1;
    Emit(edit, ChangeKind::kSelection);
  } else if (cur_ > index) {
    --cur_;
    Emit(edit, ChangeKind::kSelection);
  }
  return true;
}

// edit_item_ is reset together with the rows and the selection.
void TextList::DeleteAllItems() {
  detail::StateEdit edit;
  items_.clear();
  cur_ = -1;
  edit_item_ = -1;
  Emit(edit, ChangeKind::kItems);
  Emit(edit, ChangeKind::kSelection);
}

int TextList::GetItemCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(items_.size());
}

std::vector<TextList::Item> TextList::GetItems() const {
  detail::StateRead read(detail::ModelMutex());
  return items_;
}

int TextList::GetEditItem() const {
  detail::StateRead read(detail::ModelMutex());
  return edit_item_;
}

bool TextList::UserSelect(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (!InRange(items_, index)) return false;
    if (cur_ != index) {
      cur_ = index;
      Emit(edit, ChangeKind::kSelection);
    }
  }
  Notify(kNotifyActivate, index);
  return true;
}

// Replaces the row text as a user edit, records which row was edited for GetEditItem, and then
// sends the edit-ended notification. The selection is not changed.
bool TextList::UserEditItem(int index, const std::string& text) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (!InRange(items_, index)) return false;
    At(items_, index).text = text;
    edit_item_ = index;
    Emit(edit, ChangeKind::kItems);
  }
  Notify(kNotifyEditEnded, index);
  return true;
}

// Only checks that the index is valid, under a read scope; no state changes before the
// notification is sent.
bool MacroList::UserMore(int index) {
  if (!Actionable()) return false;
  {
    detail::StateRead read(detail::ModelMutex());
    if (!InRange(items_, index)) return false;
  }
  Notify(kNotifyMore, index);
  return true;
}

// Selects the first row whose data equals the value. When none matches, the selection is cleared
// to -1 and false is returned.
bool DListBox::SetCurData(int data) {
  detail::StateEdit edit;
  int pick = -1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].data == data) {
      pick = static_cast<int>(i);
      break;
    }
  }
  if (cur_ != pick) {
    cur_ = pick;
    Emit(edit, ChangeKind::kSelection);
  }
  return pick >= 0;
}

int DListBox::GetCurData() const {
  detail::StateRead read(detail::ModelMutex());
  // Data of the selected row, or -1 when nothing is selected.
  return InRange(items_, cur_) ? At(items_, cur_).data : -1;
}

// ---- CRecordList ----

int CRecordList::AddString(const std::string& text, int type, int value, std::uint32_t timestamp) {
  // -1 is outside the valid range, so InsertString appends the record at the end.
  return InsertString(-1, text, type, value, timestamp);
}

int CRecordList::InsertString(int position, const std::string& text, int type, int value,
                              std::uint32_t timestamp) {
  detail::StateEdit edit;
  const int size = static_cast<int>(rows_.size());
  // Any negative position, or one past the end, appends. Example: with size 3, both -1 and 7 give
  // at = 3.
  const int at = (position < 0 || position > size) ? size : position;
  rows_.insert(rows_.begin() + at, Record{text, type, value, timestamp});
  // The selection stays on the same row.
  if (cur_ >= at) {
    ++cur_;
    Emit(edit, ChangeKind::kSelection);
  }
  Emit(edit, ChangeKind::kItems);
  return at;
}

std::vector<CRecordList::Record> CRecordList::GetRecordItems() const {
  detail::StateRead read(detail::ModelMutex());
  return rows_;
}

// The out-parameters are left untouched when the index is invalid and false is returned.
bool CRecordList::GetRecordInfo(int index, std::string& text, int& type, int& value,
                                std::uint32_t& timestamp) const {
  detail::StateRead read(detail::ModelMutex());
  if (!InRange(rows_, index)) return false;
  const Record& r = At(rows_, index);
  text = r.text;
  type = r.type;
  value = r.value;
  timestamp = r.timestamp;
  return true;
}

bool CRecordList::SetRecordInfo(int index, const std::string& text, int type, int value,
                                std::uint32_t timestamp) {
  detail::StateEdit edit;
  if (!InRange(rows_, index)) return false;
  // Replaces the whole record at the index, including its timestamp.
  At(rows_, index) = Record{text, type, value, timestamp};
  Emit(edit, ChangeKind::kItems);
  return true;
}

// Looks rows up by timestamp and type together instead of by index, updates the text and value of
// every match, and returns how many rows matched.
int CRecordList::SetRecordInfo(std::uint32_t timestamp, int type, const std::string& text,
                               int value) {
  detail::StateEdit edit;
  int changed = 0;
  for (Record& r : rows_) {
    if (r.timestamp != timestamp || r.type != type) continue;
    r.text = text;
    r.value = value;
    ++changed;
  }
  if (changed > 0) Emit(edit, ChangeKind::kItems);
  return changed;
}

std::uint32_t CRecordList::GetRecrodTimeStamp(int index) const {
  detail::StateRead read(detail::ModelMutex());
  // 0 is returned for an invalid index.
  return InRange(rows_, index) ? At(rows_, index).timestamp : 0;
}

// Returns a copy of the selected record, or nullopt when there is no valid selection.
std::optional<CRecordList::Record> CRecordList::GetSelectEvent() const {
  detail::StateRead read(detail::ModelMutex());
  if (!InRange(rows_, cur_)) return std::nullopt;
  return At(rows_, cur_);
}

bool CRecordList::SetCurSel(int index) {
  detail::StateEdit edit;
  if (index != -1 && !InRange(rows_, index)) return false;
  if (cur_ != index) {
    cur_ = index;
    Emit(edit, ChangeKind::kSelection);
  }
  return true;
}

int CRecordList::GetCurSel() const {
  detail::StateRead read(detail::ModelMutex());
  return cur_;
}

// Swapping a row with itself returns true without emitting anything.
bool CRecordList::SwapItem(int a, int b) {
  detail::StateEdit edit;
  if (!InRange(rows_, a) || !InRange(rows_, b)) return false;
  if (a == b) return true;
  std::swap(At(rows_, a), At(rows_, b));
  // The selection follows the row it was on.
  if (cur_ == a) {
    cur_ = b;
  } else if (cur_ == b) {
    cur_ = a;
  }
  Emit(edit, ChangeKind::kItems);
  // The selection change is emitted even when cur_ was on neither of the swapped rows.
  Emit(edit, ChangeKind::kSelection);
  return true;
}

bool CRecordList::MoveTop(int index) {
  detail::StateEdit edit;
  if (!InRange(rows_, index)) return false;
  // Moves the row to the front and shifts the rows above it down by one. Example: [A,B,C,D] with
  // index 2 becomes [C,A,B,D]; cur_ 2 becomes 0, cur_ 0 or 1 goes up by one, and cur_ 3 stays.
  std::rotate(rows_.begin(), rows_.begin() + index, rows_.begin() + index + 1);
  if (cur_ == index) {
    cur_ = 0;
  } else if (cur_ >= 0 && cur_ < index) {
    ++cur_;
  }
  Emit(edit, ChangeKind::kItems);
  Emit(edit, ChangeKind::kSelection);
  return true;
}

bool CRecordList::MoveBottom(int index) {
  detail::StateEdit edit;
  if (!InRange(rows_, index)) return false;
  // Moves the row to the end. Example: [A,B,C,D] with index 1 becomes [A,C,D,B]; cur_ 1 becomes 3,
  // cur_ 2 and 3 go down by one, and cur_ 0 stays.
  std::rotate(rows_.begin() + index, rows_.begin() + index + 1, rows_.end());
  const int last = static_cast<int>(rows_.size()) - 1;
  if (cur_ == index) {
    cur_ = last;
  } else if (cur_ > index) {
    --cur_;
  }
  Emit(edit, ChangeKind::kItems);
  Emit(edit, ChangeKind::kSelection);
  return true;
}

// Adjusts the selection the same way as TextList::DeleteItem, but always emits both changes.
bool CRecordList::DeleteItem(int index) {
  detail::StateEdit edit;
  if (!InRange(rows_, index)) return false;
  rows_.erase(rows_.begin() + index);
  if (cur_ == index) {
    cur_ = -1;
  } else if (cur_ > index) {
    --cur_;
  }
  Emit(edit, ChangeKind::kItems);
  Emit(edit, ChangeKind::kSelection);
  return true;
}

void CRecordList::DeleteAllItems() {
  detail::StateEdit edit;
  rows_.clear();
  cur_ = -1;
  Emit(edit, ChangeKind::kItems);
  Emit(edit, ChangeKind::kSelection);
}

int CRecordList::GetItemCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(rows_.size());
}

// Counts rows whose type is not 1.
int CRecordList::GetEventCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [](const Record& r) { return r.type != 1; }));
}

bool CRecordList::UserSelect(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (!InRange(rows_, index)) return false;
    if (cur_ != index) {
      cur_ = index;
      Emit(edit, ChangeKind::kSelection);
    }
  }
  Notify(kNotifyActivate, index);
  return true;
}

// -1 is allowed and leaves the selection as it is. A valid row is selected first. The right-click
// notification carries the index either way, including -1.
bool CRecordList::UserRightClickRow(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (index != -1 && !InRange(rows_, index)) return false;
    if (index >= 0 && cur_ != index) {
      cur_ = index;
      Emit(edit, ChangeKind::kSelection);
    }
  }
  Notify(kNotifyRightClick, index);
  return true;
}

// ---- ReporteCtrl ----

void ReporteCtrl::DeleteAllItems() {
  detail::StateEdit edit;
  items_.clear();
  cur_ = -1;
  Emit(edit, ChangeKind::kItems);
  Emit(edit, ChangeKind::kSelection);
}

int ReporteCtrl::AddItem(const std::string& text, int code, std::uint32_t colour) {
  detail::StateEdit edit;
  items_.push_back(Item{text, code, colour});
  Emit(edit, ChangeKind::kItems);
  return static_cast<int>(items_.size()) - 1;
}

// Selects the first item with this code. When none matches, the selection is cleared and false is
// returned, as in DListBox::SetCurData.
bool ReporteCtrl::SetSelectItemValue(int code) {
  detail::StateEdit edit;
  int pick = -1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].code == code) {
      pick = static_cast<int>(i);
      break;
    }
  }
  if (cur_ != pick) {
    cur_ = pick;
    Emit(edit, ChangeKind::kSelection);
  }
  return pick >= 0;
}

bool ReporteCtrl::SetSelectItem(int index) {
  detail::StateEdit edit;
  if (index != -1 && !InRange(items_, index)) return false;
  if (cur_ != index) {
    cur_ = index;
    Emit(edit, ChangeKind::kSelection);
  }
  return true;
}

int ReporteCtrl::GetSelectItem() const {
  detail::StateRead read(detail::ModelMutex());
  return cur_;
}

// -1 is returned for an invalid index.
int ReporteCtrl::GetItemKeyValue(int index) const {
  detail::StateRead read(detail::ModelMutex());
  return InRange(items_, index) ? At(items_, index).code : -1;
}

int ReporteCtrl::GetItemCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(items_.size());
}

std::vector<ReporteCtrl::Item> ReporteCtrl::GetItems() const {
  detail::StateRead read(detail::ModelMutex());
  return items_;
}

bool ReporteCtrl::UserSelect(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (!InRange(items_, index)) return false;
    if (cur_ != index) {
      cur_ = index;
      Emit(edit, ChangeKind::kSelection);
    }
  }
  Notify(kNotifyActivate, index);
  return true;
}

// ---- DPIControl ----

void DPIControl::ClearList() {
  // Resets the selection, the colour index and the editing flag, but edit_text_ keeps its last
  // value.
  detail::StateEdit edit;
  stages_.clear();
  cur_ = -1;
  color_index_ = -1;
  editing_ = false;
  Emit(edit, ChangeKind::kItems);
  Emit(edit, ChangeKind::kSelection);
}

// A stage is a value and colour pair; the returned value is its index.
int DPIControl::AddItem(int value, std::uint32_t colour) {
  detail::StateEdit edit;
  stages_.push_back(Stage{value, colour});
  Emit(edit, ChangeKind::kItems);
  return static_cast<int>(stages_.size()) - 1;
}

bool DPIControl::SetDPIValue(int index, int value) {
  detail::StateEdit edit;
  if (!InRange(stages_, index)) return false;
  At(stages_, index).value = value;
  Emit(edit, ChangeKind::kItems);
  return true;
}

bool DPIControl::SetDPIColorValue(int index, std::uint32_t colour) {
  detail::StateEdit edit;
  if (!InRange(stages_, index)) return false;
  At(stages_, index).colour = colour;
  Emit(edit, ChangeKind::kItems);
  return true;
}

// Both stage getters return 0 for an invalid index.
int DPIControl::GetDPIValue(int index) const {
  detail::StateRead read(detail::ModelMutex());
  return InRange(stages_, index) ? At(stages_, index).value : 0;
}

std::uint32_t DPIControl::GetDPIColorValue(int index) const {
  detail::StateRead read(detail::ModelMutex());
  return InRange(stages_, index) ? At(stages_, index).colour : 0;
}

bool DPIControl::SetSelectItem(int index) {
  detail::StateEdit edit;
  if (index != -1 && !InRange(stages_, index)) return false;
  if (cur_ != index) {
    cur_ = index;
    Emit(edit, ChangeKind::kSelection);
  }
  return true;
}

int DPIControl::GetSelectItem() const {
  detail::StateRead read(detail::ModelMutex());
  return cur_;
}

int DPIControl::GetItemCount() const {
  detail::StateRead read(detail::ModelMutex());
  return static_cast<int>(stages_.size());
}

std::vector<DPIControl::Stage> DPIControl::GetStages() const {
  detail::StateRead read(detail::ModelMutex());
  return stages_;
}

std::string DPIControl::GetEditText() const {
  detail::StateRead read(detail::ModelMutex());
  return edit_text_;
}

int DPIControl::GetColorIndex() const {
  detail::StateRead read(detail::ModelMutex());
  return color_index_;
}

bool DPIControl::IsEditing() const {
  detail::StateRead read(detail::ModelMutex());
  return editing_;
}

bool DPIControl::UserSelect(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (!InRange(stages_, index)) return false;
    if (cur_ != index) {
      cur_ = index;
      Emit(edit, ChangeKind::kSelection);
    }
  }
  Notify(kNotifyActivate, index);
  return true;
}

// An edit on another stage selects that stage first. started is true only when no edit was already
// open, so a repeated call only replaces edit_text_ and emits kText.
bool DPIControl::UserEditStage(int index, const std::string& text) {
  if (!Actionable()) return false;
  bool started = false;
  {
    detail::StateEdit edit;
    if (!InRange(stages_, index)) return false;
    if (cur_ != index) {
      cur_ = index;
      Emit(edit, ChangeKind::kSelection);
    }
    started = !editing_;
    editing_ = true;
    edit_text_ = text;
    Emit(edit, ChangeKind::kText);
  }
  // Starting an edit focuses the control (30); the dialog hears 29 when it ends.
  if (started && !HasFocus()) {
    OnFocus(true);
  }
  return true;
}

bool DPIControl::UserEndEdit() {
  // Returns false when the control is not actionable or no edit is open.
  if (!Actionable() || !IsEditing()) return false;
  // With focus, the edit is ended by giving the focus up. Without focus there is no focus change
  // to end it, so the flag is cleared here and the notification is sent directly with the current
  // selection.
  if (HasFocus()) {
    OnFocus(false);
  } else {
    {
      detail::StateEdit edit;
      editing_ = false;
    }
    Notify(kNotifyEditEnded, GetSelectItem());
  }
  return true;
}

// Gaining focus changes nothing and returns true. Losing focus closes any open edit and returns
// whether one was open.
bool DPIControl::OnFocusChangedLocked(detail::StateEdit& edit, bool focus) {
  if (focus) return true;
  // Losing the focus ends an edit; without one there is nothing for the page to take.
  const bool was_editing = editing_;
  editing_ = false;
  if (was_editing) Emit(edit, ChangeKind::kText);
  return was_editing;
}

// Records which stage's colour was clicked, then sends a right-click notification. No change is
// emitted, so readers only see it through GetColorIndex.
bool DPIControl::UserClickColor(int index) {
  if (!Actionable()) return false;
  {
    detail::StateEdit edit;
    if (!InRange(stages_, index)) return false;
    color_index_ = index;
  }
  Notify(kNotifyRightClick, index);
  return true;
}

}  // namespace DUI
