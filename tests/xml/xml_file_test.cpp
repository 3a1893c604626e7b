// Loading and saving files: byte-order marks, declared encodings, writing layout and round
// trips through the disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include "xml/xml_document.h"
#include "xml/xml_test_util.h"

namespace qv {
namespace {

using test::TempDir;

// "<r v="café 😀"/>" in several encodings.
std::string Utf16(std::u16string_view s, bool big_endian) {
  std::string out;
  // Splits each 16-bit unit into its high and low byte and appends them in the chosen order, with
  // no byte-order mark. A character above U+FFFF already arrives as two surrogate units from the
  // u16 literal, so it needs no special case.
  for (char16_t c : s) {
    const char hi = static_cast<char>(c >> 8);
    const char lo = static_cast<char>(c & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// Each case stores the same text in a different byte form, with or without a mark. Loading must
// yield identical UTF-8 document text and attribute value, so conversion happens inside LoadFile
// and the mark is dropped.
TEST(XmlLoad, SameTextFromEveryMarkedEncoding) {
  const std::string utf8 = "<r v=\"caf\xC3\xA9 \xF0\x9F\x98\x80\"/>";
  const std::u16string wide = u"<r v=\"caf\u00e9 \U0001F600\"/>";
  struct Case {
    const char* name;
    std::string bytes;
    // A substring that must appear somewhere in GetResult after loading, showing which detection
    // path was taken. It is matched with find, so the rest of the log may vary.
    const char* log_entry;
  };
  const std::vector<Case> cases = {
      {"utf8_plain", utf8, "utf8_detection"},
      {"utf8_bom", "\xEF\xBB\xBF" + utf8, "<bom encoding=\"UTF-8\"/>"},
      {"utf16le_bom", "\xFF\xFE" + Utf16(wide, false), "<bom encoding=\"UTF-16LE\"/>"},
      {"utf16be_bom", "\xFE\xFF" + Utf16(wide, true), "endian_swap"},
      {"utf16le_unmarked", Utf16(wide, false), "UTF-16LE"},
      {"utf16be_unmarked", Utf16(wide, true), "UTF-16BE"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    XmlDocument doc;
    // ASSERT inside the loop ends the whole test at the first case that fails to load; the name
    // and log printed with it tell which one.
    ASSERT_TRUE(doc.LoadFile(dir.Write(c.name, c.bytes))) << c.name << " " << doc.GetResult();
    EXPECT_EQ(doc.GetDocumentText(), utf8) << c.name;
    EXPECT_NE(doc.GetResult().find(c.log_entry), std::string::npos) << c.name << " " << doc.GetResult();
    ASSERT_TRUE(doc.FindElement("r"));
    EXPECT_EQ(doc.GetAttribute("v"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  }
}

TEST(XmlLoad, Utf16NulsAndBrokenSurrogatesAreCleanedUp) {
  TempDir dir;
  // A NUL unit is dropped; a lone high surrogate becomes U+FFFD; an odd last byte is ignored.
  const std::string bytes = "\xFF\xFE" + Utf16(u"<r v=\"a", false) + std::string("\0\0", 2) +
                            std::string("\x00\xD8", 2) + Utf16(u"b\"/>", false) + "\x41";
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadFile(dir.Write("u16", bytes))) << doc.GetResult();
  ASSERT_TRUE(doc.FindElement("r"));
  // The NUL unit is dropped rather than replaced, so a and the replacement sit side by side. The
  // literal is split so the hex escape does not swallow the b.
  EXPECT_EQ(doc.GetAttribute("v"), "a\xEF\xBF\xBD" "b");
  EXPECT_NE(doc.GetResult().find("nulls_removed"), std::string::npos);
}

// Each case names an encoding in a declaration or meta tag, or none at all. The expected value
// shows whether that encoding was applied, replaced by UTF-8, or overruled by the bytes.
TEST(XmlLoad, DeclaredAndDetectedEncodings) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* value;  // of attribute v of the element r
  };
  const std::vector<Case> cases = {
      {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<r v=\"caf\xE9\"/>", "caf\xC3\xA9"},
      {"cp1252", "<?xml version='1.0' encoding='Windows-1252'?><r v=\"\x80 \x93q\x94\"/>",
       "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"html_meta",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
       "</head><body><r v=\"\xFC\"/></body></html>",
       "\xC3\xBC"},
      // Declared UTF-8 but not valid: each bad byte becomes U+FFFD.
      {"bad_utf8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r v=\"a\xE9z\"/>", "a\xEF\xBF\xBDz"},
      // Nothing declared and not UTF-8: the system default (UTF-8) with replacements.
      {"undeclared", "<r v=\"\xE9\"/>", "\xEF\xBF\xBD"},
      // An encoding nobody knows falls back to UTF-8.
      {"unknown", "<?xml version=\"1.0\" encoding=\"x-no-such\"?><r v=\"\xC3\xA9\"/>", "\xC3\xA9"},
      // A 16-bit name on 8-bit text is a wrong declaration; the bytes win.
      {"wrong_wide", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r v=\"\xC3\xA9\"/>", "\xC3\xA9"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    XmlDocument doc;
    const std::string path = dir.Write(c.name, c.bytes);
    const bool loaded = doc.LoadFile(path);
    if (std::string_view(c.name) == "html_meta") {
      EXPECT_FALSE(loaded);  // <meta> is never ended: HTML is not well-formed XML
    } else {
      EXPECT_TRUE(loaded) << c.name << " " << doc.GetResult();
    }
    // Find <r> wherever it sits.
    bool found = doc.FindElement("r");
    // A load that fails on well-formedness still leaves the converted text navigable. The chain
    // descends into html and then body, and short-circuiting stops at the first step that fails,
    // leaving found false.
    if (!found && doc.FindElement("html") && doc.EnterElement() && doc.FindElement("body") && doc.EnterElement()) {
      found = doc.FindElement("r");
    }
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(doc.GetAttribute("v"), c.value) << c.name << " " << doc.GetResult();
  }
}

// A failed load clears the earlier document, and each kind of failure leaves its own tag in the
// result. A missing path reports the system message with error number 2, a folder gives a file
// error, and an empty file is read but rejected for having no root.
TEST(XmlLoad, FileErrors) {
  TempDir dir;
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText("<old/>"));
  EXPECT_FALSE(doc.LoadFile(dir.File("missing.xml")));
  EXPECT_NE(doc.GetResult().find("<file_error msg=\"No such file or directory\" err=\"2\""), std::string::npos)
      << doc.GetResult();
  EXPECT_EQ(doc.GetDocumentText(), "");  // nothing from before survives a failed load
  EXPECT_FALSE(doc.FindElement("old"));
  EXPECT_FALSE(doc.LoadFile(dir.File("")));  // a folder
  EXPECT_NE(doc.GetResult().find("file_error"), std::string::npos);
  EXPECT_FALSE(doc.LoadFile(dir.Write("empty.xml", "")));
  EXPECT_NE(doc.GetResult().find("no_root_element"), std::string::npos);
}

// Ends in CR LF, the same line end the writer puts after each appended element, so the layout
// below stays uniform.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// AppendElement inserts a sibling after the current element and makes it current, and EnterElement
// makes the next append a child. LeaveElement returns to the parent as current, and SetAttribute
// acts on the current element. The result has one element per CR LF line, no indentation, and
// empty elements self-closed.
TEST(XmlWrite, ExportLayout) {
  XmlDocument doc;
  doc.SetDocumentText(kDeclaration);
  ASSERT_TRUE(doc.AppendElement("root"));
  ASSERT_TRUE(doc.SetAttribute("version", "1"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.AppendElement("macro"));
  ASSERT_TRUE(doc.SetAttribute("name", "M1"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.AppendElement("event"));
  ASSERT_TRUE(doc.SetAttribute("key", "4"));
  ASSERT_TRUE(doc.AppendElement("event"));
  ASSERT_TRUE(doc.SetAttribute("key", "5"));
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.AppendElement("macro"));
  ASSERT_TRUE(doc.SetAttribute("name", "M2"));
  EXPECT_EQ(doc.GetDocumentText(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<root version=\"1\">\r\n"
            "<macro name=\"M1\">\r\n"
            "<event key=\"4\"/>\r\n"
            "<event key=\"5\"/>\r\n"
            "</macro>\r\n"
            "<macro name=\"M2\"/>\r\n"
            "</root>\r\n");
  // The index kept up with every edit: a fresh parse reads the same thing.
  EXPECT_TRUE(doc.Parse()) << doc.GetResult();
  ASSERT_TRUE(doc.FindElement("root"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("macro"));
  // Each FindElement call moves to the next matching sibling after the current one, so the second
  // call lands on M2.
  ASSERT_TRUE(doc.FindElement("macro"));
  EXPECT_EQ(doc.GetAttribute("name"), "M2");
}

TEST(XmlWrite, FirstChildExpandsAnEmptyParent) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText("<profile><profileinfo/></profile>"));
  ASSERT_TRUE(doc.FindElement("profile"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("profileinfo"));
  ASSERT_TRUE(doc.EnterElement());
  // Appending into a self-closed element rewrites it as a start and end tag with the child on its
  // own line. The text outside it, which had no line breaks, is left as it was.
  ASSERT_TRUE(doc.AppendElement("item"));
  EXPECT_EQ(doc.GetDocumentText(), "<profile><profileinfo>\r\n<item/>\r\n</profileinfo></profile>");
  ASSERT_TRUE(doc.SetAttribute("id", "1"));
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.SetAttribute("count", "1"));  // the parent's start tag lost its '/'
  EXPECT_EQ(doc.GetDocumentText(),
            "<profile><profileinfo count=\"1\">\r\n<item id=\"1\"/>\r\n</profileinfo></profile>");
}

// A line break goes before the new element only when the text before it does not already end in
// one; the fourth case keeps its LF ends. A self-closing tag loses just its slash and keeps the
// space before it.
TEST(XmlWrite, AppendPlacesEachElementOnItsOwnLine) {
  struct Case {
    const char* before;
    const char* after;
  };
  // Each document has <p> as root; a child <n/> is appended with nothing current in it.
  const std::vector<Case> cases = {
      {"<p></p>", "<p>\r\n<n/>\r\n</p>"},
      {"<p>text</p>", "<p>text\r\n<n/>\r\n</p>"},
      {"<p><a/></p>", "<p><a/>\r\n<n/>\r\n</p>"},
      {"<p>\n<a/>\n</p>", "<p>\n<a/>\n<n/>\r\n</p>"},
      {"<p x='1' />", "<p x='1' >\r\n<n/>\r\n</p>"},
  };
  for (const Case& c : cases) {
    XmlDocument doc;
    ASSERT_TRUE(doc.SetDocumentText(c.before));
    ASSERT_TRUE(doc.FindElement("p"));
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.AppendElement("n"));
    EXPECT_EQ(doc.GetDocumentText(), c.after) << c.before;
    EXPECT_TRUE(doc.Parse()) << c.before;
  }
}

TEST(XmlWrite, NewDocumentAndInvalidNames) {
  XmlDocument doc;
  EXPECT_FALSE(doc.SetAttribute("a", "1"));  // nothing current
  ASSERT_TRUE(doc.AppendElement("root"));
  EXPECT_EQ(doc.GetDocumentText(), "<root/>\r\n");
  // The rejected names are an empty name, a leading digit, a space, and each of quote, angle
  // brackets, slash, equals sign and ampersand. Every rejection leaves the text unchanged, as the
  // check after the loop shows.
  for (const char* bad : {"", "1a", "a b", "a\"", "a>", "a/", "<a", "a=b", "a&b"}) {
    EXPECT_FALSE(doc.AppendElement(bad)) << bad;
    EXPECT_FALSE(doc.SetAttribute(bad, "v")) << bad;
  }
  EXPECT_EQ(doc.GetDocumentText(), "<root/>\r\n");
}

TEST(XmlWrite, SetAttributeReplacesInPlaceAndShiftsLaterElements) {
  XmlDocument doc;
  // Element a carries every attribute form: single-quoted, unquoted, a bare name, and a name with
  // '=' but no value.
  ASSERT_TRUE(doc.SetDocumentText("<r><a q='old' u=bare flag k=/><b v=\"1\"><c v=\"2\"/></b></r>"));
  ASSERT_TRUE(doc.FindElement("r"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("a"));
  ASSERT_TRUE(doc.SetAttribute("q", "a much longer value"));
  ASSERT_TRUE(doc.SetAttribute("u", "x"));
  ASSERT_TRUE(doc.SetAttribute("flag", "on"));
  ASSERT_TRUE(doc.SetAttribute("new", "n"));  // after a bare '=' that must not swallow it
  // Each rewritten attribute comes out double-quoted in its old place, and k ends as an empty
  // quoted value. The new attribute goes last, before the slash.
  EXPECT_EQ(doc.GetDocumentText(),
            "<r><a q=\"a much longer value\" u=\"x\" flag=\"on\" k=\"\" new=\"n\"/><b v=\"1\"><c v=\"2\"/></b></r>");
  EXPECT_EQ(doc.GetAttribute("k"), "");
  // The edits to a changed the lengths ahead of b, so finding b and reading its value shows that
  // later positions were shifted to match.
  ASSERT_TRUE(doc.FindElement("b"));
  EXPECT_EQ(doc.GetAttribute("v"), "1");
  ASSERT_TRUE(doc.SetAttribute("v", ""));  // shrinking works as well
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement("c"));
  EXPECT_EQ(doc.GetAttribute("v"), "2");
  ASSERT_TRUE(doc.AppendElement("d"));
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.SetAttribute("top", "t"));
  EXPECT_TRUE(doc.Parse()) << doc.GetResult();
  EXPECT_EQ(doc.GetDocumentText(),
            "<r top=\"t\"><a q=\"a much longer value\" u=\"x\" flag=\"on\" k=\"\" new=\"n\"/><b v=\"\"><c "
            "v=\"2\"/>\r\n<d/>\r\n</b></r>");
}

// Every value survives SetAttribute, SaveFile, LoadFile and GetAttribute.
const std::vector<std::string>& RoundTripValues() {
  // Static, so the list is built once and handed out by reference, and callers that add values
  // copy it first. It covers both quote kinds, already-escaped-looking ampersands, angle brackets,
  // a literal reference, outer spaces, CR LF and a tab.
  static const std::vector<std::string> values = {
      "",
      "plain",
      "say \"hi\"",
      "it's",
      "a & b &amp; c",
      "<tag>",
      "&#65; stays literal",
      "  spaced  ",
      "caf\xC3\xA9 \xC3\xBC\xC3\x9F",
      "line\r\nbreak\ttab",
  };
  return values;
}

// Writes each value as attribute v of its own element, saves in the encoding the declaration
// names, and reloads into a fresh document. The values are compared in order, and the last
// FindElement proves nothing extra was written. ASSERT here only returns from this helper, yet the
// failure still counts for the caller.
void RoundTrip(std::string_view declaration, const std::vector<std::string>& values) {
  TempDir dir;
  XmlDocument out;
  out.SetDocumentText(declaration);
  ASSERT_TRUE(out.AppendElement("values"));
  ASSERT_TRUE(out.EnterElement());
  for (const std::string& v : values) {
    ASSERT_TRUE(out.AppendElement("value"));
    ASSERT_TRUE(out.SetAttribute("v", v));
  }
  const std::string path = dir.File("values.xml");
  ASSERT_TRUE(out.SaveFile(path)) << out.GetResult();

  XmlDocument in;
  ASSERT_TRUE(in.LoadFile(path)) << in.GetResult();
  ASSERT_TRUE(in.FindElement("values"));
  ASSERT_TRUE(in.EnterElement());
  for (const std::string& v : values) {
    ASSERT_TRUE(in.FindElement("value"));
    EXPECT_EQ(in.GetAttribute("v"), v);
  }
  EXPECT_FALSE(in.FindElement("value"));
}

TEST(XmlWrite, RoundTripUtf8) {
  std::vector<std::string> values = RoundTripValues();
  values.emplace_back("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");  // CJK and an emoji
  RoundTrip(kDeclaration, values);
  RoundTrip("", values);  // nothing declared: UTF-8
}

TEST(XmlWrite, RoundTripInDeclaredEncodings) {
  // The single-byte encodings get only the base list, which must still come back exactly. The
  // wider characters are added only for the Unicode encodings below.
  RoundTrip("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n", RoundTripValues());
  RoundTrip("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n", RoundTripValues());
  std::vector<std::string> wide = RoundTripValues();
  wide.emplace_back("\xE4\xB8\xAD \xF0\x9F\x98\x80");
  RoundTrip("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n", wide);
  RoundTrip("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>\r\n", wide);
  RoundTrip("<?xml version=\"1.0\" encoding=\"utf-32\"?>\r\n", wide);
}

TEST(XmlWrite, SavesInTheDeclaredEncodingWithoutMark) {
  TempDir dir;
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>"));
  ASSERT_TRUE(doc.FindElement("r"));
  ASSERT_TRUE(doc.SetAttribute("v", "caf\xC3\xA9 \xE2\x82\xAC"));  // the euro sign is not in Latin-1
  const std::string path = dir.File("latin1.xml");
  ASSERT_TRUE(doc.SaveFile(path));
  // The accented letter is stored as one byte, the character outside Latin-1 as a numeric
  // reference, and no mark is written. The save still succeeds while the log reports
  // conversion_loss.
  EXPECT_EQ(TempDir::Read(path), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r v=\"caf\xE9 &#8364;\"/>");
  EXPECT_NE(doc.GetResult().find("conversion_loss"), std::string::npos);

  // Replacing the text removes the declaration, so this save has nothing declared.
  ASSERT_TRUE(doc.SetDocumentText("<r v=\"\xC3\xA9\"/>"));
  ASSERT_TRUE(doc.SaveFile(path));
  EXPECT_EQ(TempDir::Read(path), "<r v=\"\xC3\xA9\"/>");  // UTF-8, no byte-order mark
}

TEST(XmlWrite, SaveFailures) {
  TempDir dir;
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText("<r/>"));
  // Missing parent folders are not created, so the save fails with a file error.
  EXPECT_FALSE(doc.SaveFile(dir.File("no/such/folder/out.xml")));
  EXPECT_NE(doc.GetResult().find("file_error"), std::string::npos);
  EXPECT_FALSE(doc.SaveFile(dir.File("")));  // a folder
  // A device is not a file of ours: it is neither written nor replaced.
  EXPECT_FALSE(doc.SaveFile("/dev/full"));
  EXPECT_NE(doc.GetResult().find("file_error"), std::string::npos) << doc.GetResult();
}

// Saving replaces the file as a whole: a link at the path is replaced itself and the file it
// points to keeps its text, a replaced file keeps its permissions, no temporary is left.
TEST(XmlWrite, SaveReplacesTheFileNeverWhatALinkPointsTo) {
  // elsewhere.txt is the link target, and out.xml is made a symbolic link to it.
  TempDir dir;
  const std::string target = dir.File("elsewhere.txt");
  {
    std::ofstream(target) << "not ours";
  }
  const std::string link = dir.File("out.xml");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDocumentText("<r/>"));
  ASSERT_TRUE(doc.SaveFile(link)) << doc.GetResult();
  EXPECT_EQ(TempDir::Read(target), "not ours");
  EXPECT_EQ(TempDir::Read(link), "<r/>");
  struct stat st {};
  // lstat examines the path itself, not what it points to, so a regular file here means the link
  // was replaced.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // out.xml is now a regular file; its mode is changed so the next save can be checked for keeping
  // it.
  ASSERT_EQ(::chmod(link.c_str(), 0640), 0);
  ASSERT_TRUE(doc.SetDocumentText("<r a=\"1\"/>"));
  ASSERT_TRUE(doc.SaveFile(link));
  ASSERT_EQ(::stat(link.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(TempDir::Read(link), "<r a=\"1\"/>");
  int files = 0;
  // The folder must hold only the target and out.xml, so any temporary file from the save must be
  // gone.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.File(""))) ++files;
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace qv
