/*
 * Builds model descriptions from catalogue identities and a small built-in table of hardware facts
 * keyed by model code. DescribeModel takes the facts of the first identity whose model code the
 * table knows, or plain defaults otherwise. DescribeModels groups catalogue entries into models by
 * device type, and DefaultModels builds the shipped set without any catalogue.
 */
#include "sim/sim_model.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace qv::sim {
namespace {

struct FactsRow {
  std::string_view model_code;
  HardwareFacts facts;
};

HardwareFacts Facts(std::uint8_t sensor, std::uint8_t capability, bool wireless, bool lights,
                    std::uint16_t firmware, std::uint16_t receiver) {
  HardwareFacts f;
  f.sensor_code = sensor;
  f.rate_capability = capability;
  f.wireless = wireless;
  f.has_lights = lights;
  f.firmware_version = firmware;
  f.receiver_version = receiver;
  return f;
}

// A function-local static, built once on first use and returned by reference.
const std::array<FactsRow, 5>& FactsTable() {
  static const std::array<FactsRow, 5> table{{
      {"SX20", Facts(149, 0x40, true, true, 0x0105, 0x0102)},
      {"LN11", Facts(16, 0x00, false, true, 0x0103, 0x0000)},
      {"SH25", Facts(17, 0x00, true, false, 0x0101, 0x0101)},
      {"VR22", Facts(25, 0x10, true, true, 0x0104, 0x0103)},
      {"VA21", Facts(25, 0x00, true, true, 0x0102, 0x0103)},
  }};
  return table;
}

CatalogueEntry Identity(std::uint32_t pid, std::int32_t type, std::int32_t mode,
                        std::string code) {
  CatalogueEntry e;
  // Every identity built here uses the same vendor id.
  e.vendor_id = 0x1209;
  e.product_id = pid;
  e.device_type = type;
  e.connection_mode = mode;
  e.model_code = std::move(code);
  return e;
}

}  // namespace

// A linear search: the first row with an equal model code wins, and an unknown code gives nullopt.
std::optional<HardwareFacts> DefaultHardwareFacts(std::string_view model_code) {
  for (const FactsRow& row : FactsTable())
    if (row.model_code == model_code) return row.facts;
  return std::nullopt;
}

ModelDescription DescribeModel(std::string name, std::int32_t device_type,
                               std::vector<CatalogueEntry> identities) {
  ModelDescription m;
  m.name = std::move(name);
  m.device_type = device_type;
  m.identities = std::move(identities);
  std::optional<HardwareFacts> facts;
  // Identities are tried in order and the first known model code decides, so a model whose
  // identities carry different codes takes the facts of the earliest one.
  for (const CatalogueEntry& e : m.identities)
    if (!facts) facts = DefaultHardwareFacts(e.model_code);
  if (facts) {
    m.facts = *facts;
  } else {
    // For an unknown model only wireless is derived; every other fact keeps its HardwareFacts
    // default.
    m.facts.wireless = std::any_of(m.identities.begin(), m.identities.end(),
                                   [](const CatalogueEntry& e) { return e.connection_mode == 1; });
  }
  return m;
}

std::vector<ModelDescription> DescribeModels(std::span<const NamedModel> models,
                                             std::span<const CatalogueEntry> entries) {
  // Named models come first, in their given order. Each device type that only the entries name is
  // then appended once, named by its number; for example, entries of type 130 with no named model
  // give a model called "130".
  std::vector<NamedModel> all(models.begin(), models.end());
  for (const CatalogueEntry& e : entries) {
    const bool named = std::any_of(all.begin(), all.end(),
                                   [&](const NamedModel& m) { return m.device_type == e.device_type; });
    if (!named) all.push_back({std::to_string(e.device_type), e.device_type});
  }
  std::vector<ModelDescription> out;
  for (const NamedModel& m : all) {
    // When several names share a device type, the first name is kept and the later ones are
    // skipped.
    if (std::any_of(out.begin(), out.end(),
                    [&](const ModelDescription& d) { return d.device_type == m.device_type; }))
      continue;  // a device type the catalogue names twice is one mouse
    std::vector<CatalogueEntry> identities;
    for (const CatalogueEntry& e : entries)
      if (e.device_type == m.device_type) identities.push_back(e);
    // A named model that has no entries of its type is dropped.
    if (!identities.empty()) out.push_back(DescribeModel(m.name, m.device_type, std::move(identities)));
  }
  return out;
}

std::vector<ModelDescription> DefaultModels() {
  std::vector<ModelDescription> models;
  models.push_back(DescribeModel("Quorvex Strix Pro", 120,
                                 {Identity(0x0A5A, 120, 0, "SX20"), Identity(0x0A5B, 120, 1, "SX20")}));
  models.push_back(DescribeModel("Quorvex Lance", 111, {Identity(0x0A60, 111, 0, "LN11")}));
  models.push_back(DescribeModel("Quorvex Shade", 125,
                                 {Identity(0x0A61, 125, 0, "SH25"), Identity(0x0A62, 125, 1, "SH25")}));
  models.push_back(DescribeModel("Quorvex Vireo", 122,
                                 {Identity(0x0A63, 122, 0, "VR22"), Identity(0x0A70, 122, 1, "VR22")}));
  models.push_back(DescribeModel("Quorvex Vireo Air", 121, {Identity(0x0A70, 121, 1, "VA21")}));
  return models;
}

}  // namespace qv::sim
