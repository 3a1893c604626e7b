#include "xml/xml_document.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "xml/xml_test_util.h"

namespace qv {
namespace {

constexpr std::string_view kCatalogue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!-- supported models -->\r\n"
    "<config>\r\n"
    "  <app name=\"Quorvex\" version='1.2'/>\r\n"
    "  <devices>\r\n"
    "    <mouse device_type=\"7\" dev_id=\"A1B2\"><mode vid=\"0x1234\" pid=\"0x0001\"/></mouse>\r\n"
    "    <receiver id=\"r\"/>\r\n"
    "    <mouse device_type=\"8\" dev_id=\"C3D4\"/>\r\n"
    "  </devices>\r\n"
    "</config>\r\n";

TEST(XmlDocumentRead, TypicalReadingSequence) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText(kCatalogue)) << doc.GetResult();
  ASSERT_TRUE(doc.FindElement("config"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("app"));
  EXPECT_EQ(doc.GetAttribute("name"), "Quorvex");
  EXPECT_EQ(doc.GetAttribute("version"), "1.2");
  ASSERT_TRUE(doc.FindElement("devices"));
  ASSERT_TRUE(doc.EnterElement());

  ASSERT_TRUE(doc.FindElement("mouse"));
  EXPECT_EQ(doc.GetAttribute("device_type"), "7");
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("mode"));
  EXPECT_EQ(doc.GetAttribute("pid"), "0x0001");
  ASSERT_TRUE(doc.LeaveElement());
  EXPECT_EQ(doc.GetAttribute("dev_id"), "A1B2");  // back on the first mouse

  // The second mouse is found past the receiver; a third search fails and keeps it current.
  ASSERT_TRUE(doc.FindElement("mouse"));
  EXPECT_EQ(doc.GetAttribute("device_type"), "8");
  EXPECT_FALSE(doc.FindElement("mouse"));
  EXPECT_EQ(doc.GetAttribute("device_type"), "8");
  EXPECT_EQ(doc.GetAttribute("missing"), "");

  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.LeaveElement());
  EXPECT_EQ(doc.GetAttribute("name"), "");  // <config> has no attributes
  EXPECT_FALSE(doc.LeaveElement());          // already at the top level
  EXPECT_FALSE(doc.FindElement("config"));   // the root has no sibling
}

TEST(XmlDocumentRead, CursorRules) {
  XmlDocument doc;
  EXPECT_FALSE(doc.EnterElement());
  EXPECT_FALSE(doc.LeaveElement());
  EXPECT_EQ(doc.GetAttribute("a"), "");
  ASSERT_TRUE(doc.SetDocumentText("<r><a n='1'><x/></a><b n='2'/><a n='3'/></r>"));
  EXPECT_EQ(doc.GetAttribute("n"), "");  // nothing current yet
  EXPECT_FALSE(doc.FindElement("a"));     // not at the top level
  EXPECT_FALSE(doc.FindElement(""));
  ASSERT_TRUE(doc.FindElement("r"));
  ASSERT_TRUE(doc.EnterElement());
  EXPECT_FALSE(doc.FindElement("A"));  // names are case-sensitive
  ASSERT_TRUE(doc.FindElement("b"));
  EXPECT_EQ(doc.GetAttribute("n"), "2");
  // A search starts after the current element, so the first <a> is not found again.
  ASSERT_TRUE(doc.FindElement("a"));
  EXPECT_EQ(doc.GetAttribute("n"), "3");

  // Entering an element with no children leaves nothing current; leaving restores it.
  ASSERT_TRUE(doc.EnterElement());
  EXPECT_EQ(doc.GetAttribute("n"), "");
  EXPECT_FALSE(doc.FindElement("x"));
  ASSERT_TRUE(doc.LeaveElement());
  EXPECT_EQ(doc.GetAttribute("n"), "3");

  // A re-parse puts the cursor back at the top level.
  ASSERT_TRUE(doc.Parse());
  EXPECT_EQ(doc.GetAttribute("n"), "");
  ASSERT_TRUE(doc.FindElement("r"));
}

TEST(XmlDocumentRead, LeaveThenEnterReturnsToTheSameChild) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText("<r><s><i v='1'/><i v='2'/><i v='3'/></s></r>"));
  ASSERT_TRUE(doc.FindElement("r"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("s"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("i"));
  ASSERT_TRUE(doc.FindElement("i"));
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.EnterElement());  // the child position becomes current again
  EXPECT_EQ(doc.GetAttribute("v"), "2");
  ASSERT_TRUE(doc.FindElement("i"));
  EXPECT_EQ(doc.GetAttribute("v"), "3");
}

TEST(XmlDocumentRead, AttributeForms) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText(
      "<e a=\"x > y\" b='it\"s' c=plain d = \"spaced\" ab=\"wrong\" a=\"second\" flag e=\"\" "
      "u=1/>"));
  ASSERT_TRUE(doc.FindElement("e"));
  struct Case {
    const char* name;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"a", "x > y"},     // '>' inside quotes does not end the tag; the first 'a' wins
      {"b", "it\"s"},     // apostrophe quoting
      {"c", "plain"},     // unquoted
      {"d", "spaced"},    // spaces around '='
      {"flag", ""},       // no value
      {"e", ""},          // empty value
      {"u", "1"},         // unquoted value before '/>'
      {"A", ""},          // exact name match only
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(doc.GetAttribute(c.name), c.value) << c.name;
}

struct WellFormedCase {
  const char* name;
  const char* text;
  bool ok;
  const char* log_entry;  // expected in GetResult(), or empty
};

// What a failure prints for GetParam(): the case, not its bytes. (The text itself may hold
// line breaks, which would cut the test listing CTest reads.)
void PrintTo(const WellFormedCase& c, std::ostream* os) {
  *os << c.name << (c.ok ? " (well formed)" : " (ill formed)");
}

class XmlWellFormed : public ::testing::TestWithParam<WellFormedCase> {};

TEST_P(XmlWellFormed, ParseResultAndLog) {
  const WellFormedCase& c = GetParam();
  XmlDocument doc;
  EXPECT_EQ(doc.SetDocumentText(c.text), c.ok) << c.text << "\n" << doc.GetResult();
  if (*c.log_entry != '\0') {
    EXPECT_NE(doc.GetResult().find(c.log_entry), std::string::npos) << doc.GetResult();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlWellFormed,
    ::testing::Values(
        WellFormedCase{"EmptyRoot", "<r/>", true, ""},
        WellFormedCase{"MarkupInsideQuotesCommentsAndSections",
                       "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY x \"a>b\"> <!-- ]> "
                       "-->]><r><![CDATA[<x>]]><!-- <y> --><?pi <z>?>text</r>",
                       true, ""},
        WellFormedCase{"EndTagWithSpaces", "<r></r  >", true, ""},
        WellFormedCase{"AngleBracketsInAttributeValues", "<!doctype html><r a=\"x>y\" b='<z>'/>",
                       true, ""},
        WellFormedCase{"EmptyText", "", false, "no_root_element"},
        WellFormedCase{"TextOnly", "just text", false, "no_root_element"},
        WellFormedCase{"CommentOnly", "<!-- only a comment -->", false, "no_root_element"},
        WellFormedCase{"RootWithSibling", "<a/><b/>", false, "root_has_sibling"},
        WellFormedCase{"LoneEndTag", "<r></x></r>", false, "lone_end_tag"},
        WellFormedCase{"UnendedRoot", "<r>", false, "unended_start_tag"},
        WellFormedCase{"UnendedChild", "<r><a></r>", false, "unended_start_tag"},
        WellFormedCase{"SpaceAfterAngleBracket", "<r>< a/></r>", false, "first_tag_syntax"},
        WellFormedCase{"BrokenComment", "<r><!-x></r>", false, "comment_tag_syntax"},
        WellFormedCase{"BrokenCdata", "<r><![CDAT x]></r>", false, "cdata_section_syntax"},
        WellFormedCase{"BrokenDoctype", "<!DOCTYP r><r/>", false, "doctype_tag_syntax"},
        WellFormedCase{"UnknownDeclaration", "<r><!ELEMENT x></r>", false,
                       "exclamation_tag_syntax"},
        WellFormedCase{"UnterminatedStartTag", "<r><a x='1", false, "type=\"start_tag\""},
        WellFormedCase{"UnterminatedEndTag", "<r></r", false, "type=\"end_tag\""},
        WellFormedCase{"UnterminatedComment", "<r/><!-- open", false, "type=\"comment\""},
        WellFormedCase{"UnterminatedCdata", "<r/><![CDATA[ open", false, "type=\"cdata_section\""},
        WellFormedCase{"UnterminatedProcessingInstruction", "<r/><?pi open", false,
                       "type=\"processing_instruction\""},
        WellFormedCase{"UnterminatedDoctype", "<!DOCTYPE r [ <!ENTITY x 'y'> <r/>", false,
                       "type=\"document_type\""},
        WellFormedCase{"UnterminatedTag", "<r/><", false, "type=\"tag\""}),
    // Stable names that say which case failed; the default would print the case's bytes,
    // pointers included, which also differ between the listing run of CTest and the test run.
    [](const ::testing::TestParamInfo<WellFormedCase>& param) {
      return std::string(param.param.name);
    });

TEST(XmlDocumentRead, EndTagOfOuterElementClosesItAndFlattensInnerOnes) {
  XmlDocument doc;
  // <b> is never ended: </a> closes <a>, and <b>'s children follow it as siblings.
  EXPECT_FALSE(doc.SetDocumentText("<r><a><b><c n='1'/><d/></a><e/></r>"));
  EXPECT_NE(doc.GetResult().find("<unended_start_tag name=\"b\"/>"), std::string::npos) << doc.GetResult();
  ASSERT_TRUE(doc.FindElement("r"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("a"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("b"));
  ASSERT_TRUE(doc.FindElement("c"));
  EXPECT_EQ(doc.GetAttribute("n"), "1");
  ASSERT_TRUE(doc.FindElement("d"));
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.FindElement("e"));  // <e> is outside <a>
}

TEST(XmlDocumentRead, IllFormedElementHasNoChildren) {
  XmlDocument doc;
  EXPECT_FALSE(doc.SetDocumentText("<r><b><c/></r>"));
  ASSERT_TRUE(doc.FindElement("r"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("b"));
  ASSERT_TRUE(doc.EnterElement());
  EXPECT_FALSE(doc.FindElement("c"));
}

TEST(XmlDocumentRead, DeepNestingAndHostileShapesStayLinear) {
  constexpr int kDepth = 100000;
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += "<n>";
  deep += "<leaf v='deep'/>";
  for (int i = 0; i < kDepth; ++i) deep += "</n>";
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText(deep));
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_TRUE(doc.FindElement("n"));
    ASSERT_TRUE(doc.EnterElement());
  }
  ASSERT_TRUE(doc.FindElement("leaf"));
  EXPECT_EQ(doc.GetAttribute("v"), "deep");

  // Unended elements and end tags that match nothing, in bulk; the log stays capped.
  std::string hostile;
  for (int i = 0; i < kDepth; ++i) hostile += "<a>";
  for (int i = 0; i < kDepth; ++i) hostile += "</b>";
  hostile += "</a>";
  EXPECT_FALSE(doc.SetDocumentText(hostile));
  EXPECT_LE(doc.GetResult().size(), 1000u);
  EXPECT_NE(doc.GetResult().find("lone_end_tag"), std::string::npos);
  // The last </a> closes the innermost <a>; every other one is unended, so all of them end
  // up side by side at the top level.
  ASSERT_TRUE(doc.FindElement("a"));
  int siblings = 0;
  while (doc.FindElement("a")) ++siblings;
  EXPECT_EQ(siblings, kDepth - 1);
}

// Each shape repeats a construct that an unwary scanner would re-scan to the end of the
// text; with a quadratic scan one of these takes minutes instead of milliseconds.
TEST(XmlDocumentRead, HostileRepetitionsAreScannedOnce) {
  constexpr int kRepeat = 200000;
  const std::vector<std::string> units = {"<!x", "<a x=1 ", "</a", "<", "<a '", "<!-", "<![", "<a>", "</b>"};
  for (const std::string& unit : units) {
    std::string text;
    for (int i = 0; i < kRepeat; ++i) text += unit;
    XmlDocument doc;
    doc.SetDocumentText(text);
    EXPECT_LE(doc.GetResult().size(), 1000u) << unit;
  }

  // One start tag with a huge number of attributes, and values full of ampersands.
  std::string tag = "<r";
  for (int i = 0; i < kRepeat; ++i) tag += " a" + std::to_string(i) + "='&&&&#&#x&amp'";
  tag += " last='1'/>";
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText(tag));
  ASSERT_TRUE(doc.FindElement("r"));
  EXPECT_EQ(doc.GetAttribute("last"), "1");
  EXPECT_EQ(doc.GetAttribute("a7"), "&&&&#&#x&amp");  // none of these is a reference
  EXPECT_EQ(doc.GetAttribute("missing"), "");
  ASSERT_TRUE(doc.SetAttribute("missing", "now set"));
  EXPECT_EQ(doc.GetAttribute("missing"), "now set");
}

TEST(XmlDocumentRead, ManySiblings) {
  constexpr int kCount = 100000;
  std::string text = "<r>";
  for (int i = 0; i < kCount; ++i) text += "<m i='" + std::to_string(i) + "'/><x/>";
  text += "</r>";
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText(text));
  ASSERT_TRUE(doc.FindElement("r"));
  ASSERT_TRUE(doc.EnterElement());
  int found = 0;
  while (doc.FindElement("m")) {
    ASSERT_EQ(doc.GetAttribute("i"), std::to_string(found));
    ++found;
  }
  EXPECT_EQ(found, kCount);
}

TEST(XmlDocumentRead, InvalidUtf8TextIsRepaired) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText("<r a='x\xff\xc3y'/>"));
  ASSERT_TRUE(doc.FindElement("r"));
  EXPECT_EQ(doc.GetAttribute("a"), "x\xEF\xBF\xBD\xEF\xBF\xBDy");
}

TEST(XmlDocumentRead, MovedFromDocumentIsSafe) {
  XmlDocument a;
  ASSERT_TRUE(a.SetDocumentText("<r v='1'/>"));
  XmlDocument b(std::move(a));
  ASSERT_TRUE(b.FindElement("r"));
  EXPECT_EQ(b.GetAttribute("v"), "1");
  EXPECT_FALSE(a.FindElement("r"));  // NOLINT(bugprone-use-after-move): must not crash
  EXPECT_EQ(a.GetDocumentText(), "");
  EXPECT_TRUE(a.SetDocumentText("<q/>"));
}

}  // namespace
}  // namespace qv
