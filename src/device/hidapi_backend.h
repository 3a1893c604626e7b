#pragma once
// The HID layer on real hardware: hidapi over the kernel's hidraw nodes.

#include <memory>

#include "device/hid_backend.h"

namespace qv {

// A backend on hidapi-hidraw. If the HID library cannot start, the backend stays usable
// but finds nothing and opens nothing.
std::unique_ptr<HidBackend> MakeHidapiBackend();

}  // namespace qv
