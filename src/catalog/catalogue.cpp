#include "catalog/catalogue.h"

#include "i18n/composite_text.h"
#include "i18n/language_text.h"
#include "platform/number_text.h"
#include "xml/xml_document.h"

namespace qv {
namespace {

std::int32_t IntAttribute(const XmlDocument& doc, const char* name) {
  return ParseDecimalInt32(doc.GetAttribute(name));
}

std::uint32_t HexAttribute(const XmlDocument& doc, const char* name) {
  // Kept as the 32-bit pattern of the signed conversion, as the identity fields are words.
  return static_cast<std::uint32_t>(ParseHexInt32(doc.GetAttribute(name)));
}

// Makes the next search start again from the first child of the element the cursor is in.
// The cursor offers no call for it, so it steps out two levels and back in: entering an
// element that became current by a step out selects nothing inside it. The element must sit
// at least one level below the root, as `software` inside `config` does.
void RestartSearch(XmlDocument& doc) {
  if (!doc.LeaveElement()) return;
  if (!doc.LeaveElement()) {
    doc.EnterElement();
    return;
  }
  doc.EnterElement();
  doc.EnterElement();
}

// Reads the url (or other) attribute of an optional child of `software`. A missing one is
// skipped, and the search for the next starts again from the first child, so links written
// in another order are still found.
void ReadLink(XmlDocument& doc, const char* element, const char* attribute, std::string& out) {
  if (doc.FindElement(element))
    out = doc.GetAttribute(attribute);
  else
    RestartSearch(doc);
}

}  // namespace

const ModelEntry* Catalogue::FindModel(std::int32_t device_type) const {
  for (const ModelEntry& m : models)
    if (m.device_type == device_type) return &m;
  return nullptr;
}

std::string CataloguePath(const std::string& program_folder) {
  std::string path = program_folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "config.xml";
}

StartupConfig ReadStartupConfig(const std::string& path) {
  StartupConfig out;
  XmlDocument doc;
  if (!doc.LoadFile(path)) return out;
  if (!doc.FindElement("config") || !doc.EnterElement()) return out;
  out.loaded = true;
  if (doc.FindElement("language.info")) {
    out.default_language = IntAttribute(doc, "default_lan");
    doc.EnterElement();
    while (doc.FindElement("lan")) out.languages.push_back(IntAttribute(doc, "value"));
    doc.LeaveElement();
  }
  if (doc.FindElement("software")) out.application_name = doc.GetAttribute("caption");
  return out;
}

Catalogue ReadCatalogue(const std::string& path, const std::string& skin_folder,
                        const std::string& version_label) {
  Catalogue out;
  XmlDocument doc;
  if (!doc.LoadFile(path)) return out;
  if (!doc.FindElement("config") || !doc.EnterElement()) return out;
  out.loaded = true;
  if (doc.FindElement("device")) {
    doc.EnterElement();
    while (doc.FindElement("mouse")) {
      ModelEntry model;
      model.name = doc.GetAttribute("name");
      model.device_type = IntAttribute(doc, "device_type");
      model.model_file = doc.GetAttribute("device_attr");
      model.image_path = skin_folder + "device/" + doc.GetAttribute("image");
      out.models.push_back(model);
      doc.EnterElement();
      while (doc.FindElement("mode")) {
        ModelEntry identity = model;
        identity.connection_mode = IntAttribute(doc, "value");
        identity.mode_description = doc.GetAttribute("desc");
        identity.vendor_id = HexAttribute(doc, "vid");
        identity.product_id = HexAttribute(doc, "pid");
        identity.model_code = doc.GetAttribute("dev_id");
        identity.hid_interface = doc.GetAttribute("hid_interface");
        out.identities.push_back(identity);
        CatalogueEntry entry;
        entry.vendor_id = identity.vendor_id;
        entry.product_id = identity.product_id;
        entry.device_type = identity.device_type;
        entry.connection_mode = identity.connection_mode;
        entry.model_code = identity.model_code;
        out.entries.push_back(std::move(entry));
      }
      doc.LeaveElement();
    }
    doc.LeaveElement();
  }
  out.scan_identities = out.identities;
  // The search goes on after `device`: a `software` element before it is not seen.
  if (doc.FindElement("software")) {
    out.software.caption = doc.GetAttribute("caption");
    out.software.version = doc.GetAttribute("version");
    out.version_title = BuildVersionLine(version_label, out.software.version);
    doc.EnterElement();
    ReadLink(doc, "website", "url", out.software.website_url);
    ReadLink(doc, "feedback", "url", out.software.feedback_url);
    ReadLink(doc, "qa", "url", out.software.qa_url);
    ReadLink(doc, "store", "url", out.software.store_url);
    ReadLink(doc, "upgrade", "url", out.software.upgrade_url);
    ReadLink(doc, "copyright", "info", out.software.copyright_info);
    doc.LeaveElement();
  }
  return out;
}

Catalogue ReadCatalogue(const std::string& path, const std::string& skin_folder) {
  return ReadCatalogue(path, skin_folder, LookupText(text_id::kSoftwareVersion));
}

}  // namespace qv
