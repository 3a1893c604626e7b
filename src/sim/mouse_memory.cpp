/*
 * Keeps one simulated mouse's settings and answers the command frames written to it. Handle pads
 * each request to a full frame and dispatches on command byte 1. It checks the values of set
 * commands, writes them into memory_, and answers with an acknowledge, a read-back answer or a
 * rejection. A macro sent over several packets is assembled in macro_block_ across calls, so its
 * packets must arrive in index order; SetMemory and FactoryReset drop any half-assembled block.
 * FactoryMemory gives the starting state, IsPlausible checks a loaded state, and DpiCodeOf turns a
 * DPI value into the code the sensor stores.
 */
#include "sim/mouse_memory.h"

#include <algorithm>
#include <utility>

#include "protocol/key_table.h"

namespace qv::sim {
namespace {

using protocol::Answer;

// Clamps to the 16-bit range, so a formula that goes negative for a small DPI (for example 40 / 50
// - 1 = -1) yields 0.
std::uint16_t Code(int value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF)); }

// A rejection is an acknowledge of the same command with byte 1 changed from status 0 to
// kStatusRejected.
Answer Rejected(std::uint8_t command) {
  Answer a = protocol::BuildAcknowledge(command);
  a[1] = kStatusRejected;
  return a;
}

// Rate codes the mouse knows, with the capability byte each needs.
bool RateAllowed(std::uint8_t code, std::uint8_t capability) {
  // Codes 1, 2, 4 and 8 pass on every model; 16, 32 and 64 need a rate step of at least 5, 6 and 7
  // from the capability byte, and any other code is refused.
  const int step = protocol::RateStepFromCapability(capability);
  switch (code) {
    case 1: case 2: case 4: case 8: return true;
    case 16: return step >= 5;
    case 32: return step >= 6;
    case 64: return step >= 7;
    default: return false;
  }
}

// Handle, IsPlausible and the light-control stepping all use this count as the bound on the light
// mode.
constexpr std::uint8_t kLightModes = 6;  // 0 (off) to 5
constexpr std::uint8_t kFactoryLightMode = 4;

// A model without lights starts in mode 0; brightness, speed and the listed colours are the same
// for every model.
protocol::LightEffect FactoryLight(bool has_lights) {
  protocol::LightEffect light;
  light.mode = has_lights ? kFactoryLightMode : 0;
  light.brightness = 4;
  light.speed = 2;
  light.colours = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
  return light;
}

}  // namespace

// Sensors store DPI in steps that widen above a breakpoint, and the coarse codes continue from the
// last fine one. For sensor 17, 8000 gives 8000 / 50 = 160, 12000 gives (12000 - 10000) / 100 +
// 200 = 220, and 15000 gives (15000 - 13000) / 1000 + 221 = 223. Integer division drops any
// remainder, so 450 on sensor 16 gives 4, the same code as 400.
std::uint16_t DpiCodeOf(std::uint8_t sensor_code, int v) {
  switch (sensor_code) {
    case 4: return Code(v <= 4000 ? v / 100 : (v - 4000) / 500 + 39);
    case 5: return Code(v <= 6400 ? v / 50 : (v - 6400) / 100 + 128);
    case 16: case 18: case 53: return Code(v / 100);
    case 17:
      if (v <= 10000) return Code(v / 50);
      if (v < 13000) return Code((v - 10000) / 100 + 200);
      return Code((v - 13000) / 1000 + 221);
    case 25: return Code(v <= 16000 ? v / 100 : (v - 16000) / 1000 + 160);
    case 37: return Code(v <= 5000 ? v / 100 : (v - 5000) / 500 + 50);
    // Unlike sensor 37, the fine range here is stored one lower: 400 gives 3, while 5500 still
    // gives (5500 - 5000) / 500 + 50 = 51.
    case 38: return Code(v <= 5000 ? v / 100 - 1 : (v - 5000) / 500 + 50);
    // For example, 800 gives 800 / 50 - 1 = 15.
    default: return Code(v / 50 - 1);  // 149, 150 and every other sensor
  }
}

// Every stage code is derived from the model's sensor. Only the first 4 of the 6 stages are in
// use, and index 1 (the 800 stage) is current.
MouseMemory FactoryMemory(const ModelDescription& model) {
  MouseMemory m;
  m.report_rate = 1;
  m.dpi.count = 4;
  m.dpi.index = 1;
  constexpr int kValues[protocol::kDpiStageCount] = {400, 800, 1600, 3200, 6400, 12000};
  for (std::size_t i = 0; i < protocol::kDpiStageCount; ++i)
    m.dpi.codes[i] = DpiCodeOf(model.facts.sensor_code, kValues[i]);
  m.dpi_colours.colours = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF, 0xFF00FF, 0xFFFF00};
  m.light = FactoryLight(model.facts.has_lights);
  m.sensor.liftoff_height = 1;
  m.sensor.sensor_flag = protocol::kSensorOptionB;
  m.power = {6, 1, 1, 8};
  m.keys = protocol::DefaultKeyTable(model.device_type);
  return m;
}

// Checks only these ranges: a stage count of 1 to kDpiStageCount with the current index below it;
// a light mode below kLightModes with 4-bit brightness and speed; no sensor flag bits beyond the
// two options; and macro blocks that are non-empty, no larger than kMaxMacroBlock and keyed by
// their own first byte. Report rate, colours, power options and key table are not checked.
bool IsPlausible(const MouseMemory& m) {
  if (m.dpi.count < 1 || m.dpi.count > protocol::kDpiStageCount || m.dpi.index >= m.dpi.count)
    return false;
  if (m.light.mode >= kLightModes || m.light.brightness > 0x0F || m.light.speed > 0x0F) return false;
  if ((m.sensor.sensor_flag & ~(protocol::kSensorOptionA | protocol::kSensorOptionB)) != 0)
    return false;
  for (const auto& [key, block] : m.macros)
    if (block.empty() || block.size() > protocol::kMaxMacroBlock || block[0] != key) return false;
  return true;
}

// model_ is declared before memory_, so it has already been moved in when FactoryMemory reads it;
// the moved-from parameter is not used.
MouseDevice::MouseDevice(ModelDescription model)
    : model_(std::move(model)), memory_(FactoryMemory(model_)) {}

// Also drops any half-assembled macro, so the next macro packet must again start at index 0.
void MouseDevice::SetMemory(const MouseMemory& memory) {
  memory_ = memory;
  macro_packets_ = 0;
  macro_block_.clear();
}

void MouseDevice::FactoryReset() { SetMemory(FactoryMemory(model_)); }

Answer MouseDevice::Handle(std::span<const std::uint8_t> request, const InfoContext& context) {
  // Pad to a full frame, as the HID layer does with a shorter write.
  protocol::Frame f{};
  // A request longer than a frame is cut to the frame size, and bytes it does not supply stay 0.
  std::copy_n(request.begin(), std::min(request.size(), f.size()), f.begin());
  const std::span<const std::uint8_t> data = protocol::RequestAsAnswer(f);
  // Byte 0 is the report id, so the command is in byte 1.
  const std::uint8_t command = f[1];

  switch (command) {
    case protocol::kSetReportRate:
      // The rate code is carried in byte 5.
      if (!RateAllowed(f[5], model_.facts.rate_capability)) return Rejected(command);
      memory_.report_rate = f[5];
      break;
    case protocol::kSetDpiStages: {
      const protocol::DpiStages stages = protocol::ParseDpiStages(data);
      // A count the button could not cycle through, or a stage beyond it, is refused.
      if (stages.count < 1 || stages.count > protocol::kDpiStageCount || stages.index >= stages.count)
        return Rejected(command);
      memory_.dpi = stages;
      break;
    }
    case protocol::kSetDpiColours:
      memory_.dpi_colours = protocol::ParseDpiColours(data);
      break;
    case protocol::kSetLight: {
      if (f[4] == 0) break;  // header only: nothing to change
      const protocol::LightEffect light = protocol::ParseLightEffect(data);
      // Only the mode is range-checked here; brightness and speed are stored as parsed.
      if (light.mode >= kLightModes) return Rejected(command);
      memory_.light.mode = light.mode;
      memory_.light.brightness = light.brightness;
      memory_.light.speed = light.speed;
      // Colours the report does not carry stay as they were.
      if (light.mode == 2) memory_.light.colours = light.colours;
      if (light.mode == 3) memory_.light.colours[0] = light.colours[0];
      break;
    }
    case protocol::kSetSensorOptions:
      memory_.sensor = protocol::ParseSensorOptions(data);
      break;
    case protocol::kSetPowerOptions:
      memory_.power = protocol::ParsePowerOptions(data);
      break;
    case protocol::kSetMacro:
      return HandleMacroPacket(f);
    case protocol::kSetKeyTable:
      // Only the first kKeyEntriesSent entries are written, three bytes each from kDataStart
      // onward; any entries beyond them keep their values.
      for (std::size_t k = 0; k < protocol::kKeyEntriesSent; ++k)
        std::copy_n(f.begin() + static_cast<std::ptrdiff_t>(protocol::kDataStart + 3 * k), 3,
                    memory_.keys[k].begin());
      break;
    case protocol::kSetLightControl:
      return HandleLightControl(f);
    case protocol::kSetFactoryReset:
      // The reset happens only when byte 5 is 0xFF; any other value is refused and memory stays as
      // it was.
      if (f[5] != 0xFF) return Rejected(command);
      FactoryReset();
      break;

    // Combines the caller's connection facts with the model's sensor and rate step; connected is
    // always reported as 1.
    case protocol::kGetDeviceInfo: {
      protocol::DeviceInfo info;
      info.model_code = context.model_code;
      info.sensor_code = model_.facts.sensor_code;
      info.rate_step = protocol::RateStepFromCapability(model_.facts.rate_capability);
      info.battery_state = context.battery_state;
      info.battery_level = context.battery_level;
      info.connected = 1;
      return protocol::BuildDeviceInfoAnswer(info);
    }
    // Acknowledged without any change or data.
    case protocol::kGetPrepare:
      break;
    case protocol::kGetReportRate:
      return protocol::BuildReportRateAnswer(memory_.report_rate);
    case protocol::kGetDpiStages:
      return protocol::BuildDpiStagesAnswer(memory_.dpi);
    case protocol::kGetDpiColours:
      return protocol::BuildDpiColoursAnswer(memory_.dpi_colours);
    case protocol::kGetLight:
      return protocol::BuildLightEffectAnswer(memory_.light);
    case protocol::kGetSensorOptions:
      return protocol::BuildSensorOptionsAnswer(memory_.sensor);
    case protocol::kGetPowerOptions:
      return protocol::BuildPowerOptionsAnswer(memory_.power);
    case protocol::kGetVersion:
      // A version of 0x0105 is sent as the two bytes 0x01 and 0x05, high byte first.
      return protocol::BuildVersionAnswer(
          {static_cast<std::uint8_t>(context.firmware_version >> 8),
           static_cast<std::uint8_t>(context.firmware_version & 0xFF)});
    default:
      // An unknown command is refused in the same way as a bad value.
      return Rejected(command);
  }
  // Every set command that reaches this line was accepted, and answers with a plain acknowledge.
  return protocol::BuildAcknowledge(command);
}

// Assembles one macro from packets that each carry a count, an index and a data length. Index 0
// opens a new block and discards any earlier partial one. Each later packet must carry the same
// count and the next index, and the last one stores the block under its first byte, replacing any
// earlier macro for that key. Any bad packet discards the partial block, so the sender must
// restart at index 0.
Answer MouseDevice::HandleMacroPacket(const protocol::Frame& f) {
  const protocol::PacketHeader h = protocol::ReadPacketHeader(f);
  const auto fail = [&] {
    macro_packets_ = 0;
    macro_block_.clear();
    return Rejected(protocol::kSetMacro);
  };
  // A header that cannot describe a valid packet is refused, and any partial block is discarded as
  // well.
  if (h.count == 0 || h.index >= h.count || h.length == 0 || h.length > protocol::kDataBytes)
    return fail();
  if (h.index == 0) {
    macro_block_.clear();
    macro_packets_ = h.count;
    macro_next_ = 0;
  }
  // A packet out of order, or one of another block, spoils the block being assembled.
  if (macro_packets_ != h.count || macro_next_ != h.index) return fail();
  macro_block_.insert(macro_block_.end(), f.begin() + protocol::kDataStart,
                      f.begin() + static_cast<std::ptrdiff_t>(protocol::kDataStart + h.length));
  ++macro_next_;
  if (macro_next_ == macro_packets_) {
    // The block holds at least one packet of at least one byte, so byte 0 exists.
    memory_.macros[macro_block_[0]] = std::move(macro_block_);
    macro_block_.clear();
    macro_packets_ = 0;
  }
  return protocol::BuildAcknowledge(protocol::kSetMacro);
}

// Bytes 4 and 5 select one of two requests. 0x01 0x01 steps the light mode, wrapping from 5 to 0.
// 0x04 0x42 restores the factory mode, brightness and speed but keeps the colours. A model without
// lights still acknowledges the step but keeps its mode.
Answer MouseDevice::HandleLightControl(const protocol::Frame& f) {
  if (f[4] == 0x01 && f[5] == 0x01) {
    // The mouse steps to its next light effect by itself.
    if (model_.facts.has_lights)
      memory_.light.mode = static_cast<std::uint8_t>((memory_.light.mode + 1) % kLightModes);
  } else if (f[4] == 0x04 && f[5] == 0x42) {
    // The light reset: the factory effect.
    const protocol::LightEffect factory = FactoryLight(model_.facts.has_lights);
    memory_.light.mode = factory.mode;
    memory_.light.brightness = factory.brightness;
    memory_.light.speed = factory.speed;
  } else {
    return Rejected(protocol::kSetLightControl);
  }
  return protocol::BuildAcknowledge(protocol::kSetLightControl);
}

// A count outside 1 to kDpiStageCount is first set to 1 in memory. With count 4 and index 3, the
// next index is (3 + 1) % 4 = 0.
protocol::DpiStageReport MouseDevice::CycleDpiStage() {
  protocol::DpiStages& d = memory_.dpi;
  if (d.count < 1 || d.count > protocol::kDpiStageCount) d.count = 1;  // never divide by 0
  d.index = static_cast<std::uint8_t>((d.index + 1) % d.count);
  return {d.count, d.index};
}

}  // namespace qv::sim
