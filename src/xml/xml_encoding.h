#pragma once
// Turning file bytes into the document's UTF-8 text and back: byte-order marks, declared
// encodings and conversion through iconv.

#include <string>
#include <string_view>

#include "xml/xml_log.h"

namespace qv::xml {

// The encoding named by an `<?xml ... encoding="..."?>` declaration at the very start of the
// text, or by the charset of an HTML `<meta>` element in the head; empty when none. Only the
// first kScanLimit bytes are examined.
std::string DeclaredEncoding(std::string_view text);
inline constexpr std::size_t kDeclarationScanLimit = 1024;

// Lower-cases an encoding name and maps a few Windows-only aliases to names iconv knows.
std::string FoldEncodingName(std::string_view name);

// Decodes the bytes of a file into valid UTF-8 text. Every step taken is logged.
std::string DecodeFileBytes(std::string_view bytes, ResultLog& log);

// Encodes UTF-8 text in the named encoding (UTF-8 when the name is empty or unknown), without a
// byte-order mark. Characters the encoding cannot hold are written as numeric character
// references so attribute values survive; returns how many were.
std::size_t EncodeText(std::string_view text, std::string_view encoding, std::string& out,
                       ResultLog& log);

}  // namespace qv::xml
