#pragma once
// What the virtual mouse needs to know about each model it plays: the USB identities of the
// catalogue (wired and receiver) and the hardware facts that the catalogue does not hold —
// the sensor, the report-rate capability, whether it runs on a battery, its firmware.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalogue_entry.h"

namespace qv::sim {

struct HardwareFacts {
  std::uint8_t sensor_code = 25;      // device-information byte 10
  std::uint8_t rate_capability = 0;   // device-information byte 11 (0x10, 0x20, 0x40 or 0)
  bool wireless = false;              // has a battery and can sit behind a receiver
  bool has_lights = true;
  std::uint16_t firmware_version = 0x0100;  // release number of the mouse's own interfaces
  std::uint16_t receiver_version = 0x0100;  // release number of the receiver's interfaces
  // Identity of the firmware-upgrade interface; 0 = the same as the interface it belongs to.
  std::uint16_t upgrade_vendor_id = 0;
  std::uint16_t upgrade_product_id = 0;
};

// One model, as a plain description: the catalogue reader (or a test) fills it.
struct ModelDescription {
  std::string name;
  std::int32_t device_type = 0;
  std::vector<CatalogueEntry> identities;  // connection_mode 0 = cable, 1 = receiver
  HardwareFacts facts;
};

// Facts of the models this program ships with, by the model code the mouse reports.
std::optional<HardwareFacts> DefaultHardwareFacts(std::string_view model_code);

// A model from its catalogue identities, with the facts of its model code (or plain facts
// for a model code the table does not know: sensor 25, no high rates, a battery when one of
// its identities is a receiver).
ModelDescription DescribeModel(std::string name, std::int32_t device_type,
                               std::vector<CatalogueEntry> identities);

// The models of a catalogue: its models (name and device type, in file order) with the
// identities of each gathered from `entries` by device type. A model without identities is
// left out; identities of a device type no model names make a model named by its number.
struct NamedModel {
  std::string name;
  std::int32_t device_type = 0;
};
std::vector<ModelDescription> DescribeModels(std::span<const NamedModel> models,
                                             std::span<const CatalogueEntry> entries);

// The five models of the shipped catalogue, for a simulation without config.xml.
std::vector<ModelDescription> DefaultModels();

}  // namespace qv::sim
