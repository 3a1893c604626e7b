/*
 * Builds and runs the Options page inside the settings area of the host window: language,
 * autostart with start-minimized, close-to-tray or exit, link buttons, update check, factory reset
 * and the About window. Build creates every control with an empty rect. Layout then places them
 * relative to the given area, and ApplyTexts and Refresh fill in titles and states. Window() is
 * null once Close drops the host, and each handler then returns early. Setting handlers write
 * through the options module and call Refresh, so the controls show the stored or on-disk state.
 * Update check, factory reset and the mouse version in About go through the host's session.
 */
#include "pages/options/options_page.h"

#include <cstdio>

#include "i18n/composite_text.h"
#include "i18n/language_text.h"
#include "options/app_options.h"
#include "platform/app_context.h"
#include "ui/dui.h"

namespace qv {
namespace {

namespace c = options_ctl;

// Label text of each control that shows a language text.
struct TextBinding {
  int control;
  int text;
};
// ApplyTexts walks this table. A control that is missing or is not a font control is skipped, so a
// listed id that was never created is harmless.
constexpr TextBinding kTexts[] = {
    {c::kTitle, 76},
    {c::kLanguageLabel, 600},
    {c::kStartupLabel, 603},
    {c::kAutostart, 604},
    {c::kStartMinimized, 605},
    {c::kCloseLabel, 607},
    {c::kCloseToTray, 608},
    {c::kCloseExits, 609},
    {c::kLinksLabel, 2},
    {c::kWebsite, 3},
    {c::kFeedback, 615},
    {c::kQa, 616},
    {c::kCheckUpdate, 612},
    {c::kFactoryReset, 611},
    {c::kUpdateStatus, 580},
    {c::kNoTrayNote, options_text::kNoTray},
    {c::kAutostartNote, options_text::kAutostartFailed},
};

// The About window: logo, the program's and the mouse's version, the product line.
class AboutDlg final : public DUI::MDialog {
 public:
  // Used for Create at 0,0 before the window is centred on its owner.
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 300;
  enum : int { kClose = 30, kLogo = 32, kMouseLine = 33, kVersionLine = 34, kProductLine = 35 };

  // The mouse line is empty when no matching device record exists, and its line is then created
  // with empty text.
  AboutDlg(std::string version_line, std::string mouse_line)
      : version_line_(std::move(version_line)), mouse_line_(std::move(mouse_line)) {}

  void InitUI() override {
    const int w = GetClientRect().Width();
    const int h = GetClientRect().Height();
    LoadBKImage("bk_prompt.png");
    if (auto* close = CreateControlAs<DUI::MButton>("CImageButton", kClose,
                                                    {w - 40, 15, w - 21, 34}, "sysbtn_close.png"))
      close->SetTooltip(LookupText(5));
    CreateControl("MPicture", kLogo, {(w - 260) / 2, 80, (w + 260) / 2, 120}, "logo.png");
    // Both version lines are 400 wide and centred: for w = 500 they span 50 to 450, stacked at 150
    // and 185.
    Line(kVersionLine, {(w - 200) / 2 - 100, 150, (w + 200) / 2 + 100, 185}, version_line_);
    Line(kMouseLine, {(w - 200) / 2 - 100, 185, (w + 200) / 2 + 100, 220}, mouse_line_);
    Line(kProductLine, {10, h - 40, w - 10, h - 5}, LookupText(2));
  }

  int OnMessage(int id, int code, int) override {
    // Only an activation of the close button ends the modal loop, with the cancel result. Every
    // message is reported handled.
    if (id == kClose && code == DUI::kNotifyActivate) EndModal(DUI::kIdCancel);
    return 1;
  }

 private:
  void Line(int id, DUI::Rect rect, const std::string& text) {
    if (auto* line = CreateControlAs<DUI::MText>("MText", id, rect)) {
      line->SetAlignment(1);
      line->SetTextColor(0xFF969696u);
      line->SetTitle(text);
    }
  }

  std::string version_line_;
  std::string mouse_line_;
};

}  // namespace

std::string AboutVersionLine(std::string_view label, std::uint32_t version) {
  char hex[16];
  // At least three lowercase hex digits, zero padded: 0x105 gives "105" and 0x7 gives "007".
  std::snprintf(hex, sizeof hex, "%03x", version);
  const std::string digits = hex;
  // The first digit and the last two are passed separately: "105" gives "1" and "05".
  return BuildAboutVersionLine(label, digits.substr(0, 1), digits.substr(digits.size() - 2));
}

OptionsPage::OptionsPage(OptionsPageOptions options) : options_(std::move(options)) {}

DUI::MDialog* OptionsPage::Window() const {
  // Null before Build and after Close, and every handler checks it before touching controls.
  return host_ != nullptr ? &host_->Window() : nullptr;
}

void OptionsPage::Build(PageHost& host) {
  host_ = &host;
  DUI::MDialog& w = host.Window();
  // Every control is parented to the settings area and starts with an empty rect until Layout
  // places it.
  DUI::CArea* area = w.GetControlAs<DUI::CArea>(c::kSettingsArea);
  const DUI::Rect none{};
  w.CreateControl("CRoundArea", c::kPanel, none, {}, area);
  w.CreateControl("CImageButton", c::kReturn, none, "img_return.png", area);
  if (auto* title = w.CreateControlAs<DUI::MText>("MText", c::kTitle, none, {}, area))
    title->SetFontWidth(20);
  for (int id : {c::kLanguageLabel, c::kStartupLabel, c::kCloseLabel, c::kLinksLabel})
    w.CreateControl("MText", id, none, {}, area);
  w.CreateControl("MComboBox", c::kLanguage, none, "img_combobox.png", area);
  w.CreateControl("CCheckButton", c::kAutostart, none, {}, area);
  w.CreateControl("CCheckButton", c::kStartMinimized, none, {}, area);
  for (int id : {c::kCloseToTray, c::kCloseExits})
    if (auto* radio = w.CreateControlAs<DUI::MButton>("CRadioButton", id, none, {}, area))
      radio->SetGroupName("IDC_SET_STC_EXITMODE");
  for (int id : {c::kNoTrayNote, c::kAutostartNote})
    if (auto* note = w.CreateControlAs<DUI::MText>("MText", id, none, {}, area)) {
      // Notes start hidden. Refresh shows them when there is no tray or when the last autostart
      // change failed.
      note->SetTextColor(0xFFE0A040u);
      note->SetVisible(false);
    }
  for (int id : {c::kWebsite, c::kFeedback, c::kQa, c::kCheckUpdate, c::kFactoryReset})
    w.CreateControl("MButton", id, none, "img_button.png", area);
  w.CreateControl("MText", c::kVersion, none, {}, area);
  w.CreateControl("MText", c::kUpdateStatus, none, {}, area);
  // Fills the box first, because ApplyTexts and Refresh select the current language in it.
  FillLanguages();
  ApplyTexts();
  Refresh();
}

void OptionsPage::Layout(const DUI::Rect& r) {
  DUI::MDialog* w = Window();
  if (w == nullptr) return;
  auto place = [w](int id, DUI::Rect rect) {
    if (DUI::MControl* control = w->GetControl(id)) control->SetRect(rect);
  };
  // Two columns from the area's left edge: with r.left = 0, labels span 40 to 280 and fields start
  // at 300.
  const int left = r.left + 40;
  const int label_right = left + 240;
  const int field = label_right + 20;
  const int top = r.top;
  place(c::kReturn, {r.left + 20, top + 8, r.left + 52, top + 40});
  place(c::kTitle, {r.left + 64, top + 8, r.left + 500, top + 40});
  place(c::kPanel, {r.left + 20, top + 56, r.right - 20, r.bottom - 16});
  place(c::kLanguageLabel, {left, top + 84, label_right, top + 116});
  place(c::kLanguage, {field, top + 82, field + 260, top + 118});
  place(c::kStartupLabel, {left, top + 146, label_right, top + 174});
  place(c::kAutostart, {field, top + 146, r.right - 60, top + 174});
  // Indented 28 under autostart, and Refresh disables it whenever autostart is off.
  place(c::kStartMinimized, {field + 28, top + 180, r.right - 60, top + 208});
  place(c::kAutostartNote, {field + 28, top + 210, r.right - 60, top + 232});
  place(c::kCloseLabel, {left, top + 250, label_right, top + 278});
  place(c::kCloseToTray, {field, top + 250, r.right - 60, top + 278});
  place(c::kCloseExits, {field, top + 284, r.right - 60, top + 312});
  place(c::kNoTrayNote, {field, top + 316, r.right - 60, top + 340});
  place(c::kLinksLabel, {left, top + 362, label_right, top + 394});
  place(c::kWebsite, {field, top + 360, field + 170, top + 396});
  place(c::kFeedback, {field + 185, top + 360, field + 355, top + 396});
  place(c::kQa, {field + 370, top + 360, field + 540, top + 396});
  place(c::kVersion, {left, top + 440, label_right + 200, top + 470});
  place(c::kUpdateStatus, {left, top + 474, label_right + 200, top + 504});
  place(c::kCheckUpdate, {field + 200, top + 452, field + 480, top + 490});
  place(c::kFactoryReset, {field + 200, top + 520, field + 480, top + 558});
}

void OptionsPage::Close() {
  host_ = nullptr;
}

void OptionsPage::FillLanguages() {
  auto* box = Window() ? Window()->GetControlAs<DUI::MComboBox>(c::kLanguage) : nullptr;
  if (box == nullptr) return;
  // Cleared first so a repeated fill does not duplicate items. Each item's data is the language id
  // that OnLanguage reads back.
  box->DelAllItems();
  for (const options::LanguageChoice& l :
       options::OfferedLanguages(AppContext::Get().supported_languages()))
    box->AddItem(l.name, l.id);
  box->SelectData(AppContext::Get().current_language());
}

void OptionsPage::ApplyTexts() {
  DUI::MDialog* w = Window();
  if (w == nullptr) return;
  for (const TextBinding& b : kTexts)
    if (auto* control = w->GetControlAs<DUI::MControlFont>(b.control))
      control->SetTitle(LookupText(b.text));
  if (auto* back = w->GetControl(c::kReturn)) back->SetTooltip(LookupText(11));
  if (auto* version = w->GetControlAs<DUI::MControlFont>(c::kVersion))
    version->SetTitle(SoftwareVersionLine(host_->Session().GetCatalogue().software.version));
  // The names stay in their own languages; only the selection follows.
  if (auto* box = w->GetControlAs<DUI::MComboBox>(c::kLanguage))
    box->SelectData(AppContext::Get().current_language());
}

bool OptionsPage::TrayAvailable() const {
  // With no callback a tray is assumed. Otherwise the callback decides each time.
  return !options_.tray_available || options_.tray_available();
}

std::string OptionsPage::AutostartPath() const {
  return options::AutostartPath(options_.environment, AppContext::Get().application_name());
}

void OptionsPage::Refresh() {
  DUI::MDialog* w = Window();
  if (w == nullptr) return;
  const AppContext& context = AppContext::Get();
  auto* autostart = w->GetControlAs<DUI::MButton>(c::kAutostart);
  auto* minimized = w->GetControlAs<DUI::MButton>(c::kStartMinimized);
  // Any state other than off counts as enabled.
  const bool on = options::InspectAutostart(AutostartPath()) != options::AutostartState::kOff;
  if (autostart) autostart->SetCheck(on ? 1 : 0);
  if (minimized) {
    minimized->SetEnabled(on);
    // Checked only when autostart is on and the stored flag is set, so with autostart off it shows
    // unchecked whatever is stored.
    minimized->SetCheck(on && options::StoredStartMinimized(context) ? 1 : 0);
  }
  // Hiding to the tray needs a tray: without one the page shows what closing really does.
  const bool tray = TrayAvailable();
  const options::CloseMode mode =
      options::EffectiveCloseMode(options::StoredCloseMode(context), tray);
  if (auto* hide = w->GetControlAs<DUI::MButton>(c::kCloseToTray)) {
    hide->SetEnabled(tray);
    hide->SetCheck(mode == options::CloseMode::kHideToTray ? 1 : 0);
  }
  if (auto* exits = w->GetControlAs<DUI::MButton>(c::kCloseExits))
    exits->SetCheck(mode == options::CloseMode::kExit ? 1 : 0);
  if (auto* note = w->GetControl(c::kNoTrayNote)) note->SetVisible(!tray);
  if (auto* note = w->GetControl(c::kAutostartNote)) note->SetVisible(autostart_problem_);
  // Kept enabled whatever the last check said, so a failed check can be tried again.
  if (auto* update = w->GetControl(c::kCheckUpdate)) update->SetEnabled(true);
  if (auto* box = w->GetControlAs<DUI::MComboBox>(c::kLanguage))
    box->SelectData(context.current_language());
}

int OptionsPage::OnControl(int id, int code, int) {
  // Any notification other than an activation is acknowledged with 1 and ignored.
  if (code != DUI::kNotifyActivate) return 1;
  switch (id) {
    case c::kSettingsButton:  // the page opens
      // Opening the page drops an old autostart failure note before refreshing.
      autostart_problem_ = false;
      Refresh();
      break;
    case c::kReturn:
      // Sent to the window as an activation of the settings button, the same id handled above.
      if (DUI::MDialog* w = Window()) w->OnMessage(c::kSettingsButton, DUI::kNotifyActivate, 0);
      break;
    case c::kLanguage:
      OnLanguage();
      break;
    case c::kAutostart:
      OnAutostart();
      break;
    case c::kStartMinimized:
      OnStartMinimized();
      break;
    case c::kCloseToTray:
    case c::kCloseExits:
      OnCloseMode();
      break;
    case c::kCheckUpdate:
      if (host_) host_->Session().QueueTask(task::kSoftwareCheck);
      break;
    case c::kFactoryReset:
    case c::kTab7FactoryReset:
    // Three controls lead to the same confirmation and reset.
    case c::kFactoryResetShortcut:
      FactoryReset();
      break;
    default:
      break;
  }
  return 1;
}

std::int64_t OptionsPage::OnWindowMessage(unsigned msg, std::int64_t wparam, std::int64_t) {
  // The command id is in the low 16 bits of wparam.
  if (msg == DUI::kWmCommand && (wparam & 0xFFFF) == kCmdAbout) {
    ShowAbout();
    return 1;
  }
  return 0;
}

void OptionsPage::OnLanguage() {
  DUI::MDialog* w = Window();
  auto* box = w ? w->GetControlAs<DUI::MComboBox>(c::kLanguage) : nullptr;
  if (box == nullptr) return;
  const int id = box->GetCurData();
  // A box with no selection (id 0 or less), or the language already in use, changes nothing. A
  // failed SelectLanguage also stops before the font reset and the window message.
  if (id <= 0 || id == AppContext::Get().current_language()) return;
  if (!options::SelectLanguage(AppContext::Get(), id)) return;
  DUI::Manager::SetFontName(DUI::Manager::kDefaultFont);
  // The whole window, at once: every page, the tray menu and the open dialogs.
  w->SendMessage(kMsgLanguageChanged);
}

void OptionsPage::ShowAutostartProblem(const std::string& problem) {
  autostart_problem_ = true;
  // Only stderr gets the problem text. The page shows the fixed note bound in kTexts.
  std::fprintf(stderr, "quorvex: %s\n", problem.c_str());
}

void OptionsPage::OnAutostart() {
  DUI::MDialog* w = Window();
  auto* box = w ? w->GetControlAs<DUI::MButton>(c::kAutostart) : nullptr;
  if (box == nullptr) return;
  std::string problem;
  // Cleared before each attempt so the note reflects this attempt alone.
  autostart_problem_ = false;
  if (box->GetCheck() != 0) {
    // The configured executable wins. ExecutablePath is used only when that option is empty.
    const std::string exe = options_.executable.empty() ? ExecutablePath() : options_.executable;
    if (!options::EnableAutostart(AutostartPath(), exe, AppContext::Get().application_name(),
                                  &problem))
      ShowAutostartProblem(problem);
  } else {
    // Turning autostart off also forgets start-minimized, matching the unchecked box Refresh
    // shows.
    options::StoreStartMinimized(AppContext::Get(), false);
    if (!options::DisableAutostart(AutostartPath(), &problem)) ShowAutostartProblem(problem);
  }
  Refresh();  // the boxes show what is on disk now
}

void OptionsPage::OnStartMinimized() {
  DUI::MDialog* w = Window();
  auto* box = w ? w->GetControlAs<DUI::MButton>(c::kStartMinimized) : nullptr;
  if (box == nullptr) return;
  options::StoreStartMinimized(AppContext::Get(), box->GetCheck() != 0);
}

void OptionsPage::OnCloseMode() {
  DUI::MDialog* w = Window();
  auto* hide = w ? w->GetControlAs<DUI::MButton>(c::kCloseToTray) : nullptr;
  if (hide == nullptr) return;
  // Only the tray radio is read, and unchecked stores exit. Refresh then shows the effective mode
  // for the current tray availability.
  options::StoreCloseMode(AppContext::Get(), hide->GetCheck() != 0 ? options::CloseMode::kHideToTray
                                                                   : options::CloseMode::kExit);
  Refresh();
}

void OptionsPage::FactoryReset() {
  DUI::MDialog* w = Window();
  if (w == nullptr || host_ == nullptr) return;
  DeviceSession& session = host_->Session();
  DUI::MessageBoxRequest request;
  request.owner = w;
  // With no device, only an information box (kind 0) appears and nothing is queued.
  if (!session.State().device_present()) {
    request.kind = 0;
    request.caption = LookupText(57);
    request.text = LookupText(576);
    DUI::Manager::Host().MessageBox(request);
    return;
  }
  request.kind = 4;
  request.caption = LookupText(570);
  request.text = LookupText(571);
  // Kind 4 asks yes/no, and any answer other than OK cancels.
  if (DUI::Manager::Host().MessageBox(request) != DUI::kIdOk) return;
  // The next read-back is a full one.
  session.SynchronisedModels().Clear();
  // Queued after the models are cleared, so the following read-back starts empty. The wait display
  // is shown at once, without waiting for the task.
  session.QueueTask(task::kFactoryReset);
  host_->ShowSaveWait();
}

void OptionsPage::ShowAbout() {
  DUI::MDialog* w = Window();
  if (w == nullptr || host_ == nullptr) return;
  DeviceSession& session = host_->Session();
  const std::string version = SoftwareVersionLine(session.GetCatalogue().software.version);
  std::string mouse;
  const std::int32_t type = session.State().current_device_type();
  // The first record of the current device type that is online with a non-zero release number
  // gives the mouse line. With no device or no such record the line stays empty.
  if (session.State().device_present())
    for (const DeviceRecord& r : session.Snapshot().records)
      if (r.device_type == type && r.online_state > 0 && r.release_number != 0) {
        mouse = AboutVersionLine(LookupText(text_id::kAboutVersion), r.release_number);
        break;
      }
  AboutDlg about(version, mouse);
  // A failed Create returns before anything is shown.
  if (about.Create(w, "About Window", kPopupStyle, 0,
                   {0, 0, AboutDlg::kWidth, AboutDlg::kHeight}) == 0)
    return;
  about.CenterWindow(w);
  about.ShowModal(DUI::kSwShow);
  // Destroyed once the modal loop returns, while `about` is still in scope.
  about.DestroyWindow();
}

}  // namespace qv
