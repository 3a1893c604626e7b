#pragma once
// Which device-change events concern the catalogue. An event carries an interface name such
// as `\\?\HID#VID_1209&PID_0A5B&MI_01#...` (or the Linux form the watcher builds, with the
// same VID_/PID_/MI_ parts); the test is a plain substring search on the upper-cased name.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalog/catalogue_entry.h"

namespace qv {

// "VID_1209&PID_0A5B": four upper-case hexadecimal digits each, leading zeros kept.
std::string IdentityTag(std::uint32_t vendor_id, std::uint32_t product_id);

// Arrival: position of the first catalogue entry whose identity tag occurs in the name,
// or -1. The caller still checks the interface's collection before re-scanning.
int FindArrivalEntry(std::string_view interface_name, std::span<const CatalogueEntry> catalogue);

// Removal: position of the first catalogue entry whose identity tag followed by "&MI_02"
// occurs in the name, or -1. Only interface 2 of the mouse leaving triggers a reload.
int FindRemovalEntry(std::string_view interface_name, std::span<const CatalogueEntry> catalogue);

// The interface number of the "&MI_nn" part (hexadecimal), or -1 when there is none.
int InterfaceNumberOf(std::string_view interface_name);

// The top-level collections the program talks to.
inline bool IsAcceptedCollection(std::uint16_t usage_page, std::uint16_t usage) {
  return (usage_page == 0x0001 && usage == 0x0000) || (usage_page == 0xFF01 && usage == 0x0010);
}

// The firmware-upgrade collection.
inline bool IsUpgradeCollection(std::uint16_t usage_page, std::uint16_t usage) {
  return usage_page == 0xFFEF && usage == 0x0000;
}

}  // namespace qv
