// Feeds arbitrary bytes to the XML document as text and as a file, then navigates and edits
// it with names taken from the input. Checks that a value just set reads back unchanged and
// that a document saved as UTF-8 loads back to the same text. The first byte of the input
// selects the mode: bit 0 loads from a file, bit 1 saves and reloads.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_document.h"

namespace {

std::vector<std::string> NamesIn(std::string_view s) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < s.size() && names.size() < 16; ++i) {
    if (s[i] != '<' && s[i] != ' ') continue;
    std::size_t j = i + 1;
    while (j < s.size() && j - i < 24 && s[j] != ' ' && s[j] != '>' && s[j] != '/' && s[j] != '=' && s[j] != '<') ++j;
    if (j > i + 1) names.emplace_back(s.substr(i + 1, j - i - 1));
  }
  names.emplace_back("a");
  return names;
}

const std::string& TempPath() {
  static const std::string path = "/tmp/qv_xml_fuzz_" + std::to_string(getpid()) + ".xml";
  return path;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void Exercise(qv::XmlDocument& doc, std::string_view input) {
  const std::vector<std::string> names = NamesIn(input);
  std::uint32_t state = 2166136261u;
  for (unsigned char c : input) state = (state ^ c) * 16777619u;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int step = 0; step < 64; ++step) {
    const std::string& name = names[next() % names.size()];
    switch (next() % 8) {
      case 0:
      case 1: doc.FindElement(name); break;
      case 2: doc.EnterElement(); break;
      case 3: doc.LeaveElement(); break;
      case 4: (void)doc.GetAttribute(name); break;
      case 5: {
        const std::string value = name + "<&'\">" + std::to_string(step);
        if (doc.SetAttribute(name, value)) Check(doc.GetAttribute(name) == value);
        break;
      }
      case 6: doc.AppendElement(name); break;
      default: (void)doc.GetAttribute("a"); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::uint8_t mode = data[0];

  qv::XmlDocument doc;
  if ((mode & 1) != 0) {
    {
      std::ofstream out(TempPath(), std::ios::binary | std::ios::trunc);
      out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    doc.LoadFile(TempPath());
  } else {
    doc.SetDocumentText(input);
  }
  Exercise(doc, input);

  if ((mode & 2) != 0) {
    // Whatever the edits did, saving and loading gives the same text back, unless the
    // declaration names an encoding that cannot hold some of it.
    const std::string before = doc.GetDocumentText();
    if (doc.SaveFile(TempPath())) {
      qv::XmlDocument again;
      again.LoadFile(TempPath());
      // Checked for UTF-8 output; a leading U+FEFF would read back as a byte-order mark.
      const bool utf8 = doc.GetResult().find("<converted_from encoding=\"UTF-8\"/>") != std::string::npos;
      if (utf8 && before.find('\0') == std::string::npos && before.rfind("\xEF\xBB\xBF", 0) != 0) {
        Check(again.GetDocumentText() == before);
      }
      Exercise(again, input);
    }
  }
  return 0;
}
