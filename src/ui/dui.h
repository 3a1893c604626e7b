// The whole toolkit model in one include.
#pragma once

#include "ui/controls.h"
#include "ui/list_controls.h"
#include "ui/manager.h"
#include "ui/menu_wnd.h"
#include "ui/modal_host.h"
#include "ui/ui_types.h"
#include "ui/window.h"
