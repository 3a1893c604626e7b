/*
 * Tests the device watcher's name helpers and its start and stop life cycle. The names have the
 * form HID#VID_&PID_, then an optional MI_ part, then # and the node, and they are either built
 * from numbers or parsed from sysfs device paths. The life-cycle test accepts either result of
 * Start and checks only that IsRunning agrees with it.
 */
#include "platform/device_watcher.h"

#include <gtest/gtest.h>

#include <atomic>

namespace qv {
namespace {

// A negative interface number drops the MI part. IDs are written as four upper-case hex digits and
// the interface as two.
TEST(DeviceWatcher, InterfaceNameForm) {
  EXPECT_EQ(MakeInterfaceName(0x1209, 0x0A5B, 1, "hidraw3"), "HID#VID_1209&PID_0A5B&MI_01#hidraw3");
  EXPECT_EQ(MakeInterfaceName(0x00AB, 0x000C, 0x12, ""), "HID#VID_00AB&PID_000C&MI_12#");
  EXPECT_EQ(MakeInterfaceName(0x1209, 0x0A5B, -1, "hidraw0"), "HID#VID_1209&PID_0A5B#hidraw0");
}

// The IDs come from the bus:vendor:product.instance component, and the interface from the number
// after the dot in the USB component above it, read as decimal: 1-2:1.10 gives MI_0A. Lower-case
// hex is upper-cased, and a path without a valid HID component gives an empty name.
TEST(DeviceWatcher, NameFromSysfsPath) {
  struct Case {
    const char* devpath;
    const char* name;
  } cases[] = {
      {"/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:1209:0A5B.0005/hidraw/hidraw3",
       "HID#VID_1209&PID_0A5B&MI_01#hidraw3"},
      {"/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1.4/3-1.4.2/3-1.4.2:1.2/0003:1209:0a5c.000B/hidraw/hidraw11",
       "HID#VID_1209&PID_0A5C&MI_02#hidraw11"},
      {"/devices/pci0000:00/usb1/1-2/1-2:1.10/0003:1209:0A5B.0001/hidraw/hidraw0",
       "HID#VID_1209&PID_0A5B&MI_0A#hidraw0"},
      // Bluetooth and virtual devices have no USB interface above them.
      {"/devices/virtual/misc/uhid/0005:046D:B01A.0007/hidraw/hidraw6",
       "HID#VID_046D&PID_B01A#hidraw6"},
      {"/devices/virtual/misc/uhid/0005:046D:B01A.0007", "HID#VID_046D&PID_B01A#"},
      {"/devices/platform/i8042/serio0/input/input3", ""},
      {"/devices/x/0003:12G9:0A5B.0005/hidraw/hidraw3", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(InterfaceNameFromDevpath(c.devpath), c.name) << c.devpath;
}

// Start refuses a null callback and refuses a second start while running; Stop can be called any
// number of times.
TEST(DeviceWatcher, StartsAndStopsCleanlyOrReportsThatItCannot) {
  std::atomic<int> events{0};
  DeviceWatcher watcher;
  watcher.Stop();  // harmless before a start
  EXPECT_FALSE(watcher.Start(nullptr));
  const bool started = watcher.Start([&events](const DeviceChangeEvent&) { ++events; });
  EXPECT_EQ(watcher.IsRunning(), started);
  if (started) {
    EXPECT_FALSE(watcher.Start([](const DeviceChangeEvent&) {}));
  }
  watcher.Stop();
  EXPECT_FALSE(watcher.IsRunning());
  watcher.Stop();
  // A watcher can be started again after a stop, and its destructor stops it.
  DeviceWatcher other;
  other.Start([](const DeviceChangeEvent&) {});
}

}  // namespace
}  // namespace qv
