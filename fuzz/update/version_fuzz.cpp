// Feeds arbitrary text to the version reader and the comparison: an accepted answer is 1 to
// the limit of [0-9A-Za-z.] characters, and the comparison is a consistent order (reflexive,
// antisymmetric, and blind to trailing zero parts).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/version.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::size_t max : {kSoftwareVersionMax, kFirmwareVersionMax}) {
    if (const auto v = ParseVersionAnswer(text, max)) {
      Check(!v->empty() && v->size() <= max);
      for (const char c : *v)
        Check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              c == '.');
    }
  }
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  const std::string_view a = text.substr(0, cut);
  const std::string_view b = text.substr(cut);
  const int ab = VersionCompare(a, b);
  Check(ab >= -1 && ab <= 1);
  Check(VersionCompare(b, a) == -ab);
  Check(VersionCompare(a, a) == 0);
  Check(VersionCompare(std::string(a) + ".0", a) == 0);
  if (const auto f = FirmwareCompare(a, b)) Check(*f == -FirmwareCompare(b, a).value());
  (void)FirmwareVersionLabel(a);
  return 0;
}
