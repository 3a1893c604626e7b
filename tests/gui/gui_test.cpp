/*
 * Drives the renderer and its Qt widgets through the gallery dialog, small dialogs of its own, and
 * the tray icon. Each RendererTest builds a renderer, a modal host set as the DUI manager's host
 * and a started render loop, then opens a gallery and waits until its widget shows; TearDown takes
 * these down in reverse. Model changes, including those made on worker threads, are queued and
 * reach the widgets only when the UI thread pumps them, so tests wait with WaitFor or call
 * PumpNow. Input is simulated with QTest at points taken from control rects, and outcomes are read
 * from the gallery's message log.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "gui/dialog_widget.h"
#include "gui/gallery_dialog.h"
#include "gui/qt_modal_host.h"
#include "gui/renderer.h"
#include "gui/screenshot.h"
#include "gui/theme.h"
#include "gui/tray_icon.h"
#include "gui_support.h"

namespace qv::gui {
namespace {

using test::WaitFor;
using G = GalleryDialog;

// Scans the whole log, so a match anywhere in it counts; tests that need the latest message read
// Messages().back() instead.
bool Received(const G& g, int id, int code) {
  for (const G::Message& m : g.Messages()) {
    if (m.id == id && m.code == code) return true;
  }
  return false;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    renderer_ = std::make_unique<Renderer>();
    host_ = std::make_unique<QtModalHost>(*renderer_);
    DUI::Manager::SetHost(host_.get());
    renderer_->Start();
    gallery_.reset(CreateGallery());
    // The widget appears only after the renderer has processed the gallery, so its creation is
    // awaited rather than assumed.
    ASSERT_TRUE(WaitFor([&] { return Widget() != nullptr && Widget()->isVisible(); }));
  }
  void TearDown() override {
    // The gallery goes first while the renderer still runs, and the host is unset before it is
    // destroyed.
    gallery_.reset();
    renderer_->Stop();
    DUI::Manager::SetHost(nullptr);
    host_.reset();
    renderer_.reset();
  }
  DialogWidget* Widget() { return renderer_->WidgetFor(gallery_.get()); }
  // A left click in the middle of a control, as the user makes it.
  void ClickControl(int id) {
    // An empty rect means the control has no place on screen; asserting here avoids clicking at
    // the widget's origin.
    const QRect r = Widget()->ControlRect(id);
    ASSERT_FALSE(r.isEmpty()) << id;
    QTest::mouseClick(Widget(), Qt::LeftButton, Qt::NoModifier, r.center());
  }

  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<QtModalHost> host_;
  std::unique_ptr<G> gallery_;
};

TEST_F(RendererTest, WindowIsScaledUniformlyToFitTheScreen) {
  DialogWidget* w = Widget();
  const double aspect = static_cast<double>(w->width()) / w->height();
  // The model window is 1300 x 788, so a uniform scale keeps the ratio near 1.650; Scale never
  // exceeds 1, so the window is only ever shrunk.
  EXPECT_NEAR(aspect, 1300.0 / 788.0, 0.01);
  EXPECT_LE(w->Scale(), 1.0);
  // Model coordinates map to widget coordinates and back.
  const QPointF model(650, 394);
  // A 1 x 1 rect at the model centre is mapped to widget space and its corner back, which must
  // land on x 650 again.
  EXPECT_NEAR(w->ToModel(w->ToWidget(QRectF(model, QSizeF(1, 1))).topLeft()).x(), 650, 0.01);
}

// State changed on a worker thread reaches the widgets through the queue, in order.
TEST_F(RendererTest, WorkerChangesReachTheWidgets) {
  gallery_->ShowPage(2);  // performance: holds the sleep-time edit
  QLineEdit* sleep = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    sleep = Widget()->EditorOf(G::kSleepEdit);
    return sleep != nullptr && sleep->isVisible();
  }));
  std::thread worker([&] {
    gallery_->GetControlAs<DUI::MEdit>(G::kSleepEdit)->SetTitle("15");
    gallery_->GetControlAs<DUI::MEdit>(G::kSleepEdit)->SetTitle("25");
    gallery_->SetTitle("Quorvex - worker");
    gallery_->GetControl(G::kApply)->SetVisible(false);
  });
  // Joining before waiting queues all four changes before the UI thread applies any, so seeing
  // "25" shows the later title wins.
  worker.join();
  EXPECT_TRUE(WaitFor([&] { return sleep->text() == "25"; }));
  EXPECT_EQ(Widget()->windowTitle(), "Quorvex - worker");
  // A hidden page takes its editors with it.
  std::thread([&] { gallery_->GetControl(G::kDpiPage)->SetVisible(false); }).join();
  EXPECT_TRUE(WaitFor([&] { return !sleep->isVisible(); }));
  std::thread([&] { gallery_->ShowWindow(DUI::kSwHide); }).join();
  EXPECT_TRUE(WaitFor([&] { return !Widget()->isVisible(); }));
}

// The worker goes on changing the model while the UI thread applies what it queued: nothing is
// read outside the model's lock, and the last change is the one shown.
TEST_F(RendererTest, UiThreadAppliesWhileTheWorkerChanges) {
  gallery_->ShowPage(2);
  QLineEdit* sleep = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    sleep = Widget()->EditorOf(G::kSleepEdit);
    return sleep != nullptr && sleep->isVisible();
  }));
  renderer_->PumpNow();  // nothing pending: the worker asks for the pumps itself
  std::atomic<bool> shown{false};
  std::thread worker([&] {
    auto* edit = gallery_->GetControlAs<DUI::MEdit>(G::kSleepEdit);
    // 200 titles in quick succession; the UI thread may apply them in batches, but only the last,
    // "200", must be what stays shown.
    for (int i = 1; i <= 200; ++i) edit->SetTitle(std::to_string(i));
    // Still running while the UI thread applies: only the queue orders the two threads.
    while (!shown.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // A longer limit, since up to 200 queued changes may be applied before the last one shows.
  EXPECT_TRUE(WaitFor([&] { return sleep->text() == "200"; }, 10000));
  shown = true;
  worker.join();
}

TEST_F(RendererTest, ClicksBecomeNotifications) {
  gallery_->ShowPage(2);
  ASSERT_TRUE(WaitFor([&] { return !Widget()->ControlRect(G::kApply).isEmpty(); }));
  ClickControl(G::kApply);
  // Checked right after the click without waiting, so the notification is recorded while the click
  // is handled.
  EXPECT_TRUE(Received(*gallery_, G::kApply, DUI::kNotifyActivate));

  // A disabled button notifies nothing.
  gallery_->GetControl(G::kApply)->SetEnabled(false);
  const std::size_t before = gallery_->Messages().size();
  ClickControl(G::kApply);
  EXPECT_EQ(gallery_->Messages().size(), before);

  // A radio button checks itself and unchecks its group.
  ClickControl(G::kLod2);
  EXPECT_EQ(gallery_->GetControlAs<DUI::MButton>(G::kLod2)->GetCheck(), 1);
  EXPECT_EQ(gallery_->GetControlAs<DUI::MButton>(G::kLod1)->GetCheck(), 0);

  // A press that ends outside the control is not a click.
  const std::size_t count = gallery_->Messages().size();
  const QRect wake = Widget()->ControlRect(G::kWake);
  QTest::mousePress(Widget(), Qt::LeftButton, Qt::NoModifier, wake.center());
  // The release lands 200 px below the press, outside the control, so no click is reported.
  QTest::mouseRelease(Widget(), Qt::LeftButton, Qt::NoModifier, wake.center() + QPoint(0, 200));
  EXPECT_EQ(gallery_->Messages().size(), count);
}

TEST_F(RendererTest, ItemsOfListsAndTabsAreChosenWhereTheyAreDrawn) {
  // The third tab item sits 2 x 60 below the first.
  const QRect tabs = Widget()->ControlRect(G::kTabs);
  const double s = Widget()->Scale();
  QTest::mouseClick(Widget(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(tabs.center().x(), tabs.top() + static_cast<int>((2 * 60 + 30) * s)));
  auto* tab_ctrl = gallery_->GetControlAs<DUI::MTabCtrl>(G::kTabs);
  EXPECT_EQ(tab_ctrl->GetSelectItem(), 2);
  EXPECT_TRUE(gallery_->GetControl(G::kDpiPage)->IsShown());
  EXPECT_FALSE(gallery_->GetControl(G::kHomePage)->IsShown());

  // DPI stages: the body selects, the swatch reports a colour click (9) without selecting.
  auto* stages = gallery_->GetControlAs<DUI::DPIControl>(G::kDpiStages);
  // The colour swatch of item 4, in model coordinates, is converted to widget coordinates before
  // clicking.
  const QRectF swatch = Widget()->ToWidget(ItemPartRect(*stages, 4, kPartColour, 0));
  QTest::mouseClick(Widget(), Qt::LeftButton, Qt::NoModifier, swatch.center().toPoint());
  EXPECT_EQ(stages->GetColorIndex(), 4);
  EXPECT_EQ(stages->GetSelectItem(), 2);
  const QRectF body = Widget()->ToWidget(ItemRects(*stages, 0)[4]);
  QTest::mouseClick(Widget(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(static_cast<int>(body.left() + 6), static_cast<int>(body.bottom() - 6)));
  EXPECT_EQ(stages->GetSelectItem(), 4);
  // The swatch click is logged under kNotifyRightClick and the body click under kNotifyActivate.
  EXPECT_TRUE(Received(*gallery_, G::kDpiStages, DUI::kNotifyRightClick));
  EXPECT_TRUE(Received(*gallery_, G::kDpiStages, DUI::kNotifyActivate));

  // Report rates.
  auto* rates = gallery_->GetControlAs<DUI::ReporteCtrl>(G::kRates);
  QTest::mouseClick(Widget(), Qt::LeftButton, Qt::NoModifier,
                    Widget()->ToWidget(ItemRects(*rates, 0)[6]).center().toPoint());
  EXPECT_EQ(rates->GetSelectItem(), 6);
}

TEST_F(RendererTest, SliderDragMovesThenReleases) {
  gallery_->ShowPage(4);
  ASSERT_TRUE(WaitFor([&] { return gallery_->GetControl(G::kBrightness)->IsShown(); }));
  auto* slider = gallery_->GetControlAs<DUI::SliderBase>(G::kBrightness);
  const QRectF track = Widget()->ToWidget(SliderTrack(*slider));
  const int y = static_cast<int>(track.center().y());
  QTest::mousePress(Widget(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(static_cast<int>(track.left() + 1), y));
  // The move event is built by hand so that its buttons mask holds the left button, which makes it
  // a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(track.center().x(), y),
                   Widget()->mapToGlobal(QPointF(track.center().x(), y)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Widget(), &move);
  // The track centre maps to 2 and a release past the right end to 4, so the range here tops out
  // at 4.
  EXPECT_EQ(slider->GetProgress(), 2);
  EXPECT_TRUE(Received(*gallery_, G::kBrightness, DUI::kNotifySliderMoving));
  // While dragging only kNotifySliderMoving is sent; kNotifyActivate with the final value comes at
  // release.
  EXPECT_FALSE(Received(*gallery_, G::kBrightness, DUI::kNotifyActivate));
  // Released past the end: clamped to the top of the range.
  QTest::mouseRelease(Widget(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(track.right() + 40), y));
  EXPECT_EQ(slider->GetProgress(), 4);
  const std::vector<G::Message> m = gallery_->Messages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back().id, G::kBrightness);
  EXPECT_EQ(m.back().code, DUI::kNotifyActivate);
  EXPECT_EQ(m.back().value, 4);
}

TEST_F(RendererTest, TypingIntoAnEditNotifiesAndFocusEndsTheEdit) {
  gallery_->ShowPage(2);
  QLineEdit* edit = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    edit = Widget()->EditorOf(G::kSleepEdit);
    return edit != nullptr && edit->isVisible();
  }));
  // The window is activated before focus is set, and focus gain is awaited as a notification, not
  // assumed.
  Widget()->activateWindow();
  edit->setFocus();
  ASSERT_TRUE(WaitFor([&] { return Received(*gallery_, G::kSleepEdit, DUI::kNotifyFocusGained); }));
  edit->selectAll();
  // The x is rejected by the number field, leaving "45" in the model.
  QTest::keyClicks(edit, "4x5");
  // The number field keeps digits only; the editor shows what the model holds.
  EXPECT_EQ(gallery_->GetControlAs<DUI::MEdit>(G::kSleepEdit)->GetTitle(), "45");
  EXPECT_TRUE(WaitFor([&] { return edit->text() == "45"; }));
  EXPECT_TRUE(Received(*gallery_, G::kSleepEdit, DUI::kNotifyTextChanged));
  // Return ends the edit and clears the dialog's focus control.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(Received(*gallery_, G::kSleepEdit, DUI::kNotifyEditEnded));
  EXPECT_EQ(gallery_->GetFocusControl(), nullptr);
}

// A modal run is a nested loop that ends when the dialog ends itself.
TEST_F(RendererTest, MessageBoxRunsUntilItsButtonIsClicked) {
  // Each row gives the box kind, the control clicked and the result MessageBox must return.
  for (const auto& [kind, button, expected] :
       {std::tuple{4, 34, int{DUI::kIdCancel}}, std::tuple{4, 33, int{DUI::kIdOk}},
        std::tuple{0, 33, int{DUI::kIdOk}}}) {
    bool clicked = false;
    // The timer fires inside the nested loop MessageBox runs, 50 ms after it starts; the
    // init-capture copies the bound button into the lambda.
    QTimer::singleShot(50, [&, button = button] {
      DUI::MWindow* box = DUI::Manager::FindWindow("MessageBox");
      ASSERT_NE(box, nullptr);
      DialogWidget* w = renderer_->WidgetFor(box);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(w->isVisible());
      QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->ControlRect(button).center());
      clicked = true;
    });
    DUI::MessageBoxRequest request{gallery_.get(), kind, "Caption", "Text"};
    EXPECT_EQ(DUI::Manager::Host().MessageBox(request), expected) << kind << ' ' << button;
    EXPECT_TRUE(clicked);
    // The box window is gone once MessageBox has returned.
    EXPECT_EQ(DUI::Manager::FindWindow("MessageBox"), nullptr);
  }
}

class TimerDialog : public DUI::MDialog {
 public:
  void OnTimer(int id) override {
    if (id == 7) ++fired;
    // KillTimer is called from inside OnTimer itself on the second firing.
    if (fired == 2) KillTimer(7);
  }
  std::atomic<int> fired{0};
  std::vector<KeyInput> keys;
};

TEST_F(RendererTest, TimersFireOnTheUiThreadUntilKilled) {
  TimerDialog d;
  d.Create(nullptr, "Timers", 0x90000000u, 0, DUI::Rect{0, 0, 300, 200});
  d.SetTimer(7, 5);
  EXPECT_TRUE(WaitFor([&] { return d.fired == 2; }));
  // The loop keeps running for 40 ms more, and the count must still be 2, so the kill made inside
  // the handler took effect.
  QTest::qWait(40);
  EXPECT_EQ(d.fired, 2);
}

// While a capture runs the window's keys reach the sink as the keyboard gave them (position,
// keysym, auto-repeat) and nothing else acts on them: Escape does not close a small dialog,
// Tab moves no focus. Once it ends, Escape closes the dialog again.
TEST_F(RendererTest, KeyboardCaptureTakesEveryKeyOfTheWindow) {
  TimerDialog d;
  d.Create(nullptr, "Keys", 0x90000000u, 0, DUI::Rect{0, 0, 300, 200});
  d.CreateControl("MEdit", 5, DUI::Rect{10, 10, 200, 40});
  d.CreateControl("MEdit", 6, DUI::Rect{10, 60, 200, 90});
  d.ShowWindow(1);
  std::vector<DUI::MWindow::KeyInput> keys;
  d.SetKeyboardCapture([&keys](const DUI::MWindow::KeyInput& key) { keys.push_back(key); });
  // Capture and focus each reach the widget only through a pump, so both are applied before any
  // key is sent.
  renderer_->PumpNow();
  d.SetFocusControl(5);
  renderer_->PumpNow();
  DialogWidget* w = renderer_->WidgetFor(&d);
  ASSERT_NE(w, nullptr);
  // Keys go to the focused editor if there is one, since the capture must take keys even from a
  // child holding focus.
  QWidget* target = w->focusWidget() != nullptr ? w->focusWidget() : w;
  auto send = [&](QEvent::Type type, int key, quint32 scan, quint32 keysym, bool repeat) {
    QKeyEvent e(type, key, Qt::NoModifier, scan, keysym, 0, QString(), repeat);
    QApplication::sendEvent(target, &e);
  };
  // The native scan code is the xkb keycode, the evdev code plus 8, so key 21 arrives as 29.
  send(QEvent::KeyPress, Qt::Key_Z, 21 + 8, 0x7A, false);  // the German Z: US Y position
  send(QEvent::KeyPress, Qt::Key_Z, 21 + 8, 0x7A, true);
  send(QEvent::KeyRelease, Qt::Key_Z, 21 + 8, 0x7A, false);
  send(QEvent::KeyPress, Qt::Key_Escape, 1 + 8, 0xFF1B, false);
  send(QEvent::KeyPress, Qt::Key_Tab, 15 + 8, 0xFF09, false);
  // All five reach the sink: press, auto-repeat, release, Escape and Tab.
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].native_scan_code, 29u);
  EXPECT_EQ(keys[0].keysym, 0x7Au);
  EXPECT_EQ(keys[0].layout_name, "Z");
  EXPECT_FALSE(keys[0].up);
  EXPECT_FALSE(keys[0].auto_repeat);
  EXPECT_TRUE(keys[1].auto_repeat);
  EXPECT_TRUE(keys[2].up);
  EXPECT_EQ(keys[3].native_scan_code, 9u);
  EXPECT_EQ(keys[4].native_scan_code, 23u);
  // Tab moved no focus and Escape left the dialog open.
  EXPECT_EQ(d.GetFocusControl(), d.GetControl(5));
  EXPECT_TRUE(d.IsVisible());

  // Once the cleared capture is pumped through, B is no longer recorded.
  d.SetKeyboardCapture(nullptr);
  renderer_->PumpNow();
  send(QEvent::KeyPress, Qt::Key_B, 48 + 8, 0x62, false);
  EXPECT_EQ(keys.size(), 5u);
}

// A window destroyed by its owner takes its widget along; a later pump touches nothing.
TEST_F(RendererTest, DeletedWindowDropsItsWidget) {
  auto d = std::make_unique<TimerDialog>();
  d->Create(nullptr, "Short", 0x90000000u, 0, DUI::Rect{0, 0, 300, 200});
  d->CreateControl("MText", 5, DUI::Rect{0, 0, 100, 20});
  renderer_->PumpNow();
  QPointer<DialogWidget> w = renderer_->WidgetFor(d.get());
  ASSERT_FALSE(w.isNull());
  // Queued but not yet pumped when the dialog is destroyed just below.
  d->GetControlAs<DUI::MText>(5)->SetTitle("queued, never applied");
  d.reset();
  ASSERT_FALSE(w.isNull());
  // The widget survives its window only hidden and detached, with Window() null.
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->Window(), nullptr);
  renderer_->PumpNow();
  // The widget is removed by a deferred delete, which WaitFor delivers.
  EXPECT_TRUE(WaitFor([&] { return w.isNull(); }));
}

TEST_F(RendererTest, AColourPreviewShowsBlackToo) {
  // Selecting the tab directly shows the lighting page without a click.
  ASSERT_TRUE(gallery_->GetControlAs<DUI::MTabCtrl>(G::kTabs)->SetSelectItem(4));  // lighting
  auto* preview = gallery_->GetControlAs<DUI::CArea>(G::kPreview);
  const auto centre = [&] {
    renderer_->PumpNow();
    const QImage image = Widget()->grab().toImage();
    const QPointF at =
        QPointF(Widget()->ControlRect(G::kPreview).center()) * image.devicePixelRatio();
    return image.pixelColor(at.toPoint());
  };
  // 0x0000FF shows as red, so the colour's low byte is red.
  preview->SetTransparent(0, 0, 0x0000FF);
  EXPECT_EQ(centre(), QColor(255, 0, 0));
  preview->SetTransparent(0, 0, 0);
  // A colour of 0 must still be drawn as black rather than treated as no colour.
  EXPECT_EQ(centre(), QColor(0, 0, 0));
}

TEST_F(RendererTest, ScreenshotIsSavedAtTheWidgetSize) {
  const std::string path = testing::TempDir() + "/gallery.png";
  ASSERT_TRUE(SaveWindowPng(*renderer_, *gallery_, path));
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), static_cast<int>(Widget()->width() * Widget()->devicePixelRatio()));
  // A path in a missing folder makes the save return false.
  EXPECT_FALSE(SaveWindowPng(*renderer_, *gallery_, "/nonexistent/dir/x.png"));
}

TEST(Tray, ClicksReachTheHandlerAndTheTooltipIsCut) {
  test::App();
  TrayIcon tray;
  std::vector<int> clicks;
  tray.SetHandler([&](int click) { clicks.push_back(click); });
  tray.SetTrayIcon(std::string(140, 'x'));
  EXPECT_TRUE(tray.IsShown());
  // A 140-character text is cut to 127 characters for the tooltip.
  EXPECT_EQ(tray.Tooltip().size(), 127u);
  tray.Activate(TrayIcon::kLeftDown);
  tray.Activate(TrayIcon::kRightUp);
  EXPECT_EQ(clicks, (std::vector<int>{0x0201, 0x0205}));
  tray.RemoveTrayIcon();
  EXPECT_FALSE(tray.IsShown());
}

TEST(Tray, HostMenuFollowsTheTextsAndPostsTheChosenCommand) {
  test::App();
  TrayIcon tray;
  std::string about = "About";
  std::vector<int> commands, clicks;
  tray.SetHandler([&](int click) { clicks.push_back(click); });
  // The entry callback is read again on each SetTrayIcon, so its texts can change between updates.
  tray.SetHostMenu([&] { return std::vector<TrayIcon::MenuEntry>{{about, 102}, {"Exit", 100}}; },
                   [&](int command) { commands.push_back(command); });
  tray.SetTrayIcon("Quorvex");
  ASSERT_NE(tray.HostMenu(), nullptr);
  const auto texts = [&] {
    std::vector<std::string> out;
    for (QAction* action : tray.HostMenu()->actions()) out.push_back(FromQString(action->text()));
    return out;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"About", "Exit"}));

  // A language change reaches the menu with the next update of the icon.
  about = "\u00dcber";
  // Updating the icon rebuilds the menu, which now shows the changed text.
  tray.SetTrayIcon("Quorvex");
  EXPECT_EQ(texts(), (std::vector<std::string>{"\u00dcber", "Exit"}));
  // Choosing Exit posts command 100 to the command callback and no click to the handler.
  tray.HostMenu()->actions().at(1)->trigger();
  EXPECT_EQ(commands, (std::vector<int>{100}));
  EXPECT_TRUE(clicks.empty());

  tray.RemoveTrayIcon();
  // Removing the icon also drops the host menu.
  EXPECT_EQ(tray.HostMenu(), nullptr);
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

TEST_F(RendererTest, MacroRowsOfferMoreAndRenameInPlace) {
  gallery_->ShowPage(3);
  auto* macros = gallery_->GetControlAs<DUI::MacroList>(G::kMacroList);
  ASSERT_TRUE(WaitFor([&] { return macros->IsShown(); }));
  // The "more" button of row 2 reports 5 with the row and selects nothing.
  const QPoint more = Widget()->ToWidget(ItemPartRect(*macros, 2, kPartMore, 0)).center().toPoint();
  QTest::mouseMove(Widget(), more);
  QTest::mouseClick(Widget(), Qt::LeftButton, Qt::NoModifier, more);
  ASSERT_FALSE(gallery_->Messages().empty());
  EXPECT_EQ(gallery_->Messages().back().code, DUI::kNotifyMore);
  EXPECT_EQ(gallery_->Messages().back().value, 2);
  // The current selection stays at row 0.
  EXPECT_EQ(macros->GetCurSel(), 0);

  // A double click on row 1 opens an editor over it; Return hands the new name to the page.
  const QPoint row = Widget()->ToWidget(ItemRects(*macros, 0)[1]).center().toPoint();
  QTest::mouseDClick(Widget(), Qt::LeftButton, Qt::NoModifier, row);
  QLineEdit* editor = nullptr;
  // The in-place editor is found as the visible line edit holding the row's current name.
  for (QLineEdit* e : Widget()->findChildren<QLineEdit*>()) {
    if (e->isVisible() && e->text() == "Quick scope") editor = e;
  }
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Flick");
  QTest::keyClick(editor, Qt::Key_Return);
  // Return writes "Flick" into row 1 and reports kNotifyEditEnded with value 1.
  EXPECT_EQ(macros->GetItemText(1), "Flick");
  EXPECT_EQ(gallery_->Messages().back().id, G::kMacroList);
  EXPECT_EQ(gallery_->Messages().back().code, DUI::kNotifyEditEnded);
  EXPECT_EQ(gallery_->Messages().back().value, 1);

  // Escape leaves the name alone and tells the page nothing.
  QTest::mouseDClick(Widget(), Qt::LeftButton, Qt::NoModifier, row);
  const std::size_t before = gallery_->Messages().size();
  for (QLineEdit* e : Widget()->findChildren<QLineEdit*>()) {
    if (e->isVisible() && e->text() == "Flick") {
      QTest::keyClicks(e, "zzz");
      QTest::keyClick(e, Qt::Key_Escape);
    }
  }
  QApplication::processEvents();
  EXPECT_EQ(macros->GetItemText(1), "Flick");
  const std::vector<G::Message> after = gallery_->Messages();
  // Only the messages logged after the Escape are checked, so the earlier rename's
  // kNotifyEditEnded does not count.
  for (std::size_t i = before; i < after.size(); ++i) {
    EXPECT_NE(after[i].code, DUI::kNotifyEditEnded);
  }
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

class SelfClosing : public DUI::MDialog {
 public:
  explicit SelfClosing(bool* gone) : gone_(gone) {}
  void InitUI() override { CreateControl("MButton", 1, DUI::Rect{10, 10, 110, 40}); }
  int OnMessage(int id, int code, int) override {
    if (id == 1 && code == DUI::kNotifyActivate) {
      *gone_ = true;
      // The dialog deletes itself while its own click is still being handled.
      delete this;  // a page may end its dialog for good from the click handler
    }
    return 1;
  }

 private:
  bool* gone_;
};

TEST_F(RendererTest, WindowDeletedInsideItsOwnClickIsSafe) {
  bool gone = false;
  auto* d = new SelfClosing(&gone);
  d->Create(nullptr, "SelfClosing", 0x90000000u, 0, DUI::Rect{0, 0, 300, 200});
  renderer_->PumpNow();
  QPointer<DialogWidget> w = renderer_->WidgetFor(d);
  ASSERT_FALSE(w.isNull());
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->ControlRect(1).center());
  EXPECT_TRUE(gone);
  // The widget of the deleted dialog goes away later through a deferred delete, which WaitFor
  // delivers.
  EXPECT_TRUE(WaitFor([&] { return w.isNull(); }));
}

}  // namespace
}  // namespace qv::gui
