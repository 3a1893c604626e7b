#pragma once
// The settings page (shown by the title bar's settings button): interface language, start with
// the desktop session and start minimised, what closing the window does, the maker's links,
// the program's version with the update check, and the factory reset. The link buttons are the
// frame's (it opens only web addresses). The factory reset also
// answers the reset button of tab 7 and control 46; the About window opens from here too.
//
// A language change re-applies every text of the window at once: the page asks the window for
// its language pass, which reaches every page, the tray menu and the open dialogs.

#include <cstdint>
#include <functional>
#include <string>

#include "pages/page.h"
#include "platform/folders.h"

namespace qv {

namespace options_ctl {
inline constexpr int kFactoryResetShortcut = 46;
inline constexpr int kTab7FactoryReset = 250;
inline constexpr int kReturn = 273;
inline constexpr int kVersion = 274;
inline constexpr int kUpdateStatus = 275;
inline constexpr int kCheckUpdate = 276;
inline constexpr int kFactoryReset = 277;
inline constexpr int kLanguageLabel = 278;
inline constexpr int kLanguage = 279;
inline constexpr int kStartupLabel = 280;
inline constexpr int kAutostart = 281;
inline constexpr int kStartMinimized = 282;
inline constexpr int kCloseLabel = 285;
inline constexpr int kCloseToTray = 286;
inline constexpr int kCloseExits = 287;
inline constexpr int kLinksLabel = 288;
inline constexpr int kWebsite = 289;
inline constexpr int kFeedback = 290;
inline constexpr int kQa = 291;
// The page's own parts.
inline constexpr int kPanel = 5101;
inline constexpr int kNoTrayNote = 5102;     // why closing exits although hiding was chosen
inline constexpr int kAutostartNote = 5103;  // why the autostart entry could not be changed
inline constexpr int kTitle = 5104;
// The frame's area that holds the page, and its settings button.
inline constexpr int kSettingsArea = 1013;
inline constexpr int kSettingsButton = 40;
}  // namespace options_ctl

// Language texts the page adds to the shipped ones.
namespace options_text {
inline constexpr int kNoTray = 620;           // closing exits: the desktop shows no tray
inline constexpr int kAbout = 621;            // the tray menu's About command
inline constexpr int kAutostartFailed = 622;  // the autostart entry could not be changed
}  // namespace options_text

struct OptionsPageOptions {
  // Whether the desktop shows tray icons; null: it does.
  std::function<bool()> tray_available;
  // The program path the autostart entry starts; empty: the running executable.
  std::string executable;
  // Where the autostart entry goes ($XDG_CONFIG_HOME).
  Environment environment = Environment::FromProcess();
};

// "%s: v%s.%s" of the About window: the mouse's version in lower-case hexadecimal, its first
// digit and its last two, read as three digits at least (7 is "0.07", never "7.7").
std::string AboutVersionLine(std::string_view label, std::uint32_t version);

class OptionsPage final : public Page {
 public:
  explicit OptionsPage(OptionsPageOptions options = {});

  PageId Id() const override { return PageId::kSettings; }
  void Build(PageHost& host) override;
  void Layout(const DUI::Rect& area) override;
  void Close() override;
  int OnControl(int id, int code, int value) override;
  std::int64_t OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t lparam) override;
  void ApplyTexts() override;

  // Reads the stored options and the autostart entry into the controls (when the page opens).
  void Refresh();
  // The restore of factory settings: refused without a mouse, asked, then queued.
  void FactoryReset();
  // Opens the About window, modal.
  void ShowAbout();

 private:
  void FillLanguages();
  void OnLanguage();
  void OnAutostart();
  void OnStartMinimized();
  void OnCloseMode();
  bool TrayAvailable() const;
  void ShowAutostartProblem(const std::string& problem);
  std::string AutostartPath() const;
  DUI::MDialog* Window() const;

  OptionsPageOptions options_;
  PageHost* host_ = nullptr;
  bool autostart_problem_ = false;
};

}  // namespace qv
