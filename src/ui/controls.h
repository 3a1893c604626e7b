// Controls of the toolkit model. A control is state found by id in its dialog; every operation
// takes the model lock, so the device worker and the UI thread may both call them. Setters tell
// the renderer what changed through the ordered queue; the User* operations are the renderer's
// (or a test's) way of acting as the user and notify the owning dialog afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/manager.h"
#include "ui/ui_types.h"

namespace DUI {

class MDialog;
namespace detail {
class StateEdit;
}

class MControl {
 public:
  MControl(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
           MControl* parent);
  virtual ~MControl();
  MControl(const MControl&) = delete;
  MControl& operator=(const MControl&) = delete;

  MDialog* GetOwner() const { return owner_; }
  const std::string& GetClassName() const { return class_name_; }
  int GetId() const { return id_; }
  MControl* GetParent() const { return parent_; }

  void SetVisible(bool visible);
  bool IsVisible() const;
  // Visible, and every enclosing area too.
  bool IsShown() const;
  void SetEnabled(bool enabled);
  bool IsEnabled() const;
  void SetRect(Rect rect);
  Rect GetRect() const;
  void SetTooltip(const std::string& text);
  std::string GetTooltip() const;
  void SetImage(const std::string& image);
  std::string GetImage() const;
  void UpdateControl();
  // Gives (true) or takes (false) the focus, notifying 30 or 29 as the user's focus change would.
  void OnFocus(bool focus);
  bool HasFocus() const;

  // User actions; false when the action does not apply to this class. The dialog's helpers
  // check enabled and shown first.
  virtual bool UserClick();
  virtual bool UserRightClick();
  virtual bool UserSelect(int index);
  virtual bool UserType(const std::string& text);
  virtual bool UserEndEdit();
  virtual bool UserSlide(int position, bool released);
  virtual bool UserPickColor(std::uint32_t colour, bool released);
  virtual bool UserMore(int index);
  virtual bool UserEditItem(int index, const std::string& text);

 protected:
  void Emit(detail::StateEdit& edit, ChangeKind kind);
  int Notify(int code, int value);
  bool IsShownLocked() const;
  // Called under the lock when the focus arrives or leaves; returns whether the dialog is
  // notified (30 or 29). Classes that edit in place end the edit here.
  virtual bool OnFocusChangedLocked(detail::StateEdit& /*edit*/, bool /*focus*/) { return true; }
  // Enabled and shown: a user can act on it.
  bool Actionable() const;

  MDialog* const owner_;
  const std::string class_name_;
  const int id_;
  MControl* const parent_;
  Rect rect_;
  std::string image_;
  std::string tooltip_;
  bool visible_ = true;
  bool enabled_ = true;

 private:
  friend class MDialog;
  friend class MTabCtrl;  // shows and hides the pages of its items
};

// A control that shows text.
class MControlFont : public MControl {
 public:
  MControlFont(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
               MControl* parent);
  void SetTitle(const std::string& title);
  std::string GetTitle() const;
  void SetFontName(const std::string& name);
  std::string GetFontName() const;
  void SetFont(const std::string& name, int size);
  void SetFontWidth(int size);  // the font's pixel size
  int GetFontWidth() const;
  // 0 left, 1 centre, 2 right.
  void SetAlignment(int alignment);
  int GetAlignment() const;
  void SetTextColor(std::uint32_t argb);  // 0: the theme's text colour
  std::uint32_t GetTextColor() const;

 protected:
  // Changes the title under an edit already held.
  void SetTitleLocked(detail::StateEdit& edit, const std::string& title);
  std::string title_;
  std::string font_name_;
  int font_size_ = 14;
  int alignment_ = 0;
  std::uint32_t text_color_ = 0;
};

class MText : public MControlFont {
 public:
  using MControlFont::MControlFont;
};

class MPicture : public MControl {
 public:
  using MControl::MControl;
};

// A container: controls created inside it are hidden with it.
class CArea : public MControl {
 public:
  using MControl::MControl;
  // Fills the area with a colour (the preview swatches).
  void SetTransparent(int alpha, int mode, std::uint32_t colour);
  std::uint32_t GetFillColor() const;
  int GetFillAlpha() const;
  int GetFillMode() const;

 private:
  int alpha_ = 255;
  int mode_ = 0;
  std::uint32_t colour_ = 0;
};

class CRoundArea : public CArea {
 public:
  using CArea::CArea;
};

// Buttons. Classes "MButton2" and "MButton3" are MButtons with a check mark; "MButton3"
// toggles its check on every click.
class MButton : public MControlFont {
 public:
  MButton(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
          MControl* parent);
  void SetCheck(int check);
  int GetCheck() const;
  // Buttons of one group in one dialog are checked one at a time (radio and colour buttons).
  void SetGroupName(const std::string& group);
  std::string GetGroupName() const;
  bool UserClick() override;

 protected:
  enum class ClickMode { kPlain, kToggle, kCheckInGroup };
  void SetCheckLocked(detail::StateEdit& edit, int check);
  ClickMode click_mode_ = ClickMode::kPlain;
  bool exclusive_ = false;
  int check_ = 0;
  std::string group_;
};

class CImageButton : public MButton {
 public:
  using MButton::MButton;
};

class CIconButton : public MButton {
 public:
  using MButton::MButton;
  void SetIconImage(const std::string& file, int frames);
  std::string GetIconImage() const;
  int GetIconFrames() const;

 private:
  std::string icon_;
  int frames_ = 1;
};

class CCheckButton : public MButton {
 public:
  CCheckButton(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
               MControl* parent);
};

class CRadioButton : public MButton {
 public:
  CRadioButton(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
               MControl* parent);
};

// Colour swatch. A click checks it within its group and notifies 2 with the colour.
class CColorButton : public MButton {
 public:
  CColorButton(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
               MControl* parent);
  void SetColor(std::uint32_t colour);
  std::uint32_t GetColor() const;
  bool UserClick() override;

 private:
  std::uint32_t colour_ = 0;
};

// Single-line edit; its text is the title.
class MEdit : public MControlFont {
 public:
  using MControlFont::MControlFont;
  std::string GetEditText() const { return GetTitle(); }
  void SetEditText(const std::string& text) { SetTitle(text); }
  // Help shown with the field (tooltip-like).
  void SetTipInfo(const std::string& text);
  std::string GetTipInfo() const;
  // Placeholder drawn while the field is empty.
  void SetPrompt(const std::string& text);
  std::string GetPrompt() const;
  void SetNumberOnly(bool number_only);
  bool IsNumberOnly() const;
  // Maximum length in code points; 0 for no limit. Longer typed text is cut.
  void SetMaxLength(int code_points);

  bool UserType(const std::string& text) override;
  bool UserEndEdit() override;

 private:
  std::string tip_info_;
  std::string prompt_;
  bool number_only_ = false;
  int max_length_ = 0;
};

class NumberEdit : public MEdit {
 public:
  NumberEdit(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
             MControl* parent);
};

// Drop-down list. "MComboBox2" is the same with a check mark. The shown text (GetTitle) is the
// selected item's text.
class MComboBox : public MControlFont {
 public:
  struct Item {
    std::string text;
    int data = 0;
    std::string image;
    std::uint32_t colour = 0;
  };
  using MControlFont::MControlFont;
  int AddItem(const std::string& text, int data, const std::string& image = {},
              std::uint32_t colour = 0);
  void DelAllItems();
  bool DeleteItem(int index);
  bool SetItemText(int index, const std::string& text);
  int GetItemCount() const;
  std::string GetItemText(int index) const;
  int GetItemData(int index) const;  // -1 when out of range
  std::vector<Item> GetItems() const;
  // -1 clears the selection; an index out of range is refused.
  bool SetCurSel(int index);
  int GetCurSel() const;
  // Selects the first item carrying `data`; without one, nothing is selected.
  bool SelectData(int data);
  int GetCurData() const;  // -1 when nothing is selected
  void SetCheck(int check);
  int GetCheck() const;

  bool UserSelect(int index) override;

 private:
  void SelectLocked(detail::StateEdit& edit, int index);
  std::vector<Item> items_;
  int cur_ = -1;
  int check_ = 0;
};

// Tab bar; each item may own a page (an area) that is shown while the item is selected.
class MTabCtrl : public MControlFont {
 public:
  struct Item {
    int id = 0;
    std::string icon;
    std::string text;
    int width = 0;
    int height = 0;
    bool visible = true;
    MControl* page = nullptr;
  };
  using MControlFont::MControlFont;
  int AddItem(int id, const std::string& icon, const std::string& text, int width, int height);
  void SetItemPage(int index, MControl* page);
  bool SetItemText(int index, const std::string& text);
  bool SetItemVisible(int index, bool visible);
  bool SetSelectItem(int index);
  int GetSelectItem() const;
  int GetSelectItemId() const;  // -1 when nothing is selected
  int GetItemCount() const;
  std::vector<Item> GetItems() const;

  // Notifies 2 with the index; hidden items cannot be chosen.
  bool UserSelect(int index) override;

 private:
  void SelectLocked(detail::StateEdit& edit, int index);
  std::vector<Item> items_;
  int cur_ = -1;
};

// Slider with a position inside [min, max]; positions outside are clamped.
class SliderBase : public MControl {
 public:
  using MControl::MControl;
  void SetRange(int min, int max);
  void SetMaxValue(int max);
  int GetMin() const;
  int GetMax() const;
  void SetProgress(int position);
  int GetProgress() const;
  // Notifies 8 while moving and 2 on release, with the clamped position.
  bool UserSlide(int position, bool released) override;

 protected:
  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
};

class LightSlider : public SliderBase {
 public:
  LightSlider(MDialog* owner, std::string class_name, int id, Rect rect, std::string image,
              MControl* parent);
};

class DPISlider : public SliderBase {
 public:
  using SliderBase::SliderBase;
  // DPI labels at the two ends.
  void SetDPIDesc(int low, int high);
  int GetDescLow() const;
  int GetDescHigh() const;

 private:
  int desc_low_ = 0;
  int desc_high_ = 0;
};

// Progress bar; in running mode it animates regardless of the position.
class MProgress : public MControl {
 public:
  using MControl::MControl;
  void SetMaxValue(int max);
  int GetMaxValue() const;
  void SetProgress(int position);
  int GetProgress() const;
  void SetRunning(bool running);
  bool IsRunning() const;

 private:
  int max_ = 100;
  int pos_ = 0;
  bool running_ = false;
};

class BatteryCtrl : public MControl {
 public:
  using MControl::MControl;
  void SetBatteryInfo(int level, int state);
  int GetLevel() const;
  int GetState() const;
  void SetImages(const std::string& background, const std::string& charge,
                 const std::string& value);
  std::string GetBackgroundImage() const;
  std::string GetChargeImage() const;
  std::string GetValueImage() const;

 private:
  int level_ = 0;
  int state_ = 0;
  std::string background_;
  std::string charge_;
  std::string value_image_;
};

// Colour picker field with a selected colour.
class MPalette : public MControl {
 public:
  using MControl::MControl;
  void SetSelectColor(std::uint32_t colour);
  std::uint32_t GetSelectColor() const;
  // Notifies 27 while the pick moves and 2 when released.
  bool UserPickColor(std::uint32_t colour, bool released) override;

 private:
  std::uint32_t colour_ = 0x0000FF;
};

}  // namespace DUI

#include "ui/list_controls.h"
