// The profile list's import and export: the file dialogs, the exchange file, and what the
// user is told.

#include <string>

#include "app/device_main_dlg.h"
#include "app/ui_message_box.h"
#include "exchange/profile_file.h"
#include "i18n/language_text.h"
#include "profiles/profile_manager.h"

namespace qv {
namespace {

// Text ids looked up for the file dialog's title, which also serves as the caption of every
// message box this function shows.
constexpr int kImportTextId = 26;
constexpr int kExportTextId = 27;

// Joins a count and the matching noun: Count(1, "value", "values") gives "1 value", Count(3, ...)
// gives "3 values", and zero also takes the plural form.
std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Returns false only for a command other than import or export, meaning it was not handled here; a
// cancelled dialog or a failed exchange still returns true.
bool DeviceMainDlg::ExchangeProfile(int command, std::int32_t profile) {
  if (command != kProfileImport && command != kProfileExport) return false;
  const bool export_file = command == kProfileExport;
  DUI::FileDialogRequest request;
  request.owner = this;
  request.save = export_file;
  request.title = LookupText(export_file ? kExportTextId : kImportTextId);
  request.filter_name = export_file ? "Profile (*.xml)" : "MouseKey (*.xml)";
  request.pattern = "*.xml";
  request.default_ext = "xml";
  const std::optional<std::string> path = DUI::Manager::Host().FileDialog(request);
  if (!path || path->empty()) return true;  // cancelled: nothing changes

  if (export_file) {
    const exchange::ExportResult r =
        exchange::ExportProfile(Context(), profile, ProfileDisplayNameOf(Context(), profile), *path);
    // An export failure is shown with the exchange's own error text, and a successful export shows
    // nothing.
    if (!r.ok) ShowMessageBox(0, request.title, r.error, this);
    return true;
  }

  // Import writes into the profile currently selected in the state, not into the `profile`
  // argument, which only export uses.
  const std::int32_t current = State().current_profile();
  const exchange::ImportResult r = exchange::ImportProfile(Context(), current, *path);
  if (!r.ok) {
    ShowMessageBox(0, request.title, r.error, this);
    return true;
  }
  ShowProfileName(Context());
  // The pages reload and the mouse gets the profile as a switch sends it.
  QueueTask(task::kProfileSwitch);
  // Collects the partial losses of an import that succeeded; with skipped 2 and macros_dropped 1
  // the note is "2 values of the file were left out..." then a newline and "1 button plays its
  // factory function...". When both are zero no box appears.
  std::string note;
  if (r.skipped > 0)
    note += Count(r.skipped, "value", "values") +
            " of the file were left out: the mouse or this model does not take them.";
  if (r.macros_dropped > 0)
    note += std::string(note.empty() ? "" : "\n") + Count(r.macros_dropped, "button", "buttons") +
            (r.macros_dropped == 1 ? " plays its" : " play their") +
            " factory function: the macro in the file is not on this computer.";
  if (!note.empty()) ShowMessageBox(0, request.title, note, this);
  return true;
}

}  // namespace qv
