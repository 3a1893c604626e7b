#pragma once
// The mouse's own side of the command protocol: the settings it keeps in its memory, the
// set commands that change them and the get commands that read them back. No threads and
// no HID here; the virtual mouse feeds it the frames that reach the mouse.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/answers.h"
#include "protocol/commands.h"
#include "sim/sim_model.h"

namespace qv::sim {

// What a power cycle keeps.
struct MouseMemory {
  std::uint8_t report_rate = 1;
  protocol::DpiStages dpi;
  protocol::DpiColours dpi_colours;
  protocol::LightEffect light;
  protocol::SensorOptions sensor;
  protocol::PowerOptions power;
  protocol::KeyTable keys{};
  // Complete macro blocks by the key code they start with (byte 0 is that key code).
  std::map<std::uint8_t, std::vector<std::uint8_t>> macros;
  bool operator==(const MouseMemory&) const = default;
};

// Device code of a DPI value for a sensor, as the mouse's firmware stores it.
std::uint16_t DpiCodeOf(std::uint8_t sensor_code, int dpi);

// Factory memory of a model: stages 400/800/1600/3200 (4 of 6, stage 1 current) and further
// 6400/12000, 1000 Hz, its lights in mode 4, lift-off 1, and the default key table.
MouseMemory FactoryMemory(const ModelDescription& model);

// Whether the values could be in a mouse's memory (what a loaded state must satisfy).
bool IsPlausible(const MouseMemory& memory);

// The status byte of an answer that refuses a command.
inline constexpr std::uint8_t kStatusRejected = 0x01;

// Facts of the connection a command arrives on, for the device-information answer.
struct InfoContext {
  std::string model_code;
  std::uint8_t battery_level = 0;
  std::uint8_t battery_state = 0;
  std::uint16_t firmware_version = 0;  // the mouse's firmware, answered to 0x20
};

class MouseDevice {
 public:
  explicit MouseDevice(ModelDescription model);

  const ModelDescription& Model() const { return model_; }
  const MouseMemory& Memory() const { return memory_; }
  void SetMemory(const MouseMemory& memory);
  void FactoryReset();

  // One request as written (report id first, any length; missing bytes read as 0). The
  // caller has checked the checksum. The answer is what the mouse sends back: status 0 in
  // byte 1 for an accepted command, kStatusRejected for a value the mouse refuses or a
  // command it does not know.
  protocol::Answer Handle(std::span<const std::uint8_t> request, const InfoContext& context);

  // The DPI button: the next stage within the stored count, wrapping to the first.
  protocol::DpiStageReport CycleDpiStage();

 private:
  protocol::Answer HandleMacroPacket(const protocol::Frame& request);
  protocol::Answer HandleLightControl(const protocol::Frame& request);

  ModelDescription model_;
  MouseMemory memory_;
  // A macro arriving in several packets.
  std::vector<std::uint8_t> macro_block_;
  std::uint8_t macro_packets_ = 0;  // packet count announced by the first packet; 0 = none
  std::uint8_t macro_next_ = 0;     // index of the packet expected next
};

}  // namespace qv::sim
