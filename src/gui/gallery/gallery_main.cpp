// quorvex-gallery: every control kind of the renderer in one demo window.
//   quorvex-gallery                  show it
//   quorvex-gallery --shots DIR      save one PNG per page (and a message box) and quit
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "gui/dialog_widget.h"
#include "gui/gallery_dialog.h"
#include "gui/qt_modal_host.h"
#include "gui/renderer.h"
#include "gui/screenshot.h"
#include "gui/tray_icon.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorvex-gallery"));
  QApplication::setWindowIcon(qv::gui::AppIcon());
  qv::gui::Renderer renderer;
  qv::gui::QtModalHost host(renderer);
  DUI::Manager::SetHost(&host);
  renderer.Start();

  QString shots;
  const QStringList args = QApplication::arguments();
  // Screenshot mode needs an argument after --shots. A trailing --shots with no directory falls
  // back to the interactive window.
  const int at = static_cast<int>(args.indexOf(QStringLiteral("--shots")));
  if (at >= 0 && at + 1 < args.size()) shots = args.at(at + 1);

  std::unique_ptr<qv::gui::GalleryDialog> gallery(qv::gui::CreateGallery());
  if (shots.isEmpty()) {
    // Interactive mode: the modal run returns once the dialog ends, and the host is detached
    // before the renderer and host go out of scope.
    gallery->ShowModal(1);
    gallery->DestroyWindow();
    DUI::Manager::SetHost(nullptr);
    return 0;
  }

  QDir().mkpath(shots);
  static const char* kPages[] = {"home", "keys", "performance", "macros", "lighting", "settings"};
  int failures = 0;
  // Screenshots start 300 ms after the event loop begins, so the window has been shown. Everything
  // in this lambda runs inside app.exec.
  QTimer::singleShot(300, [&] {
    for (int i = 0; i < 6; ++i) {
      gallery->ShowPage(i);
      // The renderer pump and the event pass let the newly selected page be painted before the
      // grab.
      renderer.PumpNow();
      QApplication::processEvents();
      const std::string path = (shots + "/gallery-" + kPages[i] + ".png").toStdString();
      if (!qv::gui::SaveWindowPng(renderer, *gallery, path)) ++failures;
      std::printf("%s\n", path.c_str());
    }
    // The light-mode drop-down, open: pressed and released on the combo like a user.
    gallery->ShowPage(4);
    renderer.PumpNow();
    QApplication::processEvents();
    if (qv::gui::DialogWidget* w = renderer.WidgetFor(gallery.get())) {
      const QPointF combo = QRectF(w->ControlRect(qv::gui::GalleryDialog::kLightMode)).center();
      // This timer is armed before the click, so it fires while the popup is open however the
      // click returns. It grabs the active popup and closes it.
      QTimer::singleShot(300, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
          const std::string path = (shots + "/gallery-menu.png").toStdString();
          if (!qv::gui::SaveWidgetPng(*popup, path)) ++failures;
          std::printf("%s\n", path.c_str());
          popup->close();
        }
      });
      // The press and the release go to the combo's centre. The release reports no buttons held,
      // as a real release does.
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, combo, w->mapToGlobal(combo), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &click);
      }
    }
    // A message box over the window, grabbed while it runs.
    QTimer::singleShot(300, [&] {
      for (DUI::MWindow* w : DUI::Manager::GetWindows()) {
        if (w->IsCreated() && w->GetTitle() == "MessageBox") {
          const std::string path = (shots + "/gallery-message.png").toStdString();
          if (!qv::gui::SaveWindowPng(renderer, *w, path)) ++failures;
          std::printf("%s\n", path.c_str());
          w->EndModal(DUI::kIdOk);
        }
      }
    });
    DUI::MessageBoxRequest box;
    box.owner = gallery.get();
    box.kind = 4;
    box.caption = "Reset profile";
    box.text = "All buttons, macros and lighting of this profile go back to their defaults.";
    // Returns only after the timer above ends the box; the gallery is then destroyed and the loop
    // told to exit.
    DUI::Manager::Host().MessageBox(box);
    gallery->DestroyWindow();
    // exit, not quit: quit asks every window to close, and toolkit windows decide that themselves.
    QApplication::exit(failures == 0 ? 0 : 1);
  });
  app.exec();
  DUI::Manager::SetHost(nullptr);
  // The process reports failure if any PNG could not be saved.
  return failures == 0 ? 0 : 1;
}
