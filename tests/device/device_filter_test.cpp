/*
 * Pins the pure string and number rules the device filter uses to recognise devices: the VID/PID
 * tag it builds, how an arrival or removal name is matched against the catalogue, how the
 * hexadecimal interface number after MI_ is read, and which usage page and usage pairs count as
 * command or upgrade collections. Matching works on the name text alone, ignores case, and picks
 * the first catalogue entry with that identity.
 */
#include "device/device_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

TEST(DeviceFilter, IdentityTagKeepsLeadingZerosInUpperCase) {
  EXPECT_EQ(IdentityTag(0x1209, 0x0A5B), "VID_1209&PID_0A5B");
  EXPECT_EQ(IdentityTag(0x000a, 0x00ff), "VID_000A&PID_00FF");
}

TEST(DeviceFilter, ArrivalAndRemovalMatchTheFirstCatalogueEntry) {
  const std::vector<CatalogueEntry> catalogue = {
      {0x1209, 0x0A5B, 5, 0, "QV01"},
      {0x1209, 0x0A5C, 5, 1, "QV01"},
      {0x1209, 0x0A5B, 6, 0, "QV02"},  // same identity, later: never the match
  };
  struct Case {
    const char* name;
    int arrival;
    int removal;
  } cases[] = {
      {"\\\\?\\HID#VID_1209&PID_0A5B&MI_01#7&2A1B&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", 0, -1},
      {"\\\\?\\hid#vid_1209&pid_0a5b&mi_02#7&2a1b&0&0000#{4d1e55b2}", 0, 0},
      {"HID#VID_1209&PID_0A5C&MI_02#hidraw4", 1, 1},
      {"HID#VID_1209&PID_0A5C#hidraw4", 1, -1},           // no interface number
      {"HID#VID_1209&PID_0A5C&MI_020#hidraw4", 1, 1},     // substring search, as on Windows
      {"HID#VID_1209&PID_A5B&MI_02#hidraw4", -1, -1},     // three digits do not match
      {"HID#VID_1209&PID_0A5D&MI_02#hidraw4", -1, -1},
      {"HID#VID_2209&PID_0A5B&MI_02#hidraw4", -1, -1},
      {"", -1, -1},
  };
  // Removal needs the MI_02 text as well as the identity, while arrival needs only the identity.
  // Both answer -1 when nothing matches.
  for (const Case& c : cases) {
    EXPECT_EQ(FindArrivalEntry(c.name, catalogue), c.arrival) << c.name;
    EXPECT_EQ(FindRemovalEntry(c.name, catalogue), c.removal) << c.name;
  }
  EXPECT_EQ(FindArrivalEntry("HID#VID_1209&PID_0A5B", {}), -1);
}

TEST(DeviceFilter, InterfaceNumberIsReadAsHexadecimal) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {
      {"HID#VID_1209&PID_0A5B&MI_00#x", 0}, {"hid#vid_1209&pid_0a5b&mi_0a#x", 10},
      {"HID#VID_1209&PID_0A5B&MI_1F", 31},  {"HID#VID_1209&PID_0A5B&MI_", -1},
      {"HID#VID_1209&PID_0A5B&MI_G1", -1},  {"HID#VID_1209&PID_0A5B#x", -1},
  };
  // A number is read only when the first character after MI_ is hex; an empty or non-hex number
  // gives -1, as does a name without MI_.
  for (const Case& c : cases) EXPECT_EQ(InterfaceNumberOf(c.name), c.number) << c.name;
}

TEST(DeviceFilter, AcceptedCollections) {
  EXPECT_TRUE(IsAcceptedCollection(0x0001, 0x0000));
  EXPECT_TRUE(IsAcceptedCollection(0xFF01, 0x0010));
  EXPECT_FALSE(IsAcceptedCollection(0x0001, 0x0002));
  EXPECT_FALSE(IsAcceptedCollection(0xFF01, 0x0000));
  EXPECT_FALSE(IsAcceptedCollection(0xFFEF, 0x0000));
  EXPECT_TRUE(IsUpgradeCollection(0xFFEF, 0x0000));
}

}  // namespace
}  // namespace qv
