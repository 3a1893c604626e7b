// A demo window in the main window's shape that holds every control kind, one page per tab.
// The gallery executable shows it for screenshots; tests drive it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ui/dui.h"

namespace qv::gui {

class GalleryDialog : public DUI::MDialog {
 public:
  enum Id : int {
    kLogo = 10,
    kTitle = 11,
    kSettingsButton = 12,
    kMinButton = 13,
    kCloseButton = 14,
    kBattery = 15,
    kStateText = 16,
    kProfileButton = 17,
    kVersionText = 18,
    kFooterText = 19,
    kTabs = 20,
    kPageTitle = 21,
    // home
    kHomePage = 30,
    kDeviceList = 31,
    kPrevButton = 32,
    kNextButton = 33,
    // keys
    kKeysPage = 40,
    kKeyList = 41,
    kMousePicture = 42,
    kResetKey = 43,
    kKeyFunction = 44,
    kKeyCombo = 45,
    kResetAllKeys = 46,
    kModCtrl = 47,
    kModAlt = 48,
    kModShift = 49,
    // performance
    kDpiPage = 60,
    kDpiStages = 61,
    kDpiSlider = 62,
    kStageCount = 63,
    kRates = 64,
    kLod1 = 65,
    kLod2 = 66,
    kWake = 67,
    kSleepEdit = 68,
    kDpiReset = 69,
    kApply = 70,
    kDpiCaption = 71,
    kRateCaption = 72,
    kLodCaption = 73,
    // macros
    kMacroPage = 80,
    kMacroList = 81,
    kRecordList = 82,
    kRecordButton = 83,
    kMacroName = 84,
    kMoveUp = 85,
    kMoveDown = 86,
    kAddMacro = 87,
    kDeleteMacro = 88,
    kImportMacro = 89,
    kExportMacro = 90,
    // lighting
    kLightPage = 100,
    kLightMode = 101,
    kBrightness = 102,
    kSpeed = 103,
    kPalette = 104,
    kPreview = 105,
    kLightReset = 106,
    kPresetFirst = 110,  // 8 preset colours
    kSlotFirst = 120,    // 7 colour slots
    // settings
    kSettingsPage = 140,
    kAutorun = 141,
    kMinimize = 142,
    kLanguage = 143,
    kProfiles = 144,
    kUpgradeProgress = 145,
    kUpgradeButton = 146,
    kFactoryReset = 147,
    kVersionArea = 148,
    kMouseVersion = 149,
    kSaving = 150,
  };

  struct Message {
    int id = 0;
    int code = 0;
    int value = 0;
  };

  std::string GetWindowClassName() const override { return "GalleryDialog"; }
  void InitUI() override;
  int OnMessage(int id, int code, int value) override;

  // Selects a tab by index, as a click on it would.
  void ShowPage(int index);
  // Every notification received, in order (any thread may read).
  std::vector<Message> Messages() const;

 private:
  DUI::CArea* Page(int id);
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
};

// Creates the gallery (1300 x 788, centred, visible). The caller owns it.
GalleryDialog* CreateGallery();

}  // namespace qv::gui
