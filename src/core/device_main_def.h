#pragma once
// The state the pages and the device jobs share: which profile and model are current, the
// connection and battery state the mouse last reported, the DPI page's view of the sensor, and
// the selected model's description (picture, flags, buttons, light modes).
//
// The UI thread and the device worker both read and write it. Scalars are atomics behind
// accessors; the model state (texts and lists) sits behind a mutex and is handed out as a copy
// or changed in one locked step, so a reader never sees half a model switch.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "catalog/device_description.h"
#include "core/button_definition.h"

namespace qv {

// What the description file of the selected model says, as the pages use it.
struct ModelState {
  std::string name;         // model name from the catalogue
  std::string model_file;   // device_attr: device/<x>.xml and db/<x>_data1.db
  std::string picture;      // image name "device/<mouse_img>", resolved in the skin folder
  bool light = true;        // the model has lights: the lighting page is shown
  bool show_dpitips = true;   // DPI popup on a stage change
  bool show_savetips = true;  // save-wait popup after a stored change
  bool show_lod = false;
  bool show_sensor = false;
  bool show_respondtime = false;
  std::string firmware_url;
  std::array<bool, 6> light_modes{};            // light_1 .. light_6: modes 1..5, then 0
  std::vector<DescribedButton> buttons;         // picture and key list items, file order
  std::vector<ButtonDefinition> button_definitions;  // the same buttons as assignments

  bool LightModeOffered(int mode) const { return qv::LightModeOffered(light_modes, mode); }
};

class DeviceMainDef {
 public:
  DeviceMainDef() = default;
  DeviceMainDef(const DeviceMainDef&) = delete;
  DeviceMainDef& operator=(const DeviceMainDef&) = delete;

  // --- selection ---
  std::int32_t current_profile() const { return current_profile_.load(); }
  void set_current_profile(std::int32_t id) { current_profile_.store(id); }
  std::int32_t current_device_type() const { return current_device_type_.load(); }
  void set_current_device_type(std::int32_t type) { current_device_type_.store(type); }
  std::int32_t light_mode() const { return light_mode_.load(); }
  void set_light_mode(std::int32_t mode) { light_mode_.store(mode); }
  int current_tab() const { return current_tab_.load(); }
  void set_current_tab(int id) { current_tab_.store(id); }

  // Macro to download with the next key task.
  bool pending_macro() const { return pending_macro_.load(); }
  std::int32_t pending_macro_key() const { return pending_macro_key_.load(); }
  void SetPendingMacro(bool pending, std::int32_t key_code) {
    pending_macro_key_.store(key_code);
    pending_macro_.store(pending);
  }

  // --- connection and battery ---
  bool device_present() const { return device_present_.load(); }
  void set_device_present(bool present) { device_present_.store(present); }
  bool pages_shown() const { return pages_shown_.load(); }
  void set_pages_shown(bool shown) { pages_shown_.store(shown); }
  std::uint8_t connected() const { return connected_.load(); }
  void set_connected(std::uint8_t flag) { connected_.store(flag); }
  std::uint8_t battery_level() const { return battery_level_.load(); }
  std::uint8_t battery_state() const { return battery_state_.load(); }
  // The values belong to the model that reported them (the current one when not told), so
  // a model chosen later is never taken for the one whose battery is remembered.
  void SetBattery(std::uint8_t level, std::uint8_t state) { SetBattery(level, state, current_device_type()); }
  void SetBattery(std::uint8_t level, std::uint8_t state, std::int32_t device_type) {
    battery_device_type_.store(device_type);
    battery_level_.store(level);
    battery_state_.store(state);
  }
  std::int32_t battery_device_type() const { return battery_device_type_.load(); }

  // --- DPI stages and sensor as last known from the mouse ---
  std::uint8_t dpi_stage_count() const { return dpi_stage_count_.load(); }
  void set_dpi_stage_count(std::uint8_t count) { dpi_stage_count_.store(count); }
  std::uint8_t dpi_stage_index() const { return dpi_stage_index_.load(); }
  void set_dpi_stage_index(std::uint8_t index) { dpi_stage_index_.store(index); }
  std::uint16_t sensor_code() const { return sensor_code_.load(); }
  void set_sensor_code(std::uint16_t code) { sensor_code_.store(code); }
  std::int32_t min_dpi() const { return min_dpi_.load(); }
  std::int32_t max_dpi() const { return max_dpi_.load(); }
  void SetDpiRange(std::int32_t min, std::int32_t max) {
    min_dpi_.store(min);
    max_dpi_.store(max);
  }
  // Highest report-rate step the performance page offers (4 .. 7).
  std::uint8_t rate_capability() const { return rate_capability_.load(); }
  void set_rate_capability(std::uint8_t step) { rate_capability_.store(step); }
  // The DPI page's own bookkeeping: the count last used to fill the stage list, and the stage
  // last reported to or by the mouse (a change against it queues a task and shows the popup).
  std::uint8_t shown_stage_count() const { return shown_stage_count_.load(); }
  void set_shown_stage_count(std::uint8_t count) { shown_stage_count_.store(count); }
  std::uint8_t last_sent_stage_index() const { return last_sent_stage_index_.load(); }
  void set_last_sent_stage_index(std::uint8_t index) { last_sent_stage_index_.store(index); }
  // Added to the DPI slider's raw position; set once a sensor that needs it has been seen.
  int slider_offset() const { return slider_offset_.load(); }
  void set_slider_offset(int offset) { slider_offset_.store(offset); }

  // --- model state from the description file ---
  ModelState model() const {
    std::lock_guard lock(model_mutex_);
    return model_;
  }
  void SetModel(ModelState state) {
    std::lock_guard lock(model_mutex_);
    model_ = std::move(state);
  }
  // Changes the model state in one locked step; `change` must not call back into this object.
  template <class F>
  void UpdateModel(F&& change) {
    std::lock_guard lock(model_mutex_);
    change(model_);
  }
  // Frequently read flags, without copying the lists.
  bool has_light() const { return ReadModel(&ModelState::light); }
  bool show_dpitips() const { return ReadModel(&ModelState::show_dpitips); }
  bool show_savetips() const { return ReadModel(&ModelState::show_savetips); }
  bool show_lod() const { return ReadModel(&ModelState::show_lod); }
  bool show_sensor() const { return ReadModel(&ModelState::show_sensor); }
  bool show_respondtime() const { return ReadModel(&ModelState::show_respondtime); }
  std::string firmware_url() const { return ReadModel(&ModelState::firmware_url); }
  bool LightModeOffered(int mode) const {
    std::lock_guard lock(model_mutex_);
    return model_.LightModeOffered(mode);
  }
  std::vector<ButtonDefinition> button_definitions() const {
    return ReadModel(&ModelState::button_definitions);
  }

 private:
  template <class T>
  T ReadModel(T ModelState::*field) const {
    std::lock_guard lock(model_mutex_);
    return model_.*field;
  }

  std::atomic<std::int32_t> current_profile_{1};
  std::atomic<std::int32_t> current_device_type_{0};
  std::atomic<std::int32_t> light_mode_{3};
  std::atomic<int> current_tab_{1};
  std::atomic<bool> pending_macro_{false};
  std::atomic<std::int32_t> pending_macro_key_{-1};

  std::atomic<bool> device_present_{false};
  std::atomic<bool> pages_shown_{false};
  std::atomic<std::uint8_t> connected_{0};
  std::atomic<std::uint8_t> battery_level_{0};
  std::atomic<std::uint8_t> battery_state_{0};
  std::atomic<std::int32_t> battery_device_type_{0};

  std::atomic<std::uint8_t> dpi_stage_count_{0};
  std::atomic<std::uint8_t> dpi_stage_index_{0};
  std::atomic<std::uint16_t> sensor_code_{0};
  std::atomic<std::int32_t> min_dpi_{0};
  std::atomic<std::int32_t> max_dpi_{0};
  std::atomic<std::uint8_t> rate_capability_{4};
  std::atomic<std::uint8_t> shown_stage_count_{0};
  std::atomic<std::uint8_t> last_sent_stage_index_{0};
  std::atomic<int> slider_offset_{0};

  mutable std::mutex model_mutex_;
  ModelState model_;
};

}  // namespace qv
