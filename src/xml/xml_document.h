#pragma once
// The one XML reader and writer of the program. The whole document is kept in memory as
// text with an index of element positions; callers move through it with a cursor (a current
// element within a parent element) and read or write attributes. Every value in our files is
// an attribute, so element text is never exposed.
//
// All strings crossing this interface are UTF-8.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // Replaces the whole text, clears the result log and re-parses. The cursor goes to the
  // top level. Returns the result of Parse().
  bool SetDocumentText(std::string_view text);
  // Reads a file (byte-order marks, declared encodings) and parses it. True only when both
  // the read and the parse succeed. Bytes that are not valid in the file's encoding become
  // U+FFFD; files over 64 MiB are refused. After a failed read the document is empty.
  bool LoadFile(const std::string& path);
  // Rebuilds the element index from the text; true when the document is well formed.
  bool Parse();

  // Cursor navigation.
  bool FindElement(std::string_view name);
  bool EnterElement();
  bool LeaveElement();
  // Attribute of the current element, references decoded; empty when absent.
  std::string GetAttribute(std::string_view name) const;

  // Writing. Names must be XML names; values are escaped. Both fail, changing nothing, for
  // an invalid name, and SetAttribute fails when no element is current.
  bool SetAttribute(std::string_view name, std::string_view value);
  bool AppendElement(std::string_view name);
  // Writes the text in its declared encoding (UTF-8 when none is declared or the name is
  // unknown), without a byte-order mark. A character the encoding cannot hold is written as
  // a numeric character reference, so attribute values still read back unchanged.
  bool SaveFile(const std::string& path);

  // The whole document text (UTF-8) and the log of the last load, parse or save.
  const std::string& GetDocumentText() const;
  const std::string& GetResult() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv
