// The whole toolkit model in one include.
#pragma once

#include "app/ui/controls.h"
#include "app/ui/list_controls.h"
#include "app/ui/manager.h"
#include "app/ui/menu_wnd.h"
#include "app/ui/modal_host.h"
#include "app/ui/ui_types.h"
#include "app/ui/window.h"
