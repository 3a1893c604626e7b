#pragma once
// In-memory rows of the model database's tables. Plain structs, fields in the column order of
// their table (which "SELECT *" returns); a new record has every number 0 and empty texts.
// Text is UTF-8.

#include <cstdint>
#include <string>

namespace qv {

// One row of t_profile_data.
struct ProfileRecord {
  std::int32_t profile = 0;  // the id every other table refers to
  std::string name;
  std::string app;           // always written empty
  std::int32_t type = 0;     // always written 0
  std::int32_t status = 0;   // 1 for the active profile
};

// One row of t_key_macro_data: the function of one button of one profile.
struct KeyAssignment {
  std::int32_t key_id = 0;
  std::int32_t profile = 0;
  std::int32_t fn_layer = 0;
  std::int32_t key_code = 0;
  std::int32_t layout_value = 0;
  std::string layout_desc;
  std::int32_t macro_type = 0;  // the function kind
  std::int32_t macro_value = 0;
  std::int32_t macro_value2 = 0;
  std::int32_t macro_value3 = 0;
  std::string macro_desc;
};

// One row of t_light_data: the settings of one light mode of one profile.
struct LightSetting {
  std::int32_t light_id = 0;
  std::int32_t profile = 0;
  std::string name;
  std::int32_t mode = 0;
  std::int32_t brightness = 0;
  std::int32_t speed = 0;
  std::int32_t direction = 0;
  std::int32_t colorful = 0;
  std::int32_t colorindex = 0;
  std::int32_t color_value1 = 0;
  std::int32_t color_value2 = 0;
  std::int32_t color_value3 = 0;
  std::int32_t color_value4 = 0;
  std::int32_t color_value5 = 0;
  std::int32_t color_value6 = 0;
  std::int32_t color_value7 = 0;
  std::int32_t config_func = 0;
  std::int32_t reserved = 0;
  std::int32_t status = 0;  // 1 marks the active mode of the profile
};

// One row of t_macro_data. Macros belong to the model, not to a profile.
struct Macro {
  std::int32_t macro_id = 0;
  std::string name;
  std::int32_t play_type = 0;
  std::int32_t play_times = 0;
  std::int32_t delay_type = 0;
  std::int32_t delay_time = 0;
};

// One row of t_macrorecord: one event of a macro. (The table holds desc before value; the
// record keeps the numbers together.)
struct MacroRecord {
  std::int32_t record_id = 0;
  std::int32_t macro_id = 0;
  std::int32_t type = 0;
  std::int32_t record_index = 0;
  std::int32_t value = 0;
  std::int32_t delay_time = 0;  // the event's timestamp, not a delay
  std::string desc;
};

}  // namespace qv
