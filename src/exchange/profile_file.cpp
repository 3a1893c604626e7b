/*
 * Moves one profile between the settings store and an XML file. Export reads the stored key
 * assignments, light rows, DPI values and option values and writes them under profile/profileinfo
 * as keyitems, Lightitems, Mouse_DPI and Mouse sections, without checking them. Import first lets
 * Reader walk the file into a Plan: each value is checked against what the page could have stored,
 * and each refused item is counted rather than kept. Only then is the plan written inside one
 * ConfigStore::Atomically call, so a single refused write leaves the profile as it was. The
 * profile also takes the file's base name when that name passes the profile name check.
 */
#include "exchange/profile_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "core/dpi_scale.h"
#include "keys/key_codes.h"
#include "keys/key_functions.h"
#include "lighting/light_jobs.h"
#include "lighting/light_model.h"
#include "performance/performance_rules.h"
#include "profiles/profile_names.h"
#include "store/config_keys.h"
#include "store/config_store.h"
#include "xml/xml_document.h"

namespace qv::exchange {
namespace {

// Set as the document text before the first element is appended, so the saved file begins with
// this declaration line.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// The option elements of `Mouse`, in file order.
constexpr std::string_view kOptionKeys[] = {
    config_key::kButtonRespondTime, config_key::kReportRate,   config_key::kSensorFlag,
    config_key::kLiftoffHeight,     config_key::kScrollFlag,   config_key::kEsportsFlag,
    config_key::kSleepLight,        config_key::kMoveWakeup,   config_key::kMoveCloseLight,
};

std::string Num(std::int32_t v) { return std::to_string(v); }

// A whole decimal number and nothing else; nullopt otherwise.
std::optional<std::int32_t> Whole(std::string_view text) {
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses trailing text: "12px" stops at 'p' and gives nullopt. A number beyond
  // int32 gives result_out_of_range, and an empty text fails too. A leading '-' is accepted, but a
  // '+' or a space is not.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The success flag of GetConfigValue is ignored; the caller gets whatever was left in `value`,
// which starts empty.
std::string Stored(ConfigStore& store, std::int32_t profile, std::string_view key) {
  std::string value;
  store.GetConfigValue(profile, key, value);
  return value;
}

// Slots are zero-based: the file's DPI1 is slot 0, key "dpi_group0_value".
std::string DpiValueKey(int slot) { return "dpi_group" + std::to_string(slot) + "_value"; }
std::string DpiRgbKey(int slot) { return "dpi_group" + std::to_string(slot) + "_rgb"; }

bool IsColour(std::int32_t c) { return c >= 0 && c <= 0xFFFFFF; }

// Whether an option value is one the page could have stored.
bool OptionAllowed(std::string_view key, std::int32_t v, int rate_step) {
  if (key == config_key::kButtonRespondTime)
    return v >= performance::kMinResponseTime && v <= performance::kMaxResponseTime;
  // The code must match an entry of kReportRates, and that rate must also be offered at this
  // device's rate step.
  if (key == config_key::kReportRate) {
    for (const performance::ReportRate& r : performance::kReportRates)
      if (r.code == v) return performance::IsRateOffered(r, rate_step);
    return false;
  }
  // The mouse takes the sensor bits as one byte; the factory values carry bits the page does
  // not show, so any byte is a value the store may hold.
  if (key == config_key::kSensorFlag) return v >= 0 && v <= 0xFF;
  if (key == config_key::kLiftoffHeight) return v == 1 || v == 2;
  // Sleep values are stored in units, so only a listed minute count times kSleepUnitsPerMinute
  // passes.
  if (key == config_key::kSleepLight) {
    for (int minutes : performance::kSleepMinutes)
      if (v == minutes * performance::kSleepUnitsPerMinute) return true;
    return false;
  }
  // scroll_flag, e-sports_flag, move_wakeup, move_closelight: switches.
  return v == 0 || v == 1;
}

// The text of a key combination from its usage and modifier bits (the file's own text is not
// trusted: it could name another key than the one the mouse would press).
std::optional<std::string> CombinationText(std::int32_t usage, std::int32_t bits) {
  // Any bit outside the four left-hand modifier masks refuses the whole combination.
  if ((bits & ~(keys::kModCtrl | keys::kModShift | keys::kModAlt | keys::kModWin)) != 0)
    return std::nullopt;  // right-hand modifiers: the page cannot show them
  std::string name;
  if (usage != 0) {
    // Takes the first non-modifier key code in 1..700 whose usage matches; usage 0 means modifiers
    // alone and leaves the name empty.
    for (int code = 1; code <= 700 && name.empty(); ++code)
      if (!keys::IsModifierKey(code) && keys::KeyToUsage(code) == usage) name = keys::UsKeyName(code);
    if (name.empty()) return std::nullopt;
  }
  return keys::KeyCombinationText(name, (bits & keys::kModShift) != 0, (bits & keys::kModCtrl) != 0,
                                  (bits & keys::kModWin) != 0, (bits & keys::kModAlt) != 0)
      .text;
}

// What the file holds, checked, before anything is stored.
struct Plan {
  // Checked values waiting to be stored. `skipped` counts refused items and `macros_dropped`
  // counts macro buttons with no matching macro in this store.
  std::vector<keys::Assignment> buttons;
  std::optional<std::int32_t> light_mode;
  std::vector<LightSetting> lights;
  std::vector<std::pair<std::string, std::string>> values;  // config key, value
  int skipped = 0;
  int macros_dropped = 0;
};

// Turns a loaded document into a Plan. Each section method moves the document's cursor, reads
// attributes of the current element and leaves the cursor back at the profileinfo level for the
// next section.
class Reader {
 public:
  // Macros are read once here so that every macro button can be matched against them; the DPI
  // scale follows the current sensor and device type.
  Reader(DeviceContext& context, std::int32_t profile, XmlDocument& doc)
      : ctx_(context), profile_(profile), doc_(doc),
        scale_(DpiScale::For(context.state.sensor_code(), context.state.current_device_type())) {
    ctx_.store.ReadAllMacros(macros_);
  }

  // plan_ is moved out, so Read gives a full plan only once per Reader.
  Plan Read() {
    // Without profileinfo the sections are looked for among the children of profile.
    if (doc_.FindElement("profileinfo")) doc_.EnterElement();
    Buttons();
    Light();
    Dpi();
    Options();
    return std::move(plan_);
  }

 private:
  std::string At(std::string_view name) const { return doc_.GetAttribute(name); }
  std::optional<std::int32_t> Int(std::string_view name) const { return Whole(At(name)); }

  // Looks for `name` among the current children from the first one.
  bool Section(std::string_view name) {
    // Leaving and re-entering puts the search back at the first child, so sections are found
    // whatever their order in the file.
    doc_.LeaveElement();
    doc_.EnterElement();
    return doc_.FindElement(name);
  }

  void Buttons() {
    if (!Section("keyitems") || !doc_.EnterElement()) return;
    while (doc_.FindElement("item")) {
      const auto key = Int("key_code"), kind = Int("macro_type"), value = Int("macro_value"),
                 value2 = Int("macro_value2");
      // A missing or non-numeric attribute among these four skips the item; macro_value3 is read
      // on export but never on import.
      if (!key || !kind || !value || !value2) {
        ++plan_.skipped;
        continue;
      }
      keys::Assignment a;
      a.key_code = *key;
      a.kind = static_cast<keys::FunctionKind>(*kind);
      a.value = *value;
      a.value2 = *value2;
      a.description = At("macro_desc");
      // Not counted as skipped. Because import deletes all assignments before storing, such a
      // button goes back to its factory function.
      if (*value == 0 && *value2 == 0) continue;  // the factory function: nothing to store
      if (keys::CheckFunction(a) != keys::StoreResult::kStored) {
        ++plan_.skipped;
        continue;
      }
      // Both id and name must match a macro in this store, so an id that names some other macro
      // here is not bound.
      if (a.kind == keys::FunctionKind::kMacroPlay) {
        const auto here = std::find_if(macros_.begin(), macros_.end(), [&a](const Macro& m) {
          return m.macro_id == a.value && m.name == a.description;
        });
        if (here == macros_.end()) {
          ++plan_.macros_dropped;
          continue;
        }
      } else if (a.kind == keys::FunctionKind::kKeyCombination) {
        const std::optional<std::string> text = CombinationText(a.value, a.value2);
        if (!text) {
          ++plan_.skipped;
          continue;
        }
        a.description = *text;
      } else if (const keys::MenuEntry* entry = keys::FindEntry(a.kind, a.value)) {
        a.description = keys::EntryText(*entry);
      }
      plan_.buttons.push_back(std::move(a));
    }
    doc_.LeaveElement();
  }

  void Light() {
    // Devices without lighting ignore the section. Only modes that already have a stored row can
    // be imported.
    if (!ctx_.state.has_light() || !Section("Lightitems")) return;
    std::vector<LightSetting> rows;
    ctx_.store.ReadLightSettings(profile_, rows);
    const auto row_of = [&rows](std::int32_t mode) -> LightSetting* {
      for (LightSetting& r : rows)
        if (r.mode == mode) return &r;
      return nullptr;
    };
    // An unknown or missing lightmode is counted once as skipped; the items below are still read.
    if (const auto mode = Int("lightmode"); mode && row_of(*mode) != nullptr)
      plan_.light_mode = *mode;
    else
      ++plan_.skipped;
    if (!doc_.EnterElement()) return;
    while (doc_.FindElement("item")) {
      const auto mode = Int("light_mode");
      LightSetting* row = mode ? row_of(*mode) : nullptr;
      // The item starts from the stored row of its mode. An unknown mode still parses but is then
      // skipped, because ok starts false.
      LightSetting r = row != nullptr ? *row : LightSetting{};
      bool ok = row != nullptr;
      const auto take = [&](std::string_view name, std::int32_t& field, std::int32_t low,
                            std::int32_t high) {
        const auto v = Int(name);
        // One out-of-range or missing field refuses the whole item, not just that field.
        if (!v || *v < low || *v > high) ok = false;
        else field = *v;
      };
      take("brightness", r.brightness, 0, lighting::kMaxBrightness);
      take("speed", r.speed, 0, lighting::kMaxSpeed);
      take("direction", r.direction, 0, 255);
      take("colorful", r.colorful, 0, 1);
      // Unlike the colours, the upper bound here is kColourSlots itself, so the range is
      // 0..kColourSlots inclusive.
      take("colorindex", r.colorindex, 0, lighting::kColourSlots);
      static constexpr std::string_view kColours[] = {"color_value1", "color_value2", "color_value3",
                                                      "color_value4", "color_value5", "color_value6",
                                                      "color_value7"};
      for (int slot = 0; slot < lighting::kColourSlots; ++slot) {
        std::int32_t c = 0;
        take(kColours[slot], c, 0, 0xFFFFFF);
        lighting::SetSlotColour(r, slot, c);
      }
      if (!ok) {
        ++plan_.skipped;
        continue;
      }
      plan_.lights.push_back(r);
    }
    doc_.LeaveElement();
  }

  void Dpi() {
    if (!Section("Mouse_DPI")) return;
    const int top = performance::MaxDpiStages(ctx_.state.current_device_type());
    const auto count = Int("dpi_count");
    const bool count_ok = count && *count >= 1 && *count <= top;
    if (count_ok) plan_.values.emplace_back(config_key::kDpiCount, Num(*count));
    else ++plan_.skipped;
    // The index must fall below the count the profile will have.
    std::int32_t effective = count_ok ? *count : 0;
    // With a bad count in the file, the index is checked against the stored count instead. With a
    // file count of 4, indexes 0..3 pass and 4 is skipped; an unreadable stored count makes
    // effective 0, which skips every index.
    if (!count_ok) {
      const auto stored = Whole(Stored(ctx_.store, profile_, config_key::kDpiCount));
      effective = stored.value_or(0);
    }
    if (const auto index = Int("dpi_index"); index && *index >= 0 && *index < effective)
      plan_.values.emplace_back(config_key::kDpiIndex, Num(*index));
    else
      ++plan_.skipped;
    // A missing dpi_flag is not counted as skipped; only a present, out-of-range or non-numeric
    // one is.
    if (const auto flag = Int("dpi_flag"); flag && *flag >= 0 && *flag <= 0xFF)
      plan_.values.emplace_back(config_key::kDpiFlag, Num(*flag));
    else if (!At("dpi_flag").empty())
      ++plan_.skipped;
    if (!doc_.EnterElement()) return;
    // Each DPIn is searched for from the first child, so slots may appear in any order; a missing
    // slot is not counted.
    for (int n = 1; n <= 6; ++n) {
      doc_.LeaveElement();
      doc_.EnterElement();
      if (!doc_.FindElement("DPI" + std::to_string(n))) continue;
      const auto value = Int("value");
      // Only values the scale would produce itself pass: a value that RoundTyped moves elsewhere
      // is skipped.
      if (value && scale_.RoundTyped(*value) == *value)
        plan_.values.emplace_back(DpiValueKey(n - 1), Num(*value));
      else
        ++plan_.skipped;
      const auto colour = Int("color");
      if (colour && IsColour(*colour))
        plan_.values.emplace_back(DpiRgbKey(n - 1), Num(*colour));
      else
        ++plan_.skipped;
    }
    doc_.LeaveElement();
  }

  void Options() {
    if (!Section("Mouse") || !doc_.EnterElement()) return;
    for (std::string_view key : kOptionKeys) {
      doc_.LeaveElement();
      doc_.EnterElement();
      if (!doc_.FindElement(key)) continue;
      const auto v = Int("value");
      // rate_capability is the rate step that decides which report rates this device offers.
      if (!v || !OptionAllowed(key, *v, ctx_.state.rate_capability())) {
        ++plan_.skipped;
        continue;
      }
      plan_.values.emplace_back(std::string(key), Num(*v));
      // The same code is stored as the wireless report rate too, so both keys end up equal after
      // import.
      if (key == config_key::kReportRate)
        plan_.values.emplace_back(config_key::kReportRateWireless, Num(*v));
    }
    doc_.LeaveElement();
  }

  // ctx_ and doc_ are references: the context and the document must outlive the Reader.
  DeviceContext& ctx_;
  std::int32_t profile_;
  XmlDocument& doc_;
  DpiScale scale_;
  std::vector<Macro> macros_;
  Plan plan_;
};

}  // namespace

// "dir/Game.XML" gives "Game", because the suffix match ignores case. A name that fails
// CheckProfileName gives an empty string, and import then keeps the profile's current name.
std::string ProfileNameFromPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() >= 4) {
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending == ".xml") name.resize(name.size() - 4);
  }
  return CheckProfileName(name) == ProfileNameCheck::kOk ? name : std::string();
}

// Writes stored values unchecked. keyitems and Mouse_DPI are always written, and Lightitems
// whenever the device has lighting, even when they have no items.
ExportResult ExportProfile(DeviceContext& context, std::int32_t profile,
                           const std::string& display_name, const std::string& path) {
  ConfigStore& store = context.store;
  XmlDocument doc;
  doc.SetDocumentText(kDeclaration);
  doc.AppendElement("profile");
  doc.EnterElement();
  doc.AppendElement("profileinfo");
  doc.SetAttribute("name", display_name);
  doc.EnterElement();

  doc.AppendElement("keyitems");
  std::vector<KeyAssignment> rows;
  store.ReadAssignments(profile, rows);
  // Items are entered only when there are rows; otherwise the element stays empty and the cursor
  // stays at the profileinfo level.
  if (!rows.empty()) {
    doc.EnterElement();
    for (const KeyAssignment& r : rows) {
      doc.AppendElement("item");
      doc.SetAttribute("key_code", Num(r.key_code));
      doc.SetAttribute("macro_type", Num(r.macro_type));
      doc.SetAttribute("macro_value", Num(r.macro_value));
      doc.SetAttribute("macro_value2", Num(r.macro_value2));
      doc.SetAttribute("macro_value3", Num(r.macro_value3));
      doc.SetAttribute("macro_desc", r.macro_desc);
    }
    doc.LeaveElement();
  }

  if (context.state.has_light()) {
    doc.AppendElement("Lightitems");
    doc.SetAttribute("lightmode", Num(store.GetActiveLightMode(profile)));
    std::vector<LightSetting> lights;
    store.ReadLightSettings(profile, lights);
    if (!lights.empty()) {
      doc.EnterElement();
      for (const LightSetting& l : lights) {
        doc.AppendElement("item");
        doc.SetAttribute("light_mode", Num(l.mode));
        doc.SetAttribute("brightness", Num(l.brightness));
        doc.SetAttribute("speed", Num(l.speed));
        doc.SetAttribute("direction", Num(l.direction));
        doc.SetAttribute("colorful", Num(l.colorful));
        doc.SetAttribute("colorindex", Num(l.colorindex));
        for (int slot = 0; slot < lighting::kColourSlots; ++slot)
          doc.SetAttribute("color_value" + std::to_string(slot + 1),
                           Num(lighting::SlotColour(l, slot)));
      }
      doc.LeaveElement();
    }
  }

  doc.AppendElement("Mouse_DPI");
  for (std::string_view key : {config_key::kDpiFlag, config_key::kDpiIndex, config_key::kDpiCount})
    doc.SetAttribute(key, Stored(store, profile, key));
  doc.EnterElement();
  // All six slots are written whatever the stored dpi_count, with empty attributes where nothing
  // is stored.
  for (int n = 1; n <= 6; ++n) {
    doc.AppendElement("DPI" + std::to_string(n));
    doc.SetAttribute("value", Stored(store, profile, DpiValueKey(n - 1)));
    doc.SetAttribute("color", Stored(store, profile, DpiRgbKey(n - 1)));
  }
  doc.LeaveElement();

  doc.AppendElement("Mouse");
  doc.EnterElement();
  for (std::string_view key : kOptionKeys) {
    doc.AppendElement(key);
    doc.SetAttribute("value", Stored(store, profile, key));
  }
  doc.LeaveElement();

  ExportResult result;
  result.ok = doc.SaveFile(path);
  if (!result.ok) {
    const std::string& log = doc.GetResult();
    // The reason is the text between msg=" and the next quote in the save log. Without a closing
    // quote, find gives npos and substr takes the rest of the log.
    const std::size_t msg = log.find("msg=\"");
    result.error = "Cannot save " + path + ": " +
                   (msg == std::string::npos
                        ? std::string("the file could not be written")
                        : log.substr(msg + 5, log.find('"', msg + 5) - msg - 5));
  }
  return result;
}

ImportResult ImportProfile(DeviceContext& context, std::int32_t profile, const std::string& path) {
  ImportResult result;
  XmlDocument doc;
  if (!doc.LoadFile(path)) {
    result.error = path + " is not a readable XML file";
    return result;
  }
  // The file's root must be a profile element with children; Reader starts inside it.
  if (!doc.FindElement("profile") || !doc.EnterElement()) {
    result.error = path + " holds no profile";
    return result;
  }
  // A profile whose light page was never opened has no light rows yet; the file's rows go
  // into the defaults.
  if (context.state.has_light()) lighting::EnsureDefaultLights(context, profile);
  // Built after EnsureDefaultLights so that its light rows, and the modes they allow, include the
  // defaults.
  Reader reader(context, profile, doc);
  const Plan plan = reader.Read();
  result.skipped = plan.skipped;
  result.macros_dropped = plan.macros_dropped;
  const std::string name = ProfileNameFromPath(path);

  ConfigStore& store = context.store;
  // Any false return abandons the whole transaction. Assignments are deleted first, so any button
  // missing from the plan goes back to its factory function.
  const bool stored = store.Atomically([&] {
    if (!name.empty() && !store.RenameProfile(profile, name)) return false;
    if (!store.DeleteAssignments(profile)) return false;
    for (const keys::Assignment& a : plan.buttons)
      if (keys::StoreFunction(store, profile, a) != keys::StoreResult::kStored) return false;
    if (plan.light_mode && !store.SetActiveLightMode(profile, *plan.light_mode)) return false;
    for (const LightSetting& l : plan.lights)
      if (!store.UpdateLightSetting(profile, l.mode, l)) return false;
    for (const auto& [key, value] : plan.values)
      if (!store.SetConfigValue(profile, key, value)) return false;
    return true;
  });
  if (!stored) {
    result.error = "The settings database refused the profile of " + path + "; nothing was changed";
    return result;
  }
  // new_name is empty when the file name was refused and the profile kept its old name.
  result.ok = true;
  result.new_name = name;
  return result;
}

}  // namespace qv::exchange
