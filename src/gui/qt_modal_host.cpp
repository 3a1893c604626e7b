/*
 * Runs the toolkit's modal requests on Qt and keeps every open run on a stack in runs_, outermost
 * first. RunModal gets the window's widget from the renderer, sets its modality, pumps pending
 * changes and spins a QEventLoop. The loop runs until the renderer's modal-end handler calls
 * OnModalEnded, which marks that run ended, ends every run above it and quits its loop. File
 * dialogs and popup menus go through ExecNative, so a run ending below them can reject or close
 * them. Once the front run is marked ended, Ending makes every new request answer as cancelled (no
 * path, or command 0) at once.
 */
#include "gui/qt_modal_host.h"

#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenu>

#include "gui/dialog_widget.h"
#include "gui/renderer.h"
#include "gui/theme.h"

namespace qv::gui {
namespace {

// Button ids, distinct from the ids 30 to 32 of the icon and the two texts; OnMessage tells the
// buttons apart by these.
constexpr int kOkId = 33;
constexpr int kCancelId = 34;
constexpr int kCloseId = 35;

// The message box as a toolkit dialog, so it looks like every other window.
class MessageBoxDialog : public DUI::MDialog {
 public:
  MessageBoxDialog(const DUI::MessageBoxRequest& request, std::string ok, std::string cancel)
      : request_(request), ok_(std::move(ok)), cancel_(std::move(cancel)) {}

  std::string GetWindowClassName() const override { return "MessageBox"; }

  // w and h must match the size MessageBox creates the box at, or the buttons and texts land
  // outside it.
  void InitUI() override {
    const int w = 430;
    const int h = 230;
    CreateControl("MPicture", 30, DUI::Rect{20, 16, 44, 40}, "icon_info.png");
    auto* caption = CreateControlAs<DUI::MText>("MText", 31, DUI::Rect{54, 14, w - 60, 42});
    caption->SetFont({}, 16);
    caption->SetTitle(request_.caption);
    auto* text = CreateControlAs<DUI::MText>("MText", 32, DUI::Rect{24, 56, w - 24, h - 70});
    text->SetFont({}, 13);
    text->SetTextColor(0xFFB8C0CCu);
    text->SetTitle(request_.text);
    auto* close = CreateControlAs<DUI::MButton>(
        "CImageButton", kCloseId, DUI::Rect{w - 44, 14, w - 14, 44}, "sysbtn_close.png");
    (void)close;
    // Kinds 0 and 4 get buttons, and 4 adds Cancel; any other kind shows only the close button,
    // which answers as cancelled.
    if (request_.kind == 0 || request_.kind == 4) {
      const int bw = 110;
      const int top = h - 56;
      int right = w - 20;
      // Buttons are placed right to left: Cancel spans 300 to 410, then right drops by 122 to 288,
      // so OK spans 178 to 288 with a 12-pixel gap; without Cancel, OK spans 300 to 410.
      if (request_.kind == 4) {
        auto* cancel = CreateControlAs<DUI::MButton>("MButton2", kCancelId,
                                                     DUI::Rect{right - bw, top, right, top + 36});
        cancel->SetTitle(cancel_);
        right -= bw + 12;
      }
      auto* ok = CreateControlAs<DUI::MButton>(
          "MButton", kOkId, DUI::Rect{right - bw, top, right, top + 36}, "img_button.png");
      ok->SetTitle(ok_);
    }
  }

  // Returns 1 for any activation, even of a control that is not a button, and 0 for every other
  // notification.
  int OnMessage(int id, int code, int) override {
    if (code != DUI::kNotifyActivate) return 0;
    if (id == kOkId) DoOK();
    if (id == kCancelId || id == kCloseId) DoCancel();
    return 1;
  }

 private:
  DUI::MessageBoxRequest request_;
  std::string ok_;
  std::string cancel_;
};

// An empty pattern becomes "*" and an empty name gives the bare pattern; name "Images" with
// "*.png" gives "Images (*.png)". A name that already holds '(' is used as is and the pattern is
// dropped.
QString FilterOf(const DUI::FileDialogRequest& r) {
  QString name = ToQString(r.filter_name);
  const QString pattern = ToQString(r.pattern.empty() ? std::string("*") : r.pattern);
  if (name.isEmpty()) return pattern;
  if (!name.contains('(')) name += QStringLiteral(" (") + pattern + ')';
  return name;
}

}  // namespace

// The destructor clears this handler, so the renderer stops calling back into the host once it is
// gone.
QtModalHost::QtModalHost(Renderer& renderer) : renderer_(renderer) {
  renderer_.SetModalEndHandler([this](DUI::MWindow* window) { OnModalEnded(window); });
}

QtModalHost::~QtModalHost() {
  renderer_.SetModalEndHandler(nullptr);
}

void QtModalHost::SetButtonTexts(const std::string& ok, const std::string& cancel) {
  ok_ = ok;
  cancel_ = cancel;
}

// Only the outermost run's flag counts: an inner dialog ending still lets new requests open, while
// the main window's run ending stops them.
bool QtModalHost::Ending() const {
  return !runs_.empty() && runs_.front().ended;
}

// Searched from the outermost run in; a window with no run is ignored.
void QtModalHost::OnModalEnded(DUI::MWindow* window) {
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    if (runs_[i].window != window) continue;
    runs_[i].ended = true;
    EndRunsAbove(i);
    if (runs_[i].loop != nullptr) runs_[i].loop->quit();
    return;
  }
}

void QtModalHost::EndRunsAbove(std::size_t index) {
  // Innermost first; each returns as cancelled once the loops below it get control back.
  for (std::size_t i = runs_.size(); i-- > index + 1;) {
    Run& run = runs_[i];
    run.ended = true;
    if (run.loop != nullptr) run.loop->quit();
    // Qt dialogs and menus spin loops of their own, so they are rejected or closed to make their
    // exec return; a widget already destroyed reads as null and is skipped.
    if (auto* dialog = qobject_cast<QDialog*>(run.native.data())) {
      dialog->reject();
    } else if (auto* menu = qobject_cast<QMenu*>(run.native.data())) {
      menu->close();
    }
  }
}

// The run has no window or loop, so OnModalEnded never matches it but EndRunsAbove can still close
// the widget. Afterwards it is erased by widget address, not popped.
int QtModalHost::ExecNative(QWidget& widget, const std::function<int()>& exec) {
  runs_.push_back(Run{nullptr, nullptr, &widget});
  const int result = exec();
  for (auto it = runs_.begin(); it != runs_.end(); ++it) {
    if (it->native == &widget) {
      runs_.erase(it);
      break;
    }
  }
  return result;
}

int QtModalHost::RunModal(DUI::MWindow& window, int show) {
  // Nothing new opens while the program is ending.
  if (Ending()) return DUI::kIdCancel;
  if (!window.IsModalEnded()) {
    // The outermost run is the main window; runs inside it block the windows below. The
    // modality is set before the window is first shown: a window shown, hidden and shown again
    // at once may never be mapped by the window manager.
    const Qt::WindowModality modality =
        show != 0 && !runs_.empty() ? Qt::ApplicationModal : Qt::NonModal;
    // Made here if missing, with the modality already set.
    DialogWidget* widget = renderer_.WidgetFor(&window, true, modality);
    // An existing widget with another modality is hidden for the change and shown again only if it
    // was visible.
    if (widget != nullptr && widget->windowModality() != modality) {
      const bool visible = widget->isVisible();
      if (visible) widget->hide();
      widget->setWindowModality(modality);
      if (visible) widget->show();
    }
    renderer_.PumpNow();
    QEventLoop loop;
    runs_.push_back(Run{&window, &loop, widget});
    // A window that ended or went during the pump was never on the stack, so OnModalEnded could
    // not quit this loop; the checks keep exec from blocking forever.
    if (!window.IsModalEnded() && window.IsCreated()) loop.exec();
    // Erased by loop address, wherever it sits.
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
      if (it->loop == &loop) {
        runs_.erase(it);
        break;
      }
    }
    if (DialogWidget* w = renderer_.WidgetFor(&window, false);
        w != nullptr && w->windowModality() != Qt::NonModal) {
      // Hidden first: Qt drops a window from its modal list only when it hides as a modal one.
      // Made modeless while shown, the window would later go without unblocking the others,
      // and the main window would take no more clicks.
      w->hide();
      w->setWindowModality(Qt::NonModal);
    }
  }
  // A window whose run closed without a modal end, such as one destroyed, counts as cancelled.
  return window.IsModalEnded() ? window.GetModalResult() : DUI::kIdCancel;
}

int QtModalHost::MessageBox(const DUI::MessageBoxRequest& request) {
  if (Ending()) return DUI::kIdCancel;
  // The runner's answer is folded to OK or cancelled, like the host's own box.
  if (message_box_runner_)
    return message_box_runner_(request) == DUI::kIdOk ? DUI::kIdOk : DUI::kIdCancel;
  MessageBoxDialog box(request, ok_, cancel_);
  box.Create(request.owner, "MessageBox", 0x96000000u, 0x80u, DUI::Rect{0, 0, 430, 230});
  box.SetTopmost(true);
  box.CenterWindow(request.owner);
  const int result = box.ShowModal(1);
  // The box lives in this frame, so its window is destroyed before returning.
  box.DestroyWindow();
  return result == DUI::kIdOk ? DUI::kIdOk : DUI::kIdCancel;
}

std::optional<std::string> QtModalHost::FileDialog(const DUI::FileDialogRequest& request) {
  if (Ending()) return std::nullopt;
  // Only looked up, never created; a missing owner gives a parentless dialog.
  QWidget* parent = renderer_.WidgetFor(request.owner, false);
  QFileDialog dialog(parent, ToQString(request.title), ToQString(request.initial_path),
                     FilterOf(request));
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.default_ext.empty()) {
    QString ext = ToQString(request.default_ext);
    while (ext.startsWith('.') || ext.startsWith('*')) ext.remove(0, 1);
    dialog.setDefaultSuffix(ext);
  }
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  // Run through ExecNative so an ending main run rejects the dialog.
  const int result = ExecNative(dialog, [&dialog] { return dialog.exec(); });
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FromQString(dialog.selectedFiles().front());
}

int QtModalHost::TrackPopupMenu(const DUI::PopupMenuRequest& request) {
  if (Ending()) return 0;
  DialogWidget* owner = renderer_.WidgetFor(request.owner, false);
  QMenu menu(owner);
  for (const DUI::MenuItem& item : request.items) {
    QAction* a = menu.addAction(ToQString(item.text));
    a->setData(item.command);
    a->setEnabled(item.enabled);
    if (item.checked) {
      a->setCheckable(true);
      a->setChecked(true);
    }
  }
  QPoint at = QCursor::pos();
  // The cursor position stays the fallback when the owner has no visible widget.
  if (owner != nullptr && owner->isVisible() && request.owner != nullptr) {
    // The request is in the model's screen coordinates; map through the owner's scale.
    const DUI::Rect wr = request.owner->GetWindowRect();
    const QPointF local(request.at.x - wr.left, request.at.y - wr.top);
    // A request at (500, 300) on an owner at (400, 200) becomes local (100, 100) before ToWidget
    // and mapToGlobal.
    at = owner->mapToGlobal(owner->ToWidget(QRectF(local, QSizeF(1, 1))).topLeft().toPoint());
    if (request.width > 0) {
      // A width of 200 at scale 1.5 gives a minimum of 300.
      menu.setMinimumWidth(static_cast<int>(request.width * owner->Scale()));
    }
  }
  QAction* chosen = nullptr;
  ExecNative(menu, [&] {
    chosen = menu.exec(at);
    return 0;
  });
  // No pick, or a menu closed by an ending run, returns 0; otherwise the command stored in the
  // action's data.
  return chosen != nullptr ? chosen->data().toInt() : 0;
}

}  // namespace qv::gui
