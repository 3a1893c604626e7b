// List-like controls of the pages: device list, button lists, macro and event lists, profile
// list, report-rate list and the DPI stage list. Included by controls.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace DUI {

// Home page list of models with their connection, version and battery.
class CDeviceList : public MControlFont {
 public:
  struct Device {
    std::string name;
    int device_type = 0;
    std::string image;
    int mode = 0;    // 0 wired, 1 wireless
    int online = 0;  // above 0: online
    int version = 0;
    int battery_state = 0;
    int battery_level = 0;
  };
  using MControlFont::MControlFont;
  void ClearList();
  int AddDevice(const std::string& name, int device_type, const std::string& image);
  // Sets the online state of every entry.
  void SetAllDeviceState(int online);
  bool SetDeviceState(int device_type, int mode, int online);
  bool SetDeviceVersion(int device_type, int version);
  bool SetDeviceBattery(int device_type, int battery_state, int battery_level);
  // Selects the entry of the type when it is online; otherwise the first online entry; with
  // none online the entry of the type itself. Returns whether anything is selected.
  bool SetSelectDevice(int device_type);
  int GetSelectDevice() const;  // device type of the selected entry, 0 when none
  // -1 clears the selection.
  bool SetSelectIndex(int index);
  int GetSelectIndex() const;
  int GetOnlineDevCount() const;
  int GetCount() const;
  std::vector<Device> GetDevices() const;
  std::optional<Device> FindDevice(int device_type) const;
  void SetVersionDesc(const std::string& label);
  std::string GetVersionDesc() const;
  void SetBatteryBkg(const std::string& image);
  void SetBatteryIcon(const std::string& value_image, const std::string& charge_image);
  void SetDevModeImage(const std::string& image);
  std::string GetBatteryBkg() const;
  std::string GetBatteryValueIcon() const;
  std::string GetBatteryChargeIcon() const;
  std::string GetDevModeImage() const;

  bool UserSelect(int index) override;

 private:
  Device* FindLocked(int device_type);
  std::vector<Device> devices_;
  int cur_ = -1;
  std::string version_desc_;
  std::string battery_bkg_;
  std::string battery_value_;
  std::string battery_charge_;
  std::string mode_image_;
};

// The mouse picture with a label per button.
class MouseCtrl : public MControlFont {
 public:
  struct Item {
    std::string name;
    int key_code = 0;
    int direction = 0;
    Point point1;
    Point point2;
    bool dashed = false;
  };
  using MControlFont::MControlFont;
  void DeleteAllItems();
  int AddItem(const std::string& name, int key_code, int direction, Point point1, Point point2,
              bool dashed);
  bool SetSelectItem(int index);
  int GetSelectItem() const;
  int GetItemCount() const;
  int GetItemKeyValue(int index) const;  // -1 when out of range
  std::vector<Item> GetItems() const;

  bool UserSelect(int index) override;

 private:
  std::vector<Item> items_;
  int cur_ = -1;
};

// The list of buttons with their current function descriptions.
class MouseKeyCtrl : public MControlFont {
 public:
  struct Item {
    std::string name;
    std::string desc;
    int key_code = 0;
  };
  using MControlFont::MControlFont;
  void DeleteAllItems();
  int AddItem(const std::string& name, const std::string& desc, int key_code);
  bool SetSelectItem(int index);
  int GetSelectItem() const;
  int GetItemCount() const;
  int GetItemKeyValue(int index) const;  // -1 when out of range
  std::string GetItemKeyName(int index) const;
  std::string GetItemKeyDesc(int index) const;
  // Sets the description of every item with that key code; returns how many.
  int SetItemKeyDesc(int key_code, const std::string& text);
  std::vector<Item> GetItems() const;

  bool UserSelect(int index) override;

 private:
  std::vector<Item> items_;
  int cur_ = -1;
};

// A list of named entries with data; shared shape of MacroList and DListBox.
class TextList : public MControlFont {
 public:
  struct Item {
    std::string text;
    int data = 0;
    int image = -1;
  };
  using MControlFont::MControlFont;
  int AddString(const std::string& text, int data, int image = -1);
  bool SetCurSel(int index);  // -1 clears
  int GetCurSel() const;
  int GetItemData(int index) const;  // -1 when out of range
  std::string GetItemText(int index) const;
  bool ModifyItemString(int index, const std::string& text);
  bool DeleteItem(int index);
  void DeleteAllItems();
  int GetItemCount() const;
  std::vector<Item> GetItems() const;
  // Index of the item last edited in place, -1 before any.
  int GetEditItem() const;

  bool UserSelect(int index) override;
  // In-place rename: sets the text, notifies 29 with the index. Empty text is passed on too;
  // the page decides.
  bool UserEditItem(int index, const std::string& text) override;

 protected:
  std::vector<Item> items_;
  int cur_ = -1;
  int edit_item_ = -1;
};

class MacroList : public TextList {
 public:
  using TextList::TextList;
  // The item's "more" button: selects nothing, notifies 5 with the index.
  bool UserMore(int index) override;
};

class DListBox : public TextList {
 public:
  using TextList::TextList;
  bool SetCurData(int data);  // selects the first item with the data; none: no selection
  int GetCurData() const;     // -1 when nothing is selected
};

// Macro events.
class CRecordList : public MControlFont {
 public:
  struct Record {
    std::string text;
    int type = 0;  // 1 delay, 2/3 key down/up, 4/5 mouse down/up
    int value = 0;
    std::uint32_t timestamp = 0;
    friend bool operator==(const Record&, const Record&) = default;
  };
  using MControlFont::MControlFont;
  int AddString(const std::string& text, int type, int value, std::uint32_t timestamp);
  // Position -1 or past the end appends. Returns the index of the new row.
  int InsertString(int position, const std::string& text, int type, int value,
                   std::uint32_t timestamp);
  std::vector<Record> GetRecordItems() const;
  bool GetRecordInfo(int index, std::string& text, int& type, int& value,
                     std::uint32_t& timestamp) const;
  bool SetRecordInfo(int index, const std::string& text, int type, int value,
                     std::uint32_t timestamp);
  // Changes text and value of every row with this timestamp and type; returns how many.
  int SetRecordInfo(std::uint32_t timestamp, int type, const std::string& text, int value);
  std::uint32_t GetRecrodTimeStamp(int index) const;  // 0 when out of range
  std::optional<Record> GetSelectEvent() const;
  bool SetCurSel(int index);  // -1 clears
  int GetCurSel() const;
  bool SwapItem(int a, int b);
  bool MoveTop(int index);
  bool MoveBottom(int index);
  bool DeleteItem(int index);
  void DeleteAllItems();
  int GetItemCount() const;
  // Rows that are events, not delays.
  int GetEventCount() const;

  bool UserSelect(int index) override;
  // Right click on a row selects it and notifies 9 (index -1: below the rows).
  bool UserRightClickRow(int index);

 private:
  std::vector<Record> rows_;
  int cur_ = -1;
};

// Report rates with their codes and colours.
class ReporteCtrl : public MControlFont {
 public:
  struct Item {
    std::string text;
    int code = 0;
    std::uint32_t colour = 0;
  };
  using MControlFont::MControlFont;
  void DeleteAllItems();
  int AddItem(const std::string& text, int code, std::uint32_t colour);
  // Selects the item with that code; none matching leaves nothing selected.
  bool SetSelectItemValue(int code);
  bool SetSelectItem(int index);  // -1 clears
  int GetSelectItem() const;
  int GetItemKeyValue(int index) const;  // -1 when out of range
  int GetItemCount() const;
  std::vector<Item> GetItems() const;

  bool UserSelect(int index) override;

 private:
  std::vector<Item> items_;
  int cur_ = -1;
};

// DPI stages: value and colour per stage, the selected stage, in-place editing of a value and
// the stage whose colour was clicked.
class DPIControl : public MControlFont {
 public:
  struct Stage {
    int value = 0;
    std::uint32_t colour = 0;
  };
  using MControlFont::MControlFont;
  void ClearList();
  int AddItem(int value, std::uint32_t colour);
  // Index outside the shown stages is refused.
  bool SetDPIValue(int index, int value);
  bool SetDPIColorValue(int index, std::uint32_t colour);
  int GetDPIValue(int index) const;  // 0 when out of range
  std::uint32_t GetDPIColorValue(int index) const;
  bool SetSelectItem(int index);  // -1 clears
  int GetSelectItem() const;
  int GetItemCount() const;
  std::vector<Stage> GetStages() const;
  // Text typed into the selected stage by the last edit.
  std::string GetEditText() const;
  int GetColorIndex() const;  // -1 before any colour click

  // Selecting a stage notifies 2 with the index.
  bool UserSelect(int index) override;
  // Typing into a stage: selects it and starts the edit (30); UserEndEdit ends it (29).
  bool UserEditStage(int index, const std::string& text);
  bool UserEndEdit() override;
  // A click on a stage's colour notifies 9 with the index.
  bool UserClickColor(int index);
  bool IsEditing() const;

 protected:
  bool OnFocusChangedLocked(detail::StateEdit& edit, bool focus) override;

 private:
  std::vector<Stage> stages_;
  int cur_ = -1;
  int color_index_ = -1;
  bool editing_ = false;
  std::string edit_text_;
};

}  // namespace DUI
