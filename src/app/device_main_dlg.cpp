/*
 * Builds and runs the main window's user side: it creates the controls, places them from the
 * client size, routes control notifications through a range table either to the window itself or
 * to a page, applies language texts, and handles closing, the tray and posted window messages.
 * OnInitDialog reads the catalogue before the base dialog builds the UI, then queues the start
 * scan and the software check and starts the session. CloseDialog runs only once; the destructor,
 * RunMain and the single-instance link all rely on that. Pages in options_.pages get messages,
 * tasks and texts in list order, and the first one that answers ends the search.
 */
#include "app/device_main_dlg.h"

#include <algorithm>
#include <cstdlib>

#include "app/ui_message_box.h"
#include "i18n/composite_text.h"
#include "i18n/language_text.h"
#include "options/app_options.h"
#include "platform/app_context.h"
#include "pages/profiles/profile_list.h"
#include "profiles/profile_manager.h"

namespace qv {
namespace {

// How the window answers a control id.
enum class RouteKind { kSelf, kPage, kNothing };

// An inclusive range of control ids with one handling. For example, ToPage(106, 108, P::kKeys)
// covers ids 106, 107 and 108. The page field only matters for kPage.
struct RouteEntry {
  int first;
  int last;
  RouteKind kind;
  PageId page;
  bool any_code;  // the handler sees every notification, not only activation
};

// Fills in the defaults: the page is kHome, which only kPage entries read, and only activation is
// passed on.
constexpr RouteEntry R(int first, int last, RouteKind kind, PageId page = PageId::kHome,
                       bool any_code = false) {
  return {first, last, kind, page, any_code};
}
constexpr RouteEntry Self(int id, bool any_code = false) {
  return R(id, id, RouteKind::kSelf, PageId::kHome, any_code);
}
constexpr RouteEntry ToPage(int first, int last, PageId page, bool any_code = false) {
  return R(first, last, RouteKind::kPage, page, any_code);
}
constexpr RouteEntry ToPage(int id, PageId page, bool any_code = false) {
  return ToPage(id, id, page, any_code);
}

using P = PageId;
// FindRoute takes the first entry whose range holds the id, so an earlier entry shadows a later
// one that overlaps it. kNothing ranges are answered with 1 and no action. Ids that are not listed
// get 0 from Route.
constexpr RouteEntry kRoutes[] = {
    Self(ctl::kTitleLink),
    Self(ctl::kClose),
    Self(ctl::kMinimize),
    Self(ctl::kSettings),
    Self(ctl::kMaximize),
    Self(ctl::kProfileButton),
    ToPage(46, P::kSettings),
    ToPage(250, P::kSettings),
    ToPage(277, P::kSettings),
    Self(ctl::kTabBar, true),
    Self(ctl::kDeviceList),
    Self(ctl::kListPrevious),
    Self(ctl::kListNext),
    // Key page.
    ToPage(67, P::kKeys),
    ToPage(68, P::kKeys),
    ToPage(71, P::kKeys),
    ToPage(73, P::kKeys),
    ToPage(75, P::kKeys),
    ToPage(77, P::kKeys),
    ToPage(79, P::kKeys),
    ToPage(81, P::kKeys),
    ToPage(83, P::kKeys),
    ToPage(85, P::kKeys),
    ToPage(87, P::kKeys),
    ToPage(89, P::kKeys),
    ToPage(91, P::kKeys),
    ToPage(98, P::kKeys),
    ToPage(106, 108, P::kKeys),
    ToPage(93, P::kKeys, true),
    ToPage(102, P::kKeys, true),
    ToPage(105, P::kKeys, true),
    R(94, 97, RouteKind::kNothing),
    // DPI and performance pages.
    ToPage(115, P::kPerformance),
    ToPage(118, P::kPerformance),
    ToPage(120, P::kPerformance),
    ToPage(124, 125, P::kPerformance),
    ToPage(116, 117, P::kPerformance, true),
    ToPage(139, P::kPerformance, true),
    ToPage(129, 130, P::kPerformance),
    ToPage(134, 136, P::kPerformance),
    ToPage(143, 145, P::kPerformance),
    ToPage(149, P::kPerformance),
    // Macro page.
    ToPage(156, P::kMacros, true),
    ToPage(166, P::kMacros, true),
    ToPage(178, P::kMacros, true),
    ToPage(184, P::kMacros, true),
    ToPage(187, P::kMacros, true),
    ToPage(157, 158, P::kMacros),
    ToPage(167, 169, P::kMacros),
    ToPage(172, P::kMacros),
    ToPage(174, 176, P::kMacros),
    ToPage(181, 183, P::kMacros),
    ToPage(186, P::kMacros),
    ToPage(188, P::kMacros),
    ToPage(190, 191, P::kMacros),
    // Light page.
    ToPage(197, P::kLight),
    ToPage(201, P::kLight),
    ToPage(209, 216, P::kLight),
    ToPage(204, P::kLight, true),
    ToPage(207, P::kLight, true),
    ToPage(226, P::kLight, true),
    ToPage(231, 233, P::kLight, true),
    R(218, 224, RouteKind::kNothing),
    // Application options and update.
    ToPage(248, 249, P::kUpdate),
    ToPage(259, P::kSettings),
    ToPage(265, 266, P::kSettings),
    ToPage(273, P::kSettings),
    ToPage(276, P::kSettings),
    ToPage(279, P::kSettings),
    ToPage(281, 282, P::kSettings),
    ToPage(286, 287, P::kSettings),
    Self(ctl::kWebsiteLink),
    Self(ctl::kFeedbackLink),
    Self(ctl::kQaLink),
};

// A linear scan over kRoutes that returns null when no range matches.
const RouteEntry* FindRoute(int id) {
  for (const RouteEntry& r : kRoutes)
    if (id >= r.first && id <= r.last) return &r;
  return nullptr;
}

// Controls whose title or tooltip is a language text, re-applied when the language changes.
struct TextBinding {
  // When tooltip is true the text becomes the tooltip; otherwise it becomes the title, but only on
  // controls that are MControlFont. Other controls are skipped.
  int control;
  int text;
  bool tooltip;
};
// Both update-status rows share text 580 and both firmware buttons share text 578.
constexpr TextBinding kTextBindings[] = {
    {ctl::kTitleText, 1, false},
    {ctl::kSubtitleText, 2, false},
    {ctl::kClose, 5, true},
    {ctl::kMaximize, 7, true},
    {ctl::kMinimize, 6, true},
    {ctl::kSettings, 11, true},
    {ctl::kDeviceStateHint, 61, false},
    {ctl::kNoDeviceText, 50, false},
    {ctl::kMouseVersion, 551, false},
    {ctl::kReceiverVersion, 552, false},
    {ctl::kVersionCaption, 558, false},
    {ctl::kMouseUpdateStatus, 580, false},
    {ctl::kReceiverUpdateStatus, 580, false},
    {ctl::kMouseFirmwareButton, 578, false},
    {ctl::kReceiverFirmwareButton, 578, false},
    // The button says what it does; text 558 names the row beside it.
    {ctl::kFactoryResetButton, 570, false},
};

}  // namespace

// Shared between the window and the single-instance handler. The handler keeps its own shared_ptr,
// so the link outlives the window. window is set to null under mutex when the window closes.
struct DeviceMainDlg::InstanceLink {
  std::mutex mutex;
  DeviceMainDlg* window = nullptr;
};

// session_ is built from fields of options_ after options_ has been moved in, so options_ must
// stay declared before session_. page_tasks_ is registered so the session can hand task codes to
// the pages. The tray observer is set only when a callback was given.
DeviceMainDlg::DeviceMainDlg(MainWindowOptions options)
    : options_(std::move(options)),
      session_(SessionOptions{options_.manager, options_.store, options_.events, nullptr,
                              options_.timings, options_.on_task_done},
               events_) {
  session_.AddTaskRunner(page_tasks_);
  if (options_.on_tray_changed) tray_.SetObserver([this] { options_.on_tray_changed(tray_); });
}

// CloseDialog does nothing if it has already run. The join comes after it because Stop may return
// while a job still runs.
DeviceMainDlg::~DeviceMainDlg() {
  CloseDialog();
  // A job that outlived the stop wait still uses this window: wait for it before the members go.
  session_.Join();
  tray_.Remove();
}

std::string DeviceMainDlg::Text(int id) const {
  return LookupText(id);
}

// A hidden start clears the kVisible bit from the popup style. When Create returns 0 the window is
// not centred and false is returned.
bool DeviceMainDlg::CreateMain(bool hidden) {
  constexpr std::uint32_t kVisible = 0x10000000u;
  const std::uint32_t style = hidden ? (kPopupStyle & ~kVisible) : kPopupStyle;
  if (Create(nullptr, AppContext::Get().application_name(), style, 0, {0, 0, kWidth, kHeight}) == 0)
    return false;
  CenterWindow();
  return true;
}

// If the window cannot be created, the result is kIdCancel and no modal loop runs. After ShowModal
// returns, for example through EndModal in EndProcess, CloseDialog tears the window down before
// the result is returned.
int DeviceMainDlg::RunMain(bool hidden) {
  if (!IsCreated() && !CreateMain(hidden)) return DUI::kIdCancel;
  const int result = ShowModal(hidden ? 0 : 1);
  CloseDialog();
  return result;
}

// ---- initialisation and shutdown --------------------------------------------------------

int DeviceMainDlg::OnInitDialog() {
  AppContext& context = AppContext::Get();
  const std::string program = context.program_folder();
  // The catalogue comes first: the device list and the version line are built from it.
  session_.SetCatalogue(ReadCatalogue(CataloguePath(program), program + "skins/", Text(17)));

  DUI::MDialog::OnInitDialog();  // InitUI, UISize

  // The icon is searched for in the program folder, then in skins, then in the current theme's
  // folder, and the first file that loads wins. If none loads, 0 is stored and set.
  std::uintptr_t icon = 0;
  const std::string theme = DUI::Manager::GetTheme();
  for (const std::string& path : {program + "Quorvex.ico", program + "skins/Quorvex.ico",
                                  program + "skins/" + theme + "/Quorvex.ico"}) {
    if ((icon = DUI::MRender::LoadIconFromFile(path)) != 0) break;
  }
  tray_icon_ = icon;
  UpdateTrayTip();
  SetIcon(icon);

  // The remembered type is reset to 101 at every start. The first scan's ReloadDeviceState
  // therefore reads 101 rather than the last run's choice.
  context.WriteSetting("DeviceType", 101);

  // Both tasks are queued before session_.Start, which starts the worker, with the start scan
  // queued first.
  QueueTask(task::kStartScan);
  QueueTask(task::kSoftwareCheck);
  session_.Start();  // follows device changes, starts the worker
  SetMTimer(10);
  return 1;
}

// closed_.exchange makes every later call return at once. The link is cleared under both mutexes,
// so a handler already holding link->mutex finishes its post first, and any handler after that
// sees null. Teardown order: session stopped, tray icon removed, pages closed, save-wait dialog
// closed, window destroyed.
void DeviceMainDlg::CloseDialog() {
  if (closed_.exchange(true)) return;
  {
    std::lock_guard lock(instance_mutex_);
    if (instance_link_) {
      std::lock_guard link(instance_link_->mutex);
      instance_link_->window = nullptr;
    }
  }
  // A job that outlives the stop wait may still use the session; it is joined before the
  // window object goes.
  session_.Stop();
  tray_.Remove();
  for (Page* page : options_.pages) page->Close();
  save_wait_.CloseDialog();
  DestroyWindow();
}

// The link is created once and reused by later calls. If the window has already closed, the link
// starts with a null window and the handler does nothing.
void DeviceMainDlg::ConnectInstance(SingleInstance& instance) {
  std::shared_ptr<InstanceLink> link;
  {
    std::lock_guard lock(instance_mutex_);
    if (!instance_link_) {
      instance_link_ = std::make_shared<InstanceLink>();
      instance_link_->window = closed_ ? nullptr : this;
    }
    link = instance_link_;
  }
  // The handler runs on the listener's thread; it only posts, and only while the window lives.
  instance.SetHandler([link](InstanceRequest request) {
    std::lock_guard lock(link->mutex);
    if (link->window == nullptr) return;
    // Any request other than kActivate becomes kMsgEnd carrying kEndMagic. OnWindowMessage ends
    // the process only when that value is present.
    if (request == InstanceRequest::kActivate)
      link->window->PostMessage(kMsgActivateInstance);
    else
      link->window->PostMessage(kMsgEnd, 0, kEndMagic);
  });
}

// ---- building and layout ----------------------------------------------------------------

void DeviceMainDlg::InitUI() {
  // Controls are created with empty rectangles; UISize gives them their places.
  DUI::Manager::SetFontName(DUI::Manager::kDefaultFont);
  LoadBKImage("main_bkg.png");
  const DUI::Rect none{};
  CreateControl("MPicture", ctl::kTitleBar, none, "img_area_caption.png");
  CreateControl("MPicture", ctl::kBottomBar, none, "img_area_caption.png");
  CreateControl("MText", ctl::kTitleText, none);
  CreateControl("MText", ctl::kSubtitleText, none);
  CreateControl("CImageButton", ctl::kTitleLink, none, "logo.png");
  CreateControl("CImageButton", ctl::kClose, none, "sysbtn_close.png");
  CreateControl("CImageButton", ctl::kMaximize, none, "sysbtn_maximize.png");
  CreateControl("CImageButton", ctl::kMinimize, none, "sysbtn_min.png");
  CreateControl("CImageButton", ctl::kSettings, none, "sysbtn_setting.png");
  if (auto* version = CreateControlAs<DUI::MText>("MText", ctl::kVersionText, none))
    version->SetTitle(GetCatalogue().version_title);
  if (auto* bottom = CreateControlAs<DUI::MText>("MText", ctl::kBottomText, none)) {
    bottom->SetAlignment(1);
    bottom->SetTitle(GetCatalogue().software.copyright_info);
  }

  // Device column.
  CreateControl("MPicture", ctl::kDeviceColumn, none, "img_area.png");
  CreateControl("MPicture", ctl::kLogo, none, "logo.png");
  if (auto* battery = CreateControlAs<DUI::BatteryCtrl>("BatteryCtrl", ctl::kBattery, none))
    battery->SetImages("icon/icon_battery_bkg.png", "icon/icon_charge.png",
                       "icon/icon_batteryvalue.png");
  CreateControl("MText", ctl::kDeviceState, none, "img_area.png");
  CreateControl("MText", ctl::kDeviceStateHint, none);
  if (auto* profile = CreateControlAs<DUI::CIconButton>("CIconButton", ctl::kProfileButton, none,
                                                        "img_button.png"))
    profile->SetIconImage("icon/icon_arrow_up.png", 1);

  // Tab bar and the pages. The home page sits outside the page area so that it stays when the
  // device pages are hidden.
  auto* tabs = CreateControlAs<DUI::MTabCtrl>("MTabCtrl", ctl::kTabBar, none, "img_tab_bkg.png");
  DUI::CArea* page_area = CreateArea(ctl::kPageArea, none);
  // Tab item 1 is the home page. It is parented to the window, not to the page area, so hiding the
  // page area leaves it visible. Every page area gets id kPageBase plus its item id.
  for (const TabItemInfo& item : kTabItems) {
    DUI::MControl* parent = item.id == 1 ? nullptr : page_area;
    DUI::CArea* page = CreateArea(ctl::kPageBase + item.id, none, {}, parent);
    if (tabs) {
      const int index = tabs->AddItem(item.id, item.icon, Text(item.text), 190, 60);
      tabs->SetItemPage(index, page);
    }
  }
  // Index 0 is the first item in kTabItems.
  if (tabs) tabs->SetSelectItem(0);

  // Home page.
  DUI::CArea* home = GetControlAs<DUI::CArea>(ctl::kPageBase + 1);
  // One entry per catalogue model. The list starts hidden until a scan shows it through
  // ShowDeviceList.
  if (auto* list = CreateControlAs<DUI::CDeviceList>("CDeviceList", ctl::kDeviceList, none,
                                                     "area_device.png", home)) {
    list->SetBatteryBkg("icon/icon_battery_bkg.png");
    list->SetBatteryIcon("icon/icon_batteryvalue.png", "icon/icon_charge.png");
    list->SetDevModeImage("device_mode.png");
    list->SetVersionDesc(Text(15));
    for (const ModelEntry& m : GetCatalogue().models)
      list->AddDevice(m.name, m.device_type, m.image_path);
    list->SetVisible(false);
  }
  CreateControl("CImageButton", ctl::kListPrevious, none, "img_btn_pre.png", home);
  CreateControl("CImageButton", ctl::kListNext, none, "img_btn_next.png", home);
  CreateControl("MPicture", ctl::kNoDevicePicture, none, "img_nodevice.png", home);
  if (auto* text = CreateControlAs<DUI::MText>("MText", ctl::kNoDeviceText, none, {}, home))
    text->SetAlignment(1);  // under the picture's middle
  if (auto* failure = CreateControlAs<DUI::MText>("MText", ctl::kOpenFailureText, none, {}, home)) {
    failure->SetAlignment(1);
    failure->SetVisible(false);
  }

  // Tab 7: the version area and the factory reset.
  DUI::CArea* tab7 = GetControlAs<DUI::CArea>(ctl::kPageBase + 7);
  CreateControl("CRoundArea", ctl::kTab7Area, none, {}, tab7);
  for (int id : {ctl::kMouseVersion, ctl::kReceiverVersion, ctl::kVersionCaption,
                 ctl::kMouseUpdateStatus, ctl::kReceiverUpdateStatus})
    CreateControl("MText", id, none, {}, tab7);
  for (int id : {ctl::kMouseFirmwareButton, ctl::kReceiverFirmwareButton, ctl::kFactoryResetButton})
    CreateControl("MButton", id, none, {}, tab7);

  // Hidden until OnSettingsButton swaps it in for the device column, tab bar and pages.
  if (DUI::CArea* settings = CreateArea(ctl::kSettingsPage, none)) settings->SetVisible(false);

  // The window starts in the no-device state: title text 50, with tabs, page area and device list
  // hidden. Pages build last, so the window's controls already exist when they do.
  ApplyTexts();
  SetConnectionTitle(50);
  ShowDevicePages(false);
  ShowDeviceList(false);
  for (Page* page : options_.pages) page->Build(*this);
}

// Rectangles are fixed pixel offsets from the client size. For example, with w = 1280 the close
// button spans x 1230 to 1260, and each title button sits 32 pixels to the left of the one before
// it.
void DeviceMainDlg::UISize() {
  const DUI::Rect client = GetClientRect();
  const int w = client.Width();
  const int h = client.Height();
  auto place = [this](int id, DUI::Rect rect) {
    for (DUI::MControl* c : GetControls(id)) c->SetRect(rect);
  };
  place(ctl::kTitleBar, {1, 1, w - 1, 50});
  place(ctl::kBottomBar, {1, h - 50, w - 1, h - 1});
  place(ctl::kClose, {w - 50, 10, w - 20, 40});
  place(ctl::kMinimize, {w - 82, 10, w - 52, 40});
  place(ctl::kSettings, {w - 114, 10, w - 84, 40});
  place(ctl::kMaximize, {w - 146, 10, w - 116, 40});
  // The product line beside the logo says it all; the short title stays for the language pass
  // but takes no room.
  place(ctl::kTitleText, {0, 0, 0, 0});
  place(ctl::kSubtitleText, {52, 10, 460, 40});
  place(ctl::kTitleLink, {14, 11, 42, 39});
  place(ctl::kVersionText, {25, h - 38, 225, h - 12});
  // An 800-pixel band centred on the window: with w = 1280 it spans x 240 to 1040.
  place(ctl::kBottomText, {(w - 800) / 2, h - 38, (w + 800) / 2, h - 12});
  place(ctl::kDeviceColumn, {1, 50, 201, h - 50});
  place(ctl::kTabBar, {1, 120, 191, 480});
  // One rectangle is shared by the page area, the settings page and every tab page, so they
  // overlap exactly.
  const DUI::Rect pages{200, 80, w - 20, h - 50};
  place(ctl::kPageArea, pages);
  place(ctl::kSettingsPage, pages);
  for (const TabItemInfo& item : kTabItems) place(ctl::kPageBase + item.id, pages);

  // The device column's inner controls follow the window's height.
  const double scale = h / static_cast<double>(kHeight);
  auto y = [scale](int at) { return static_cast<int>(at * scale); };
  place(ctl::kLogo, {25, 60, 175, 110});
  // Connection and battery together, then the profile with its caption right above it.
  place(ctl::kDeviceState, {14, y(530), 190, y(560)});
  place(ctl::kBattery, {14, y(562), 120, y(588)});
  place(ctl::kDeviceStateHint, {14, y(618), 190, y(644)});
  place(ctl::kProfileButton, {10, y(650), 190, y(690)});

  // Home page contents, inside the page rectangle.
  place(ctl::kDeviceList, {pages.left + 60, pages.top + 40, pages.right - 60, pages.bottom - 40});
  // For example, pages spanning y 80 to 670 give mid = 375, so the arrow buttons span y 355 to
  // 395.
  const int mid = (pages.top + pages.bottom) / 2;
  place(ctl::kListPrevious, {pages.left + 10, mid - 20, pages.left + 50, mid + 20});
  place(ctl::kListNext, {pages.right - 50, mid - 20, pages.right - 10, mid + 20});
  const int cx = (pages.left + pages.right) / 2;
  place(ctl::kNoDevicePicture, {cx - 150, mid - 160, cx + 150, mid + 40});
  place(ctl::kNoDeviceText, {cx - 300, mid + 60, cx + 300, mid + 90});
  place(ctl::kOpenFailureText, {cx - 420, mid + 100, cx + 420, mid + 150});

  place(ctl::kTab7Area, {pages.left + 20, pages.top + 60, pages.right - 20, pages.top + 300});
  place(ctl::kMouseVersion, {pages.left + 40, pages.top + 80, pages.left + 400, pages.top + 110});
  place(ctl::kReceiverVersion,
        {pages.left + 40, pages.top + 120, pages.left + 400, pages.top + 150});
  place(ctl::kVersionCaption,
        {pages.left + 40, pages.top + 170, pages.left + 400, pages.top + 200});
  place(ctl::kMouseUpdateStatus,
        {pages.left + 420, pages.top + 80, pages.left + 700, pages.top + 110});
  place(ctl::kReceiverUpdateStatus,
        {pages.left + 420, pages.top + 120, pages.left + 700, pages.top + 150});
  place(ctl::kMouseFirmwareButton,
        {pages.left + 700, pages.top + 80, pages.left + 1010, pages.top + 110});
  place(ctl::kReceiverFirmwareButton,
        {pages.left + 700, pages.top + 120, pages.left + 1010, pages.top + 150});
  place(ctl::kFactoryResetButton,
        {pages.left + 700, pages.top + 170, pages.left + 1010, pages.top + 200});

  // Pages lay out after the window's own controls and receive the same page rectangle.
  for (Page* page : options_.pages) page->Layout(pages);

  // The button's image is swapped on every resize, so it shows restore while the window is zoomed.
  if (auto* maximize = GetControl(ctl::kMaximize))
    maximize->SetImage(IsZoomed() ? "sysbtn_restore.png" : "sysbtn_maximize.png");
}

void DeviceMainDlg::OnMaximize() {
  DUI::MDialog::OnMaximize();
}

// Tab texts are set by position in kTabItems, the same order InitUI added the items in. The
// connection title is re-applied from title_text_id_, so it comes back in the new language.
void DeviceMainDlg::ApplyTexts() {
  for (const TextBinding& b : kTextBindings) {
    DUI::MControl* c = GetControl(b.control);
    if (c == nullptr) continue;
    if (b.tooltip) {
      c->SetTooltip(Text(b.text));
    } else if (auto* font = dynamic_cast<DUI::MControlFont*>(c)) {
      font->SetTitle(Text(b.text));
    }
  }
  if (auto* tabs = GetControlAs<DUI::MTabCtrl>(ctl::kTabBar)) {
    int index = 0;
    for (const TabItemInfo& item : kTabItems) tabs->SetItemText(index++, Text(item.text));
  }
  if (auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList)) list->SetVersionDesc(Text(15));
  if (auto* version = GetControlAs<DUI::MText>(ctl::kVersionText))
    version->SetTitle(SoftwareVersionLine(GetCatalogue().software.version));
  SetConnectionTitle(title_text_id_.load());
}

// The font is reset before the texts change. Then the window, the pages and the save-wait dialog
// are updated, and the callback runs last.
void DeviceMainDlg::ApplyLanguageTexts() {
  DUI::Manager::SetFontName(DUI::Manager::kDefaultFont);
  ApplyTexts();  // the tray's tooltip follows with the connection title
  for (Page* page : options_.pages) page->ApplyTexts();
  // The tray menu looks its texts up when it opens; the open dialogs follow here.
  save_wait_.ApplyTexts();
  if (options_.on_language_changed) options_.on_language_changed();
}

// ---- control notifications --------------------------------------------------------------

int DeviceMainDlg::OnMessage(int id, int code, int value) {
  return Route(id, code, value);
}

// Unknown ids return 0, and so does any code other than kNotifyActivate on entries without
// any_code. For example, id 116 passes every code to the performance page, while id 115 passes
// only activation. kPage returns the page's answer, or 1 when no page with that id is present.
// kSelf always returns 1.
int DeviceMainDlg::Route(int id, int code, int value) {
  const RouteEntry* route = FindRoute(id);
  if (route == nullptr) return 0;
  if (!route->any_code && code != DUI::kNotifyActivate) return 0;
  switch (route->kind) {
    case RouteKind::kNothing:
      return 1;
    case RouteKind::kPage: {
      Page* page = FindPage(route->page);
      return page != nullptr ? page->OnControl(id, code, value) : 1;
    }
    case RouteKind::kSelf:
      break;
  }
  switch (id) {
    case ctl::kTitleLink:
    case ctl::kWebsiteLink:
      OpenUrl(GetCatalogue().software.website_url);
      break;
    case ctl::kFeedbackLink:
      OpenUrl(GetCatalogue().software.feedback_url);
      break;
    case ctl::kQaLink:
      OpenUrl(GetCatalogue().software.qa_url);
      break;
    case ctl::kClose:
      CloseOnButton();
      break;
    case ctl::kMinimize:
      OnMinimize();
      break;
    case ctl::kMaximize:
      OnMaximize();
      break;
    case ctl::kSettings:
      OnSettingsButton();
      break;
    // Only a positive id that differs from the recorded tab calls OnTabChanged, so clicking the
    // current tab again changes nothing.
    case ctl::kTabBar: {
      auto* tabs = GetControlAs<DUI::MTabCtrl>(ctl::kTabBar);
      const int new_id = tabs ? tabs->GetSelectItemId() : -1;
      if (new_id > 0 && new_id != State().current_tab()) OnTabChanged(new_id);
      break;
    }
    case ctl::kDeviceList:
      ChooseDevice();
      break;
    case ctl::kProfileButton:
      if (DUI::MControl* label = GetControl(ctl::kProfileButton))
        ShowProfileList(Context(), *this, *label);
      break;
    case ctl::kListPrevious:
    case ctl::kListNext:
      if (auto* list = GetControlAs<DUI::CDeviceList>(ctl::kDeviceList)) list->SetSelectIndex(-1);
      break;
    default:
      break;
  }
  return 1;
}

// Leaving the settings page by picking a tab restores the title texts, the device column and the
// settings button that OnSettingsButton hid. The recorded tab is what Route and SelectTab compare
// against.
void DeviceMainDlg::OnTabChanged(int new_id) {
  if (DUI::MControl* settings = GetControl(ctl::kSettingsPage); settings && settings->IsVisible()) {
    settings->SetVisible(false);
    for (int id : {ctl::kTitleText, ctl::kSubtitleText, ctl::kDeviceColumn, ctl::kSettings})
      if (DUI::MControl* c = GetControl(id)) c->SetVisible(true);
  }
  // The device column's frame belongs to the device pages, not to the home page.
  if (DUI::MControl* column = GetControl(ctl::kDeviceColumn)) column->SetVisible(new_id != 1);
  State().set_current_tab(new_id);
}

// Takes a position, not an item id. A failed SetSelectItem leaves the recorded tab unchanged.
void DeviceMainDlg::SelectTab(int index) {
  auto* tabs = GetControlAs<DUI::MTabCtrl>(ctl::kTabBar);
  if (tabs == nullptr || !tabs->SetSelectItem(index)) return;
  const int new_id = tabs->GetSelectItemId();
  if (new_id > 0 && new_id != State().current_tab()) OnTabChanged(new_id);
}

// Works as a toggle driven by the settings page's visibility. On the way back, the home page shows
// only for tab 1, the device column for every other tab, and the tab bar and page area follow
// pages_shown.
void DeviceMainDlg::OnSettingsButton() {
  // The settings page hides the tab bar, so the same button takes the user back to the page
  // they came from.
  if (DUI::MControl* settings = GetControl(ctl::kSettingsPage); settings && settings->IsVisible()) {
    settings->SetVisible(false);
    for (int id : {ctl::kTitleText, ctl::kSubtitleText})
      if (DUI::MControl* c = GetControl(id)) c->SetVisible(true);
    const int tab = State().current_tab();
    if (DUI::MControl* column = GetControl(ctl::kDeviceColumn)) column->SetVisible(tab != 1);
    if (DUI::MControl* home = GetControl(ctl::kPageBase + 1)) home->SetVisible(tab == 1);
    const bool pages = State().pages_shown();
    if (DUI::MControl* tabs = GetControl(ctl::kTabBar)) tabs->SetVisible(pages);
    if (DUI::MControl* area = GetControl(ctl::kPageArea)) area->SetVisible(pages);
    return;
  }
  // Opening hides the device column, tabs, page area, home page and titles. The settings page then
  // gets an activation of kSettings as if its own control were clicked.
  for (int id : {ctl::kDeviceColumn, ctl::kTabBar, ctl::kPageArea, ctl::kPageBase + 1,
                 ctl::kTitleText, ctl::kSubtitleText})
    if (DUI::MControl* c = GetControl(id)) c->SetVisible(false);
  if (DUI::MControl* settings = GetControl(ctl::kSettingsPage)) settings->SetVisible(true);
  if (Page* options = FindPage(PageId::kSettings))
    options->OnControl(ctl::kSettings, DUI::kNotifyActivate, 0);
}

// Hiding first selects position 0, the home page, which stays outside the hidden page area.
void DeviceMainDlg::ShowDevicePages(bool show) {
  if (!show) SelectTab(0);
  if (DUI::MControl* tabs = GetControl(ctl::kTabBar)) tabs->SetVisible(show);
  if (DUI::MControl* area = GetControl(ctl::kPageArea)) area->SetVisible(show);
}

// The list with its arrows and the no-device picture with its text are always shown opposite each
// other.
void DeviceMainDlg::ShowDeviceList(bool show) {
  for (int id : {ctl::kDeviceList, ctl::kListPrevious, ctl::kListNext})
    if (DUI::MControl* c = GetControl(id)) c->SetVisible(show);
  for (int id : {ctl::kNoDevicePicture, ctl::kNoDeviceText})
    if (DUI::MControl* c = GetControl(id)) c->SetVisible(!show);
}

void DeviceMainDlg::OpenUrl(const std::string& url) {
  // Only web addresses: an empty one, a file or another scheme from config.xml opens nothing.
  if (!options::IsWebAddress(url)) return;
  // A supplied open_url callback receives the address in place of options::OpenWebAddress.
  if (options_.open_url)
    options_.open_url(url);
  else
    options::OpenWebAddress(url);
}

// Does nothing after closing or while save tips are off. The dialog is created on first use, and
// if creation fails nothing is shown.
void DeviceMainDlg::ShowSaveWait() {
  if (closed_.load() || !State().show_savetips()) return;
  if (!save_wait_.EnsureCreated(this)) return;
  save_wait_.ShowSaveWait();
}

// Pages are told only on deactivation. The return value is 0 in both cases.
int DeviceMainDlg::OnNcActivate(bool active) {
  if (!active)
    for (Page* page : options_.pages) page->WindowDeactivated();
  return 0;
}

void DeviceMainDlg::OnTimer(int) {}

// ---- closing, tray and window messages --------------------------------------------------

void DeviceMainDlg::CloseOnButton() {
  const AppContext& context = AppContext::Get();
  options::CloseMode mode = options::StoredCloseMode(context);
  if (mode == options::CloseMode::kExit) mode = options::StoredCloseMode(context);
  // Hidden with no tray to bring it back, the window would be out of reach: exit instead.
  if (options::EffectiveCloseMode(mode, TrayAvailable()) == options::CloseMode::kHideToTray) {
    ShowWindow(DUI::kSwHide);  // the tray icon stays and brings the window back
    return;
  }
  EndProcess();
}

// The tray icon goes first and the end flag is set. With an end_process callback, the callback
// gets 0 and the modal loop is not ended here. Otherwise EndModal makes RunMain return, which runs
// CloseDialog.
void DeviceMainDlg::EndProcess() {
  tray_.Remove();
  end_requested_.store(true);
  if (options_.end_process) {
    options_.end_process(0);
    return;
  }
  // The modal loop ends and the creator shuts down in order: the worker finishes its job, so
  // nothing half-written is left on the mouse or in the store.
  EndModal(DUI::kIdCancel);
}

// Counts as available when no tray_available callback was supplied.
bool DeviceMainDlg::TrayAvailable() const {
  return !options_.tray_available || options_.tray_available();
}

void DeviceMainDlg::BringToFront() {
  DUI::MWindow::BringToFront();
}

// Texts are looked up on each call, so the menu follows the current language.
std::vector<std::pair<std::string, int>> DeviceMainDlg::TrayMenuItems() const {
  return {{Text(kTextAbout), kCmdAbout}, {Text(12), kCmdExit}};
}

// The menu opens at the tray click point, 160 pixels wide. If it cannot be created, nothing is
// shown.
void DeviceMainDlg::ShowTrayMenu() {
  DUI::MenuWnd menu;
  if (!menu.Create(this, tray_.ClickPoint(), DUI::kWmCommand, 160)) return;
  for (const auto& [text, command] : TrayMenuItems()) menu.AddMenu(text, command);
  menu.TrackMenu();  // the choice arrives as WM_COMMAND through the queue
}

std::int64_t DeviceMainDlg::OnWindowMessage(unsigned msg, std::int64_t wparam,
                                            std::int64_t lparam) {
  switch (msg) {
    case kWmDeviceChange:
      return 0;  // events come from the event source
    case DUI::kWmCommand: {
      // Only the low 16 bits of wparam carry the command id. Commands other than exit and about
      // are answered with 0.
      const int command = static_cast<int>(wparam & 0xFFFF);
      if (command == kCmdExit) {
        EndProcess();
        return 0;
      }
      if (command == kCmdAbout) return AskPages(msg, wparam, lparam);
      return 0;
    }
    case kMsgTray:
      if (lparam == kWmLButtonDown || lparam == kWmLButtonDblClk)
        BringToFront();
      else if (lparam == kWmRButtonUp)
        ShowTrayMenu();
      return 0;
    case kMsgEnd:
      if (lparam == kEndMagic) EndProcess();
      return 0;
    // Profile commands are tried first, then the exchange file, then the pages; the first one that
    // takes the message ends the chain.
    case kMsgProfileResult:
      // Switching is the profiles' own; import and export belong to the exchange file.
      if (OnProfileCommand(Context(), static_cast<int>(wparam), static_cast<std::int32_t>(lparam)))
        return 0;
      if (ExchangeProfile(static_cast<int>(wparam), static_cast<std::int32_t>(lparam))) return 0;
      return AskPages(msg, wparam, lparam);
    case kMsgUpdateFound:
    case kMsgDownloadProgress:
    case kMsgUpdateStep:
    case kMsgUpdateDone:
    case kMsgCheckFailed:
      return AskPages(msg, wparam, lparam);
    case kMsgLanguageChanged:
      ApplyLanguageTexts();
      return 0;
    case kMsgActivateInstance:
      BringToFront();
      return 0;
    case kMsgCloseTransient:
      CloseTransientOnUiThread();
      return 0;
    default:
      break;
  }
  // The macro-menu range is forwarded to the pages. Everything else falls through to the base
  // dialog.
  if (msg >= kMsgMacroMenuFirst && msg <= kMsgMacroMenuLast)
    return AskPages(msg, wparam, lparam);
  return DUI::MDialog::OnWindowMessage(msg, wparam, lparam);
}

// Pages are asked in options_.pages order, and the first nonzero answer is returned. 0 means no
// page handled the message.
std::int64_t DeviceMainDlg::AskPages(unsigned msg, std::int64_t wparam, std::int64_t lparam) {
  for (Page* page : options_.pages)
    if (const std::int64_t answer = page->OnWindowMessage(msg, wparam, lparam)) return answer;
  return 0;
}

// Returns the first page with that id, or null when none is listed.
Page* DeviceMainDlg::FindPage(PageId id) const {
  for (Page* page : options_.pages)
    if (page->Id() == id) return page;
  return nullptr;
}

// The area InitUI created at kPageBase plus the id's value, or null when there is none.
DUI::CArea* DeviceMainDlg::PageArea(PageId id) {
  return GetControlAs<DUI::CArea>(ctl::kPageBase + static_cast<int>(id));
}

// Each page is offered the code in list order and the first that runs it stops the loop. false
// means no page took the code.
bool DeviceMainDlg::PageTasks::RunTask(DeviceTask code, std::int32_t profile) {
  for (Page* page : window_.options_.pages)
    if (page->RunTask(code, profile)) return true;
  return false;
}

}  // namespace qv
