/*
 * Reads and writes macros as XML attributes through XmlDocument's append, enter and leave calls.
 * Export copies a stored macro, or every macro, with its records into one document and saves it.
 * Import parses the whole source into checked FileMacro values before any macro is created.
 * ReadDocument walks either layout and hands each macro's attributes and raw items to Check, which
 * clamps values, drops or caps events, renumbers them and counts every change in the ReadResult.
 * ImportMacros then stores each checked macro together with its events in one store call.
 */
#include "macros/macro_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

#include "keys/key_codes.h"
#include "store/config_store.h"
#include "xml/xml_document.h"

namespace qv::macros {
namespace {

// Every export starts the document from this declaration text before appending the root element.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// Leading blanks, a sign and digits, as C reads a number; anything else gives 0. Numbers
// beyond 32 bits stop at the nearest limit instead of wrapping.
std::int32_t ReadInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping once past INT32_MAX + 1 keeps the int64 from overflowing on long digit runs; e.g.
    // "99999999999" stops at 9999999999, which the clamp turns into INT32_MAX.
    if (value > static_cast<std::int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  // INT32_MAX + 1 is let through so "-2147483648" reads exactly as INT32_MIN; larger magnitudes
  // clamp to the nearer limit.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string Num(std::int32_t v) { return std::to_string(v); }

// Returns 1 when the value had to move into [low, high], so callers add it to adjusted_values.
int Clamp(std::int32_t& value, std::int32_t low, std::int32_t high) {
  const std::int32_t clamped = std::clamp(value, low, high);
  const int changed = clamped != value ? 1 : 0;
  value = clamped;
  return changed;
}

void SetMacroAttributes(XmlDocument& doc, const Macro& m, const std::string& name) {
  doc.SetAttribute("macro_name", name);
  doc.SetAttribute("macro_type", Num(m.play_type));
  doc.SetAttribute("play_times", Num(m.play_times));
  doc.SetAttribute("delay_type", Num(m.delay_type));
  doc.SetAttribute("delay_time", Num(m.delay_time));
}

void AppendItems(XmlDocument& doc, const std::vector<MacroRecord>& rows) {
  for (const MacroRecord& r : rows) {
    doc.AppendElement("item");
    doc.SetAttribute("desc", r.desc);
    doc.SetAttribute("index", Num(r.record_index));
    doc.SetAttribute("type", Num(r.type));
    doc.SetAttribute("value", Num(r.value));
    doc.SetAttribute("timestamp", Num(r.delay_time));
  }
}

// The file written may differ from the requested path: WithXmlExtension runs first and the result
// reports the path used.
FileResult Save(XmlDocument& doc, const std::string& path) {
  FileResult result;
  result.path = WithXmlExtension(path);
  result.ok = doc.SaveFile(result.path);
  if (!result.ok) {
    const std::string& log = doc.GetResult();
    // The reason is cut from the document's result text between msg=" and the next quote; without
    // that marker a generic sentence is used.
    const std::size_t msg = log.find("msg=\"");
    std::string why = msg == std::string::npos
                          ? "the file could not be written"
                          : log.substr(msg + 5, log.find('"', msg + 5) - msg - 5);
    result.error = "Cannot save " + result.path + ": " + why;
  }
  return result;
}

// The macro attributes of the current element.
Macro ReadMacroAttributes(const XmlDocument& doc) {
  Macro m;
  m.name = doc.GetAttribute("macro_name");
  m.play_type = ReadInt(doc.GetAttribute("macro_type"));
  m.play_times = ReadInt(doc.GetAttribute("play_times"));
  m.delay_type = ReadInt(doc.GetAttribute("delay_type"));
  m.delay_time = ReadInt(doc.GetAttribute("delay_time"));
  return m;
}

struct RawItem {
  std::int32_t index;
  MacroRecord record;
};

// Every `item` among the children of the current element.
std::vector<RawItem> ReadItems(XmlDocument& doc) {
  std::vector<RawItem> items;
  while (doc.FindElement("item")) {
    MacroRecord r;
    r.type = ReadInt(doc.GetAttribute("type"));
    r.value = ReadInt(doc.GetAttribute("value"));
    r.delay_time = ReadInt(doc.GetAttribute("timestamp"));
    r.desc = doc.GetAttribute("desc");
    items.push_back({ReadInt(doc.GetAttribute("index")), std::move(r)});
  }
  return items;
}

// Brings one macro into the rules of the pages and the mouse.
FileMacro Check(Macro m, std::vector<RawItem> items, const ImportRules& rules, ReadResult& out) {
  FileMacro f;
  if (m.name.empty())
    m.name = rules.default_name.empty() ? std::string("Macro") : rules.default_name;
  // A mode 3 plays like the first looping mode; a mode nobody knows plays by its count.
  if (m.play_type < kPlayCount || m.play_type > kPlayLoop2) {
    // Outside 0..2, mode 3 becomes the first looping mode and any other value, e.g. -1 or 9, the
    // counted mode; either counts once as adjusted.
    m.play_type = m.play_type == 3 ? kPlayLoop1 : kPlayCount;
    ++out.adjusted_values;
  }
  // The play count goes to 1..999 or 1..255 by device type, so 1000 on a type-300 model becomes
  // 255.
  out.adjusted_values += Clamp(m.play_times, 1, MaxPlayTimes(rules.device_type));
  out.adjusted_values += Clamp(m.delay_type, 0, 2);
  // Only fixed delay mode keeps a delay time (1..10000); in the other modes any time is forced to
  // 0 and counted when it was not 0.
  if (m.delay_type == 2)
    out.adjusted_values += Clamp(m.delay_time, 1, kMaxFixedDelay);
  else
    out.adjusted_values += Clamp(m.delay_time, 0, 0);
  // Ids from the file are dropped; ImportMacros records the id CreateMacroWithRecords returns.
  m.macro_id = 0;
  f.macro = std::move(m);

  // Stable sort: items sharing an index keep their file order, e.g. indexes 2, 0, 2 give the 0
  // item, then the first 2, then the second.
  std::stable_sort(items.begin(), items.end(),
                   [](const RawItem& a, const RawItem& b) { return a.index < b.index; });
  for (RawItem& item : items) {
    MacroRecord& r = item.record;
    bool keep = true;
    switch (r.type) {
      case kDelay:
        out.adjusted_values += Clamp(r.value, 1, kMaxEventDelay);
        break;
      case kKeyDown:
      case kKeyUp:
        // A key event is kept only when KeyToUsage gives a positive usage.
        keep = keys::KeyToUsage(r.value) > 0;
        break;
      case kButtonDown:
      case kButtonUp:
        // Only a single-button mask listed in kMacroButtons is kept; a combined mask such as 3 is
        // dropped.
        keep = IsMacroButton(r.value);
        break;
      case kOtherEvent6:
      case kOtherEvent7:
        break;
      default:
        keep = false;
        break;
    }
    // Events past kMaxRecords (200) are counted as skipped like invalid ones, so a 250-event file
    // keeps its first 200 valid events after sorting.
    if (!keep || f.events.size() >= kMaxRecords) {
      ++out.skipped_events;
      continue;
    }
    // The file's desc is replaced by text built from type and value; for types 6 and 7 EventText
    // hands the file's desc back unchanged.
    r.desc = EventText(r.type, r.value, rules.key_name, r.desc);
    // Indexes are renumbered from the kept count, so gaps left by skipped items close up.
    r.record_index = static_cast<std::int32_t>(f.events.size());
    r.macro_id = 0;
    f.events.push_back(std::move(r));
  }
  return f;
}

ReadResult ReadDocument(XmlDocument& doc, bool loaded, MacroFileLayout layout,
                        const ImportRules& rules, const std::string& what) {
  ReadResult out;
  if (!loaded) {
    out.error = what + " is not a readable XML file";
    return out;
  }
  // Both layouts need a root macro element that can be entered; otherwise nothing is read.
  if (!doc.FindElement("macro") || !doc.EnterElement()) {
    out.error = what + " holds no macro";
    return out;
  }
  if (layout == MacroFileLayout::kSingle) {
    Macro m;
    // A single-layout file without macroinfo or macroitems still yields one macro, built from a
    // default Macro with no events, then checked like any other.
    if (doc.FindElement("macroinfo")) m = ReadMacroAttributes(doc);
    std::vector<RawItem> items;
    if (doc.FindElement("macroitems") && doc.EnterElement()) {
      items = ReadItems(doc);
      doc.LeaveElement();
    }
    out.macros.push_back(Check(std::move(m), std::move(items), rules, out));
  } else {
    while (doc.FindElement("macro_item")) {
      Macro m = ReadMacroAttributes(doc);
      std::vector<RawItem> items;
      if (doc.EnterElement()) {
        if (doc.FindElement("record_item") && doc.EnterElement()) {
          items = ReadItems(doc);
          doc.LeaveElement();
        }
        doc.LeaveElement();
      }
      out.macros.push_back(Check(std::move(m), std::move(items), rules, out));
    }
    // Unlike the single layout, an all-macros file with no macro_item is an error.
    if (out.macros.empty()) {
      out.error = what + " holds no macro";
      return out;
    }
  }
  out.ok = true;
  return out;
}

}  // namespace

int MaxPlayTimes(std::int32_t device_type) {
  return device_type <= 200 ? 999 : 255;
}

std::string WithXmlExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The name must be longer than the extension, so "a.XML" stays as it is while ".xml" alone
  // becomes ".xml.xml"; only '/' separates folders.
  if (name.size() > 4) {
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending == ".xml") return path;
  }
  return path + ".xml";
}

FileResult ExportMacro(ConfigStore& store, std::int32_t macro_id, const std::string& shown_name,
                       const std::string& path) {
  Macro m;
  // A missing macro row fails before any file is touched; a macro without records still exports,
  // with an empty macroitems.
  if (!store.ReadMacro(macro_id, m)) return {false, path, "The macro is not in the database"};
  std::vector<MacroRecord> rows;
  store.ReadRecords(macro_id, rows);
  XmlDocument doc;
  doc.SetDocumentText(kDeclaration);
  doc.AppendElement("macro");
  doc.EnterElement();
  doc.AppendElement("macroinfo");
  // The exported name is the one passed in, as the list shows it, not necessarily the stored name.
  SetMacroAttributes(doc, m, shown_name);
  doc.AppendElement("macroitems");
  if (!rows.empty()) {
    doc.EnterElement();
    AppendItems(doc, rows);
    doc.LeaveElement();
  }
  return Save(doc, path);
}

FileResult ExportAllMacros(ConfigStore& store, const std::string& path) {
  std::vector<Macro> macros;
  store.ReadAllMacros(macros);
  XmlDocument doc;
  doc.SetDocumentText(kDeclaration);
  doc.AppendElement("macro");
  doc.EnterElement();
  for (const Macro& m : macros) {
    doc.AppendElement("macro_item");
    SetMacroAttributes(doc, m, m.name);
    std::vector<MacroRecord> rows;
    store.ReadRecords(m.macro_id, rows);
    // A macro without records keeps its macro_item but gets no record_item, so reading it back
    // gives a macro with no events.
    if (rows.empty()) continue;
    doc.EnterElement();
    doc.AppendElement("record_item");
    doc.EnterElement();
    AppendItems(doc, rows);
    doc.LeaveElement();
    doc.LeaveElement();
  }
  return Save(doc, path);
}

ReadResult ReadMacroFile(const std::string& path, MacroFileLayout layout,
                         const ImportRules& rules) {
  XmlDocument doc;
  const bool loaded = doc.LoadFile(path);
  return ReadDocument(doc, loaded, layout, rules, path);
}

ReadResult ReadMacroText(const std::string& text, MacroFileLayout layout,
                         const ImportRules& rules) {
  XmlDocument doc;
  const bool loaded = doc.SetDocumentText(text);
  return ReadDocument(doc, loaded, layout, rules, "The text");
}

ImportResult ImportMacros(ConfigStore& store, const std::string& path, MacroFileLayout layout,
                          const ImportRules& rules) {
  ImportResult result;
  ReadResult read = ReadMacroFile(path, layout, rules);
  result.skipped_events = read.skipped_events;
  result.adjusted_values = read.adjusted_values;
  if (!read.ok) {
    result.error = read.error;
    return result;
  }
  for (FileMacro& f : read.macros) {
    // Each macro is stored on its own, so refusing one does not undo macros already created.
    const std::int32_t id = store.CreateMacroWithRecords(f.macro, std::move(f.events));
    if (id > 0)
      result.created.push_back(id);
    else
      ++result.failed_macros;
  }
  result.ok = result.failed_macros == 0;
  if (!result.ok)
    result.error = "The settings database refused " + std::to_string(result.failed_macros) +
                   " of the macros in " + path;
  return result;
}

}  // namespace qv::macros
