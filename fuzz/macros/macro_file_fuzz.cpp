// Feeds arbitrary bytes to the macro file reader in both layouts and checks what it would
// store: every value in its range, events of known types only, numbered 0, 1, … and capped,
// and nothing at all from a text that did not read as a macro file. The first byte picks the
// layout and the model's play-count range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "keys/key_codes.h"
#include "macros/macro_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace qv::macros;
  const MacroFileLayout layout = (data[0] & 1) != 0 ? MacroFileLayout::kAll : MacroFileLayout::kSingle;
  ImportRules rules;
  rules.device_type = (data[0] & 2) != 0 ? 120 : 201;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const ReadResult read = ReadMacroText(text, layout, rules);
  if (!read.ok) {
    Check(read.macros.empty());
    Check(!read.error.empty());
    return 0;
  }
  Check(!read.macros.empty());
  const int max_times = MaxPlayTimes(rules.device_type);
  for (const FileMacro& f : read.macros) {
    const qv::Macro& m = f.macro;
    Check(!m.name.empty());
    Check(m.play_type >= kPlayCount && m.play_type <= kPlayLoop2);
    Check(m.play_times >= 1 && m.play_times <= max_times);
    Check(m.delay_type >= 0 && m.delay_type <= 2);
    Check(m.delay_type == 2 ? (m.delay_time >= 1 && m.delay_time <= kMaxFixedDelay)
                            : m.delay_time == 0);
    Check(f.events.size() <= kMaxRecords);
    for (std::size_t i = 0; i < f.events.size(); ++i) {
      const qv::MacroRecord& r = f.events[i];
      Check(r.record_index == static_cast<std::int32_t>(i));
      switch (r.type) {
        case kDelay: Check(r.value >= 1 && r.value <= kMaxEventDelay); break;
        case kKeyDown:
        case kKeyUp: Check(qv::keys::KeyToUsage(r.value) > 0); break;
        case kButtonDown:
        case kButtonUp: Check(IsMacroButton(r.value)); break;
        case kOtherEvent6:
        case kOtherEvent7: break;
        default: Check(false);
      }
      if (r.type != kOtherEvent6 && r.type != kOtherEvent7)
        Check(r.desc == EventText(r.type, r.value));
    }
  }
  return 0;
}
