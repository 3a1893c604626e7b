#pragma once
// The catalogue file config.xml in the program folder: the models the installation supports,
// their USB identities, the offered languages and the application's own name, version and
// links. It is read twice: early at start-up (languages and name only) and when the main window
// initialises (everything else). Both reads follow the file's element order: a search continues
// after the element found last at the same level, so siblings must appear in the documented
// order (language.info, device, software; in software: website, feedback, qa, store, upgrade,
// copyright).

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalogue_entry.h"

namespace qv {

// One record of the model lists. A model record (one per `mouse`) leaves the mode fields
// empty; an identity record (one per `mode`) carries both.
struct ModelEntry {
  std::string name;             // mouse@name, shown in the device list
  std::int32_t device_type = 0; // mouse@device_type
  std::string model_file;       // mouse@device_attr: device/<x>.xml and db/<x>_data1.db
  std::string image_path;       // skin folder + "device/" + mouse@image
  std::int32_t connection_mode = 0;  // mode@value: 0 wired, 1 receiver
  std::uint32_t vendor_id = 0;  // mode@vid, base 16
  std::uint32_t product_id = 0; // mode@pid, base 16
  std::string model_code;       // mode@dev_id
  std::string mode_description; // mode@desc
  std::string spare;
  std::string hid_interface;    // mode@hid_interface
  std::int32_t word1 = 0;
  std::int32_t word2 = -1;
};

struct SoftwareInfo {
  std::string caption;
  std::string version;
  std::string website_url;
  std::string feedback_url;
  std::string qa_url;
  std::string store_url;
  std::string upgrade_url;
  std::string copyright_info;
};

// What the start-up read gives.
struct StartupConfig {
  bool loaded = false;                  // the file was read and is well formed
  std::int32_t default_language = 0;    // language.info@default_lan (not used for the choice)
  std::vector<std::int32_t> languages;  // every lan@value, in file order
  std::string application_name;         // software@caption
};

// What the catalogue read gives; the window fills its device list from `models`
// (AddDevice(name, device_type, image_path)) and the device manager from `entries`.
struct Catalogue {
  bool loaded = false;
  std::vector<ModelEntry> models;        // one per mouse, in file order
  std::vector<ModelEntry> identities;    // one per mode, in file order
  std::vector<ModelEntry> scan_identities;  // the same records: the copy the device scan uses
  std::vector<CatalogueEntry> entries;   // one per mode, for DeviceManager::AddCatalogueEntry
  SoftwareInfo software;                 // caption and version, links when present
  std::string version_title;             // "%s: v%s" with text 17 and the version

  // The first model of that device type, or null.
  const ModelEntry* FindModel(std::int32_t device_type) const;
};

// "<program folder>config.xml"
std::string CataloguePath(const std::string& program_folder);

// Start-up read. A missing or ill-formed file gives an empty result with loaded false.
StartupConfig ReadStartupConfig(const std::string& path);

// Catalogue read. `skin_folder` ends in '/'; `version_label` is language text 17.
// A missing or ill-formed file gives empty lists with loaded false.
Catalogue ReadCatalogue(const std::string& path, const std::string& skin_folder,
                        const std::string& version_label);
// The same with text 17 of the current language.
Catalogue ReadCatalogue(const std::string& path, const std::string& skin_folder);

}  // namespace qv
