/*
 * Checks the text helpers by table: DecodeReferences on named, numeric and malformed references,
 * and EscapeAttribute by its exact output and by decoding it back. RepairUtf8 is run on invalid
 * byte sequences, and its output must then pass IsValidUtf8.
 */
#include "xml/xml_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::xml {
namespace {

struct RefCase {
  const char* raw;
  const char* decoded;
};

TEST(XmlReferences, DecodeTable) {
  const std::vector<RefCase> cases = {
      {"a&amp;b", "a&b"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#233;", "\xC3\xA9"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},            // above U+FFFF
      {"&#128512;", "\xF0\x9F\x98\x80"},
      {"&eacute;&Eacute;", "\xC3\xA9\xC3\x89"},      // exact case wins
      {"&AMP;&Lt;", "&<"},                           // otherwise ASCII case is ignored
      {"&euro;&thetasym;", "\xE2\x82\xAC\xCF\x91"},  // the longest names have 8 letters
      {"&nbsp;", "\xC2\xA0"},
      // Left as they are:
      {"&", "&"},
      {"&amp", "&amp"},
      {"&;", "&;"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#12a;", "&#12a;"},
      {"&unknown;", "&unknown;"},
      {"&toolongname;", "&toolongname;"},
      {"&#xD800;", "&#xD800;"},                      // a surrogate is no character
      {"&#0;", "&#0;"},
      {"&#x110000;", "&#x110000;"},
      {"&#99999999999999999999;", "&#99999999999999999999;"},
      {"&&amp;", "&&"},
      {"&am&lt;", "&am<"},
      {"&#x41", "&#x41"},
  };
  // Anything that is not a complete, known reference is copied through as written. In "&am&lt;"
  // the scan restarts at the second ampersand, giving "&am<".
  for (const RefCase& c : cases) EXPECT_EQ(DecodeReferences(c.raw), c.decoded) << c.raw;
}

TEST(XmlReferences, EveryEscapedValueDecodesBack) {
  const std::string value = "<tag attr=\"v\" other='w'> & \xC3\xA9 &amp;";
  const std::string escaped = EscapeAttribute(value);
  // All five special characters are escaped, and the existing &amp; becomes &amp;amp;. Decoding
  // therefore gives back the literal &amp; and not a bare ampersand.
  EXPECT_EQ(escaped, "&lt;tag attr=&quot;v&quot; other=&apos;w&apos;&gt; &amp; \xC3\xA9 &amp;amp;");
  EXPECT_EQ(DecodeReferences(escaped), value);
}

TEST(XmlUtf8, RepairReplacesEachBadSequence) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";
  // Each byte of a bad sequence gets its own replacement. The four-byte value above U+10FFFF
  // yields four, and the truncated pair at the end yields two.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xC0\xAF", r + r},                 // overlong
      {"\xED\xA0\x80", r + r + r},         // encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
      {"a\xE2\x82", "a" + r + r},          // truncated at the end
      {"\x80x", r + "x"},
  };
  for (const Case& c : cases) {
    std::string out;
    RepairUtf8(c.in, out);
    EXPECT_EQ(out, c.out);
    EXPECT_TRUE(IsValidUtf8(out));
  }
}

}  // namespace
}  // namespace qv::xml
