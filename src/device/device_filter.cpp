/*
 * Decides whether a device-change interface name concerns the catalogue by upper-casing it and
 * searching for each entry's VID/PID tag, with "&MI_02" appended for removals, and reads the
 * hexadecimal interface number from its "&MI_" part.
 */
#include "device/device_filter.h"

#include <cstdio>

namespace qv {
namespace {

// ASCII only: interface names are ASCII, and a locale must not change the result.
std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

int FindEntry(std::string_view interface_name, std::span<const CatalogueEntry> catalogue,
              std::string_view suffix) {
  const std::string name = UpperAscii(interface_name);
  // Entries are tried in catalogue order, so the first one whose tag occurs wins.
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    std::string tag = IdentityTag(catalogue[i].vendor_id, catalogue[i].product_id);
    tag += suffix;
    if (name.find(tag) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string IdentityTag(std::uint32_t vendor_id, std::uint32_t product_id) {
  // %04X is only a minimum width, so the buffer also holds eight-digit values.
  char text[48];
  std::snprintf(text, sizeof text, "VID_%04X&PID_%04X", static_cast<unsigned>(vendor_id),
                static_cast<unsigned>(product_id));
  return text;
}

int FindArrivalEntry(std::string_view interface_name, std::span<const CatalogueEntry> catalogue) {
  return FindEntry(interface_name, catalogue, "");
}

int FindRemovalEntry(std::string_view interface_name, std::span<const CatalogueEntry> catalogue) {
  return FindEntry(interface_name, catalogue, "&MI_02");
}

int InterfaceNumberOf(std::string_view interface_name) {
  const std::string name = UpperAscii(interface_name);
  const std::size_t at = name.find("&MI_");
  // Both digits after "&MI_" must be present: a name ending in "&MI_0" gives -1.
  if (at == std::string::npos || at + 6 > name.size()) return -1;
  const int high = HexDigit(name[at + 4]);
  const int low = HexDigit(name[at + 5]);
  if (high < 0 || low < 0) return -1;
  // For example "&MI_1A" gives 1 * 16 + 10 = 26.
  return high * 16 + low;
}

}  // namespace qv
