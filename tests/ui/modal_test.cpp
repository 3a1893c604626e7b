// Modal runs go through the host; the scripted host answers them and records what was asked.
#include <gtest/gtest.h>

#include <string>

#include "ui/dui.h"
#include "support/ui_test_support.h"

namespace {

using qv::test::RecordingDialog;
using qv::test::TestHost;

// A dialog that ends itself from its controls, as the palette dialog does.
class PaletteDlg : public DUI::MDialog {
 public:
  // The name given here is what AnswerModal("PaletteDlg") matches.
  std::string GetWindowClassName() const override { return "PaletteDlg"; }
  // The palette opens showing the preset colour, which a script can check before picking.
  void InitUI() override {
    auto* palette = CreateControlAs<DUI::MPalette>("MPalette", 32, {30, 60, 200, 220});
    palette->SetSelectColor(preset);
    CreateControl("MButton", 48, {});
    CreateControl("CImageButton", 31, {});
  }
  int OnMessage(int id, int code, int) override {
    if (id == 32 && code == DUI::kNotifyPalette)
      colour = GetControlAs<DUI::MPalette>(32)->GetSelectColor();
    // OK, from id 48, ends the run with the dialog's OK path.
    if (id == 48 && code == DUI::kNotifyActivate) DoOK();
    if (id == 31 && code == DUI::kNotifyActivate) {
      // The colour is cleared before the cancel, so a close never leaves a picked colour behind.
      colour = 0;
      DoCancel();
    }
    return 1;
  }
  std::uint32_t preset = 0;
  std::uint32_t colour = 0;
};

// Opens the palette modally from a control, like the DPI page's colour click.
class PageDlg : public RecordingDialog {
 public:
  int OnMessage(int id, int code, int value) override {
    RecordingDialog::OnMessage(id, code, value);
    if (id == 116 && code == DUI::kNotifyRightClick) {
      // The modal run happens inside this notification handler, so the host's script runs while
      // the page is still handling the click.
      PaletteDlg palette;
      palette.preset = 255;
      palette.Create(this, "PaletteDlg", 0x96000000u, 0, {0, 0, 330, 320});
      palette.CenterWindow(this);
      const int result = palette.ShowModal(1);
      // The colour is taken only on kIdOk; every other result gives 0.
      picked = result == DUI::kIdOk ? palette.colour : 0;
    }
    return 1;
  }
  // Starts at 1 so that a test can see it set to 0 by a cancelled run.
  std::uint32_t picked = 1;
};

TEST(ScriptedHost, MessageBoxAnswersAndRecordsTheQuestion) {
  TestHost host;
  host.AnswerMessageBox(DUI::kIdOk);
  host.AnswerMessageBox(DUI::kIdCancel);
  RecordingDialog owner;
  // The results 1 and 2 are the values queued as kIdOk and kIdCancel, handed out in order.
  EXPECT_EQ(DUI::Manager::Host().MessageBox({&owner, 4, "Reset", "Reset all buttons?"}), 1);
  EXPECT_EQ(DUI::Manager::Host().MessageBox({&owner, 4, "Reset", "Again?"}), 2);
  ASSERT_EQ(host.message_boxes().size(), 2u);
  EXPECT_EQ(host.message_boxes()[0].caption, "Reset");
  EXPECT_EQ(host.message_boxes()[0].text, "Reset all buttons?");
  EXPECT_EQ(host.message_boxes()[0].kind, 4);
  // Both queued answers were used.
  EXPECT_EQ(host.PendingAnswers(), 0u);
}

TEST(ScriptedHost, FileDialogsReturnThePathOrCancel) {
  TestHost host;
  host.AnswerFileDialog("/tmp/macro.xml");
  host.AnswerFileDialog(std::nullopt);
  DUI::FileDialogRequest save;
  save.save = true;
  save.filter_name = "Macro (*.xml)";
  save.pattern = "*.xml";
  EXPECT_EQ(DUI::Manager::Host().FileDialog(save), "/tmp/macro.xml");
  // The second, default request takes the queued nullopt, which stands for a cancel.
  EXPECT_EQ(DUI::Manager::Host().FileDialog(DUI::FileDialogRequest{}), std::nullopt);
  EXPECT_TRUE(host.file_dialogs()[0].save);
  EXPECT_EQ(host.file_dialogs()[0].filter_name, "Macro (*.xml)");
  EXPECT_FALSE(host.file_dialogs()[1].save);
}

TEST(ScriptedHost, ChosenMenuCommandIsPostedToTheOwner) {
  TestHost host;
  RecordingDialog page;
  page.Create(nullptr, "page", 0, 0, {100, 100, 400, 400});
  host.AnswerMenu(102);
  host.AnswerMenu(0);

  DUI::MenuWnd menu;
  // The menu is opened at the page's client point (10, 20); with the page at (100, 100), the host
  // records the screen point (110, 120).
  menu.Create(&page, page.ClientToScreen({10, 20}), 1709, 150);
  menu.AddMenu("Import", 101);
  menu.AddMenu("Export", 102);
  EXPECT_EQ(menu.TrackMenu(), 102);
  // Both commands come from the host; only 102 is posted, as message 1709 with the command as
  // wparam.
  EXPECT_EQ(menu.TrackMenu(), 0);  // dismissed: nothing posted
  // The posted message reaches the page only when the queue is pumped.
  DUI::Manager::Pump();
  EXPECT_EQ(page.messages, (std::vector<RecordingDialog::Message>{{1709, 102, 0}}));
  ASSERT_EQ(host.menus().size(), 2u);
  EXPECT_EQ(host.menus()[0].at, (DUI::Point{110, 120}));
  EXPECT_EQ(host.menus()[0].width, 150);
  EXPECT_EQ(host.menus()[0].items.size(), 2u);
}

// The palette's modal run opens from inside the page's own notification handler, and the host
// drives it through scripts.
TEST(ScriptedHost, NestedModalRunsTheScriptAgainstTheDialog) {
  TestHost host;
  PageDlg page;
  page.Create(nullptr, "main", 0, 0, {0, 0, 1300, 788});
  page.CreateControlAs<DUI::DPIControl>("DPIControl", 116, {})->AddItem(800, 0xF1);

  // The user drags in the palette and presses OK.
  host.AnswerModal(
      "PaletteDlg",
      [](DUI::MWindow& w) {
        auto& dlg = dynamic_cast<PaletteDlg&>(w);
        EXPECT_EQ(dlg.GetControlAs<DUI::MPalette>(32)->GetSelectColor(), 255u);  // preset shown
        EXPECT_TRUE(dlg.PickColor(32, 0x00FF00, false));
        EXPECT_TRUE(dlg.Click(48));
      },
      DUI::kIdNone);
  // The colour click reaches PageDlg::OnMessage, which opens the palette, and the picked green is
  // returned as the result.
  ASSERT_TRUE(page.GetControlAs<DUI::DPIControl>(116)->UserClickColor(0));
  EXPECT_EQ(page.picked, 0x00FF00u);

  // Closed with the close button: no colour, whatever was picked.
  host.AnswerModal("PaletteDlg", [](DUI::MWindow& w) {
    auto& dlg = dynamic_cast<DUI::MDialog&>(w);
    dlg.PickColor(32, 0x0000FF, false);
    dlg.Click(31);
  });
  ASSERT_TRUE(page.GetControlAs<DUI::DPIControl>(116)->UserClickColor(0));
  EXPECT_EQ(page.picked, 0u);

  ASSERT_EQ(host.modal_runs().size(), 2u);
  EXPECT_EQ(host.modal_runs()[0].class_name, "PaletteDlg");
  // Each modal run is recorded with the result the window ended with: OK first, then the cancel.
  EXPECT_EQ(host.modal_runs()[0].result, DUI::kIdOk);
  EXPECT_EQ(host.modal_runs()[1].result, DUI::kIdCancel);
  EXPECT_TRUE(host.failures().empty());
}

TEST(ScriptedHost, ScriptedEndResultAppliesWhenTheScriptLeavesTheDialogOpen) {
  TestHost host;
  RecordingDialog dlg;
  dlg.Create(nullptr, "About Window", 0x96000000u, 0, {0, 0, 500, 300});
  // An empty script leaves the dialog open, so end_result kIdCancel is what ends it.
  host.AnswerModal("About Window", {}, DUI::kIdCancel);
  EXPECT_EQ(dlg.ShowModal(1), DUI::kIdCancel);
  // Show 0 runs a window created visible hidden (start in the tray).
  host.AnswerModal("About Window", [](DUI::MWindow& w) { EXPECT_FALSE(w.IsVisible()); });
  // The default end_result kIdOk ends the hidden run.
  EXPECT_EQ(dlg.ShowModal(0), DUI::kIdOk);
  EXPECT_FALSE(dlg.IsVisible());
  EXPECT_FALSE(dlg.IsModalRunning());
}

// A plain ScriptedHost with a collecting handler is used, so failures are counted instead of
// failing the test.
TEST(ScriptedHost, UnansweredRequestsFailClearlyAndCancel) {
  DUI::ScriptedHost host;
  DUI::ScopedHost scope(host);
  std::vector<std::string> reported;
  host.SetFailureHandler([&](const std::string& m) { reported.push_back(m); });

  RecordingDialog dlg;
  dlg.Create(nullptr, "RecordEditDlg", 0x96000000u, 0, {0, 0, 360, 150});
  // Each of the four requests has no answer, making reports 0 to 3.
  EXPECT_EQ(dlg.ShowModal(1), DUI::kIdCancel);
  EXPECT_EQ(host.MessageBox({nullptr, 0, "Macro", "Too many events"}), DUI::kIdCancel);
  EXPECT_EQ(host.FileDialog({}), std::nullopt);
  EXPECT_EQ(host.TrackPopupMenu({nullptr, {}, 120, {{"Top", 100}}}), 0);

  // A script for another dialog does not answer this one, and a script that leaves its
  // dialog open with no end result is reported too.
  host.AnswerModal("PaletteDlg");
  // The front answer names another dialog, which is report 4; that answer is used up.
  EXPECT_EQ(dlg.ShowModal(1), DUI::kIdCancel);
  host.AnswerModal("RecordEditDlg", {}, DUI::kIdNone);
  // The script leaves the dialog open with kIdNone, which is report 5; the host cancels it.
  EXPECT_EQ(dlg.ShowModal(1), DUI::kIdCancel);
  // A menu command the menu does not offer cannot be chosen.
  host.AnswerMenu(104);
  // Command 104 is not offered by the menu, which is report 6.
  EXPECT_EQ(host.TrackPopupMenu({nullptr, {}, 120, {{"Top", 100}}}), 0);

  ASSERT_EQ(reported.size(), 7u);
  EXPECT_NE(reported[0].find("RecordEditDlg"), std::string::npos);
  EXPECT_NE(reported[1].find("Too many events"), std::string::npos);
  EXPECT_NE(reported[4].find("PaletteDlg"), std::string::npos);
  EXPECT_NE(reported[5].find("did not end"), std::string::npos);
  EXPECT_EQ(host.failures(), reported);
  // Nothing is left queued, because even the mismatched answer was consumed.
  EXPECT_EQ(host.PendingAnswers(), 0u);
}

// A posted close with a code ends a running modal run with that code.
TEST(Window, PostedCloseEndsAModalRunWithItsCode) {
  // Closing transient windows after a device change posts WM_CLOSE with 2 to a message box.
  TestHost host;
  RecordingDialog box;
  box.Create(nullptr, "MessageBox", 0x96000000u, 0x80u, {0, 0, 430, 230});
  EXPECT_EQ(DUI::Manager::FindWindow("MessageBox"), &box);
  host.AnswerModal(
      "MessageBox",
      [](DUI::MWindow& w) {
        // Posting only queues the close; the run ends when Pump delivers it.
        DUI::Manager::FindWindow("MessageBox")->PostMessage(DUI::kWmClose, 2);
        EXPECT_FALSE(w.IsModalEnded());
        DUI::Manager::Pump();
      },
      DUI::kIdNone);
  // The code 2 from the close becomes the modal result, since kIdNone left ending to the script.
  EXPECT_EQ(box.ShowModal(1), 2);
  box.DestroyWindow();
  EXPECT_EQ(DUI::Manager::FindWindow("MessageBox"), nullptr);
}

// Create runs InitUI and UISize once each and refuses a second call; centring uses the work area.
TEST(Window, CreateRunsInitialisationAndCentres) {
  struct Dlg : DUI::MDialog {
    void InitUI() override { CreateControl("MText", 31, {}); }
    void UISize() override { ++sized; }
    int sized = 0;
  } dlg;
  DUI::Manager::SetWorkArea({0, 0, 1920, 1040});
  EXPECT_NE(dlg.Create(nullptr, "x", 0x96000000u, 0, {0, 0, 500, 200}), 0u);
  EXPECT_EQ(dlg.Create(nullptr, "x", 0, 0, {}), 0u);  // only once
  EXPECT_NE(dlg.GetControl(31), nullptr);
  EXPECT_EQ(dlg.sized, 1);
  EXPECT_TRUE(dlg.IsVisible());  // WS_VISIBLE in the style
  dlg.CenterWindow();
  // The window is centred on the 1920 by 1040 work area: (1920 - 500) / 2 = 710 and (1040 - 200) /
  // 2 = 420.
  EXPECT_EQ(dlg.GetWindowRect(), (DUI::Rect{710, 420, 1210, 620}));
  EXPECT_EQ(dlg.GetClientRect(), (DUI::Rect{0, 0, 500, 200}));
}

}  // namespace
