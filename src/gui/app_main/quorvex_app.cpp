#include "gui/app_main/quorvex_app.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/ui_message_box.h"
#include "core/app_codes.h"
#include "catalog/catalogue.h"
#include "sim/sim_scenario.h"
#include "gui/app_main/screenshot_tour.h"
#include "gui/dialog_widget.h"
#include "gui/theme.h"
#include "i18n/language_text.h"
#include "pages/lighting/palette_dlg.h"
#include "platform/app_context.h"
#include "platform/desktop_settings.h"
#include "platform/folders.h"
#include "platform/sim_folders.h"
#include "sim/sim_model.h"
#include "sim/sim_state.h"
#include "sim/virtual_mouse.h"

namespace qv::gui {
namespace {

void PrintError(const std::string& text) {
  std::fprintf(stderr, "quorvex: %s\n", text.c_str());
}

// ---- ending on a signal --------------------------------------------------------------------
// SIGTERM (log-out, a service manager), SIGINT (Ctrl+C) and SIGHUP end the program the orderly
// way, so the worker finishes its command and the virtual mouse's memory is saved. The handler
// only writes a byte; the UI thread does the rest. A second signal ends at once.

int g_signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signalled = 0;

extern "C" void OnEndSignal(int signal_number) {
  if (g_signalled) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  g_signalled = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
}

class SignalWatch {
 public:
  explicit SignalWatch(QuorvexApp& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [&app] {
      char byte = 0;
      [[maybe_unused]] const ssize_t n = ::read(g_signal_pipe[0], &byte, 1);
      app.RequestEnd();
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
  }
  ~SignalWatch() {
    for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
    notifier_.reset();
    for (int& fd : g_signal_pipe) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

// Qt cannot start without a display and aborts when it tries; say so plainly instead.
bool HasDisplay(const std::vector<std::string>& args) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  for (const std::string& arg : args)
    if (arg == "-platform" || arg == "--platform" || arg.rfind("-platform=", 0) == 0) return true;
  return false;
}

// The virtual-device window beside the main window, never under it: the two side by side and
// centred on the screen, the main window moved over for it; its cards in one column when two
// would not fit beside the main window.
void PlaceBeside(VirtualDeviceWindow& devices, DUI::MWindow& main) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  constexpr int kGap = 12;
  constexpr int kTitleBar = 40;  // the window manager's frame around the virtual-device window
  const QRect area = screen->availableGeometry();
  const DUI::Rect m = main.GetWindowRect();
  devices.SetColumns(2);
  QSize size = devices.sizeHint();
  if (m.Width() + kGap + size.width() > area.width()) {
    devices.SetColumns(1);
    size = devices.sizeHint();
  }
  size.setHeight(std::min(size.height(), area.height() - kTitleBar));
  size.setWidth(std::min(size.width(), area.width()));
  devices.resize(size);
  const int total = m.Width() + kGap + size.width();
  const int main_left =
      total <= area.width() ? area.left() + (area.width() - total) / 2 : area.left();
  if (main_left != m.left)
    main.MoveWindow(DUI::Rect{main_left, m.top, main_left + m.Width(), m.bottom});
  const int left = std::min(main_left + m.Width() + kGap, area.right() + 1 - size.width());
  const int top = std::clamp(m.top, area.top(),
                             std::max(area.top(), area.bottom() + 1 - size.height() - kTitleBar));
  devices.move(left, top);
}

}  // namespace

QuorvexApp::QuorvexApp(const CommandLine& command_line, StartupResult& startup)
    : command_line_(command_line), startup_(startup) {}

QuorvexApp::~QuorvexApp() {
  Shutdown();
  device_window_.reset();
  window_.reset();
  update_page_.reset();
  update_runner_.reset();
  DUI::Manager::SetHost(nullptr);
  renderer_.Stop();
}

bool QuorvexApp::Create(std::string& error) {
  AppContext& context = AppContext::Get();
  DUI::Manager::SetHost(&host_);
  renderer_.Start();
  host_.SetButtonTexts(LookupText(20), LookupText(23));
  // Every message box is the main window's own, whoever asks for it.
  host_.SetMessageBoxRunner([](const DUI::MessageBoxRequest& r) {
    return ShowMessageBox(r.kind, r.caption, r.text, r.owner);
  });

  if (command_line_.simulate) {
    const std::string program = context.program_folder();
    devices_ = MakeSimulatedDevices(program);
    const Catalogue catalogue = ReadCatalogue(CataloguePath(program), program + "skins/", "");
    std::vector<sim::NamedModel> named;
    for (const ModelEntry& m : catalogue.models) named.push_back({m.name, m.device_type});
    for (const sim::ModelDescription& d : sim::DescribeModels(named, catalogue.entries))
      sensor_codes_[d.device_type] = d.facts.sensor_code;
    if (!PlugSimulatedDevices(error)) return false;
  } else {
    devices_ = MakeRealDevices();
  }

  MainWindowOptions options = devices_.Options();
  // The model's tray state may change on any thread; the Qt icon follows on the UI thread.
  options.on_tray_changed = [this](const qv::TrayIcon& model) {
    const bool added = model.IsAdded();
    const std::string tip = model.Tooltip();
    QMetaObject::invokeMethod(
        &tray_,
        [this, added, tip] {
          if (!added) {
            tray_.RemoveTrayIcon();
            return;
          }
          // Hidden with nowhere to click, the window would be out of reach: say how to get it.
          if (!tray_.SetTrayIcon(tip) && startup_.hidden && !tray_warned_) {
            tray_warned_ = true;
            PrintError("the desktop shows no tray icons; start quorvex again to show the window");
          }
        },
        Qt::AutoConnection);
  };
  // Low-battery warnings: the desktop's notification service, else a tray balloon.
  notifier_.SetFallback([this](const QString& summary, const QString& body, bool critical) {
    if (!tray_.ShowMessage(summary, body, critical))
      PrintError(FromQString(summary) + ": " + FromQString(body));
  });
  options.notify = [this](const DesktopNotice& notice) {
    QMetaObject::invokeMethod(
        &notifier_, [this, notice] { notifier_.Notify(notice.summary, notice.body, notice.critical); },
        Qt::AutoConnection);
  };
  key_page_ = std::make_unique<KeyPage>();
  options.pages.push_back(key_page_.get());
  PerformancePageOptions performance;
  performance.pick_colour = [](DUI::MWindow& owner, std::uint32_t preset) {
    return PickColour(owner, preset);
  };
  performance_page_ = std::make_unique<PerformancePage>(std::move(performance));
  options.pages.push_back(performance_page_.get());
  macro_page_ = std::make_unique<MacroPage>();
  options.pages.push_back(macro_page_.get());
  options.pages.push_back(&light_page_);
  // QT_QPA_PLATFORM=offscreen and desktops without a notification area have no tray.
  std::function<bool()> tray_available = tray_check_;
  if (!tray_available) tray_available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  OptionsPageOptions settings;
  settings.tray_available = tray_available;
  options_page_ = std::make_unique<OptionsPage>(std::move(settings));
  options.pages.push_back(options_page_.get());
  options.tray_available = tray_available;
  options.on_language_changed = [this] { host_.SetButtonTexts(LookupText(20), LookupText(23)); };
  // Hidden with no tray to sit in (a Wayland desktop without a tray host), the window would be
  // out of reach: shown instead, whether the session or -hide asked for it hidden.
  if (startup_.hidden && !tray_available()) startup_.hidden = false;
  update_runner_ = std::make_unique<update::NetworkRunner>();
  update_settings_ = std::make_unique<SettingsStore>(context.settings_folder());
  UpdatePageOptions updates;
  updates.runner = update_runner_.get();
  updates.settings = update_settings_.get();
  updates.temp_folder = context.data_folder() + "temp";
  updates.program_folder = context.program_folder();
  updates.autostarted = startup_.hidden;
  updates.start_program = [](const std::vector<std::string>& argv) { return StartDetachedProgram(argv); };
  updates.end_program = [this] { window_->PostMessage(kMsgEnd, 0, kEndMagic); };
  // A demo on the virtual mouse may ask a server of its own (http only on this computer).
  if (const char* server = std::getenv("QUORVEX_UPDATE_SERVER"); server != nullptr && command_line_.simulate) {
    updates.rebase = [base = std::string(server)](const std::string& address) {
      const std::size_t scheme = address.find("://");
      const std::size_t path = scheme == std::string::npos ? std::string::npos : address.find('/', scheme + 3);
      return path == std::string::npos ? address : base + address.substr(path);
    };
  }
  update_page_ = std::make_unique<UpdatePage>(std::move(updates));
  options.pages.push_back(update_page_.get());
  window_ = std::make_unique<DeviceMainDlg>(std::move(options));
  tray_.SetHandler([this](int click) {
    const QPoint at = QCursor::pos();
    window_->Tray().SetClickPoint({at.x(), at.y()});
    window_->PostMessage(kMsgTray, qv::TrayIcon::kId, click);
  });
  // On Wayland the tray host draws the menu at its icon: a menu of the window's own would
  // open wherever the compositor puts it.
  if (OnWayland()) {
    tray_.SetHostMenu(
        [this] {
          std::vector<TrayIcon::MenuEntry> entries;
          for (const auto& [text, command] : window_->TrayMenuItems()) entries.push_back({text, command});
          return entries;
        },
        [this](int command) { window_->PostMessage(DUI::kWmCommand, command, 0); });
  }
  if (!window_->CreateMain(startup_.hidden)) {
    error = "the main window could not be created";
    return false;
  }
  if (startup_.instance) window_->ConnectInstance(*startup_.instance);

  if (devices_.mouse) {
    device_window_ = std::make_unique<VirtualDeviceWindow>(devices_.mouse, sensor_codes_);
    PlaceBeside(*device_window_, *window_);
    device_window_->show();
  }
  return true;
}

bool QuorvexApp::PlugSimulatedDevices(std::string& error) {
  sim::VirtualMouse& mouse = *devices_.mouse;
  // A missing file is the first run: the mouse starts from factory memory.
  std::string problem;
  switch (command_line_.sim_state.empty() ? sim::VirtualMouse::StateLoad::kMissing
                                          : mouse.LoadStateFile(command_line_.sim_state, problem)) {
    case sim::VirtualMouse::StateLoad::kRefused:
      error = sim::StatePathRefusal(command_line_.sim_state, problem);
      command_line_.sim_state.clear();  // never replaced at the end either
      return false;
    case sim::VirtualMouse::StateLoad::kDamaged:
      PrintError("starting from factory memory: " + command_line_.sim_state + ": " + problem);
      break;
    default:
      break;
  }

  return sim::ApplySimScenario(mouse, command_line_.sim_devices, error);
}

int QuorvexApp::Run() {
  if (!window_) return 1;
  window_->RunMain(startup_.hidden);
  Shutdown();
  return state_saved_ ? 0 : 1;
}

void QuorvexApp::RequestEnd() {
  if (window_ && !shut_down_) window_->PostMessage(kMsgEnd, 0, kEndMagic);
}

void QuorvexApp::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  if (device_window_) device_window_->hide();
  // Stops the events and the worker (the command in flight finishes) and removes the tray icon.
  if (window_) window_->CloseDialog();
  tray_.RemoveTrayIcon();
  if (devices_.mouse) {
    devices_.mouse->SetDeviceChangeCallback(nullptr);
    std::string why;
    if (!command_line_.sim_state.empty() &&
        !devices_.mouse->SaveState(command_line_.sim_state, &why)) {
      PrintError("could not save the virtual mouse's memory to " + command_line_.sim_state + ": " +
                 why);
      state_saved_ = false;
    }
  }
}

bool QuorvexApp::HomeShowsMouseOnline() {
  if (!window_) return false;
  const int title = window_->ConnectionTitleId();
  return (title == 51 || title == 52) && window_->PagesShown() && window_->Tasks().Empty() &&
         !window_->IsBusy();
}

int RunQuorvex(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  CommandLine command_line;
  std::string error;
  if (!ParseCommandLine(args, command_line, error)) {
    PrintError(error);
    std::fprintf(stderr, "Try 'quorvex --help'.\n");
    return 2;
  }
  if (command_line.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (command_line.version) {
    const std::string program = ProgramFolder();
    const Catalogue catalogue = ReadCatalogue(CataloguePath(program), program + "skins/", "");
    if (catalogue.software.version.empty()) {
      PrintError("no version: " + CataloguePath(program) + " cannot be read");
      return 1;
    }
    std::printf("quorvex %s\n", catalogue.software.version.c_str());
    return 0;
  }
  // Only a new file or the virtual mouse's own state file is used, and refused before the run.
  if (!command_line.sim_state.empty()) {
    const sim::StatePath state = sim::InspectStatePath(command_line.sim_state);
    if (state.kind == sim::StatePath::kRefused) {
      PrintError(sim::StatePathRefusal(command_line.sim_state, state.problem));
      return 2;
    }
  }

  StartupOptions options;
  options.arguments = command_line.arguments;
  // A run on the virtual mouse keeps its data and settings apart from the real mouse's.
  std::unique_ptr<SimulationFolders> sim_folders;
  if (command_line.simulate) {
    sim_folders = SimulationFolders::Make(command_line.sim_state, error);
    if (!sim_folders) {
      PrintError(error);
      return 1;
    }
    sim_folders->ApplyTo(options.environment);
  }
  StartupResult startup = RunStartup(options);
  switch (startup.outcome) {
    case StartupOutcome::kRun:
      break;
    case StartupOutcome::kOtherActivated:
      if (!command_line.screenshot_dir.empty()) {
        PrintError("another instance is running; the screenshots need a run of their own");
        return 1;
      }
      return 0;
    case StartupOutcome::kOtherQuit:
      return 0;
    case StartupOutcome::kNothingToQuit:
      PrintError("no running instance to quit");
      return 1;
  }
  if (!HasDisplay(args)) {
    PrintError("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorvex"));
  QApplication::setApplicationDisplayName(ToQString(AppContext::Get().application_name()));
  // The id of the installed desktop entry: Wayland compositors find the window's name and
  // icon through it.
  QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvex.Quorvex"));
  QApplication::setWindowIcon(AppIcon());

  int code = 1;
  {
    QuorvexApp quorvex(command_line, startup);
    SignalWatch signal_watch(quorvex);
    if (!quorvex.Create(error)) {
      PrintError(error);
      return 1;
    }
    std::unique_ptr<ScreenshotTour> tour;
    if (!command_line.screenshot_dir.empty())
      tour = std::make_unique<ScreenshotTour>(quorvex, command_line.screenshot_dir);
    code = quorvex.Run();
    if (tour) code = tour->Failures() == 0 ? 0 : 1;
  }
  return code;
}

}  // namespace qv::gui
