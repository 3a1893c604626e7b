#pragma once
// One USB identity of a model: a `mode` element of a `mouse` in config.xml.

#include <cstdint>
#include <string>

namespace qv {

struct CatalogueEntry {
  std::uint32_t vendor_id = 0;
  std::uint32_t product_id = 0;
  std::int32_t device_type = 0;
  std::int32_t connection_mode = 0;  // 0 wired, 1 through the receiver
  std::string model_code;            // dev_id: the code the mouse reports
};

}  // namespace qv
