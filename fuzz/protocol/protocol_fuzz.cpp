// Arbitrary input reports through every parser, with two properties checked on the way:
// what a parser read, rebuilt as the mouse would send it, parses to the same values; and a
// macro block cut into packets joins back to itself.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "protocol/answers.h"

namespace {

using namespace qv::protocol;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

template <typename Parse, typename Build>
void RoundTrip(std::span<const std::uint8_t> in, Parse parse, Build build) {
  const auto first = parse(in);
  const Answer rebuilt = build(first);
  Check(IsAnswer(rebuilt));
  Check(parse(rebuilt) == first);
}

void Notifications(std::span<const std::uint8_t> in) {
  const Notification n = ParseNotification(in);
  if (const auto* stage = std::get_if<DpiStageReport>(&n)) {
    Check(stage->count < 16 && stage->index < 16);
    Check(std::get<DpiStageReport>(ParseNotification(BuildDpiStageReport(*stage))) == *stage);
  } else if (const auto* conn = std::get_if<ConnectionReport>(&n)) {
    Check(std::get<ConnectionReport>(ParseNotification(BuildConnectionReport(*conn))) == *conn);
  } else {
    Check(in.empty() || (in[0] != kConnectionReport && in[0] != kDpiStageReport));
  }
  if (IsAnswer(in)) Check(std::holds_alternative<std::monostate>(n));
}

void Macro(std::span<const std::uint8_t> in) {
  const std::vector<Request> packets = BuildSetMacro(in);
  if (in.empty() || in.size() > kMaxMacroBlock) {
    Check(packets.empty());
    return;
  }
  std::vector<std::uint8_t> joined;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const PacketHeader h = ReadPacketHeader(packets[i].bytes);
    Check(h.index == i && h.count == packets.size() && h.length <= kDataBytes);
    Check(HasValidChecksum(packets[i].bytes));
    joined.insert(joined.end(), packets[i].bytes.begin() + kDataStart,
                  packets[i].bytes.begin() + static_cast<std::ptrdiff_t>(kDataStart + h.length));
  }
  Check(joined == std::vector<std::uint8_t>(in.begin(), in.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  RoundTrip(in, ParseDeviceInfo, BuildDeviceInfoAnswer);
  RoundTrip(in, ParseReportRate, BuildReportRateAnswer);
  RoundTrip(in, ParseDpiStages, BuildDpiStagesAnswer);
  RoundTrip(in, ParseDpiColours, BuildDpiColoursAnswer);
  RoundTrip(in, ParseLightEffect, BuildLightEffectAnswer);
  RoundTrip(in, ParseSensorOptions, BuildSensorOptionsAnswer);
  RoundTrip(in, ParsePowerOptions, BuildPowerOptionsAnswer);
  RoundTrip(in, ParseVersion, BuildVersionAnswer);
  Notifications(in);
  // The same bytes as a request arriving at the mouse.
  (void)ReadPacketHeader(in);
  (void)HasValidChecksum(in);
  (void)ParseDpiStages(RequestAsAnswer(in));
  Macro(in);
  return 0;
}
