// quorvex: the settings window of the mouse, with its tray icon.
#include "gui/app_main/quorvex_app.h"

int main(int argc, char** argv) {
  return qv::gui::RunQuorvex(argc, argv);
}
