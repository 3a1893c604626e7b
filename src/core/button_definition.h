#pragma once
// A button of the model's description file in the shape of a stored button assignment, so the
// key page can show factory functions with the same code it uses for stored ones.

#include "catalog/device_description.h"
#include "store/store_records.h"

namespace qv {

using ButtonDefinition = KeyAssignment;

// key_code and layout_value = key_value, layout_desc = the name attribute as written,
// macro_type/macro_value = func_type/func_value, macro_desc = the func_desc attribute as
// written; profile, layer and the further function values 0.
inline ButtonDefinition ToButtonDefinition(const DescribedButton& button) {
  ButtonDefinition d;
  d.key_code = button.key_code;
  d.layout_value = button.key_code;
  d.layout_desc = button.name_attribute;
  d.macro_type = button.function_type;
  d.macro_value = button.function_value;
  d.macro_desc = button.function_attribute;
  return d;
}

}  // namespace qv
