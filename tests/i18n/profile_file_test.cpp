/*
 * Tests the INI-style reader behind the language files. ProfileFile::Parse turns decoded text into
 * sections and keys, with the trimming, quoting, comment and duplicate rules the cases below spell
 * out. DecodeTextFile turns raw bytes in UTF-8, UTF-8 with a byte-order mark, UTF-16LE or UTF-16BE
 * into UTF-8, with U+FFFD for bad input, and CutToCodePoints limits a value by code points.
 * ReadProfileString joins these for a file path, giving empty text for anything missing. A seeded
 * random test feeds malformed bytes through the decoder and parser and checks that every value
 * read is still valid UTF-8.
 */
#include "i18n/profile_file.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/ctx_test_util.h"

namespace qv {
namespace {

// Valid UTF-8 decodes to itself; the prefix keeps a leading U+FEFF from reading as a mark.
bool ValidUtf8(const std::string& s) { return DecodeTextFile("x" + s) == "x" + s; }

TEST(ProfileFile, ReadsLikeTheWindowsProfileFunctions) {
  // Lines before any header, lines whose first non-blank is ';' and lines without '=' are skipped;
  // section names match regardless of case and surrounding spaces, so [ Other ] is found as other.
  const ProfileFile file = ProfileFile::Parse(
      "17=outside any section\n"
      "; 5=commented out\n"
      "[lan]\n"
      "  17 =  Version  \r\n"
      "580=\"  quoted  \"\n"
      "581='single'\n"
      "582=\"unbalanced\n"
      "583=\"mixed'\n"
      "584=a=b\n"
      "585=\n"
      "17=second copy\n"
      "No equals sign\n"
      "  ;  6=indented comment\n"
      "[ Other ]\n"
      "18=other section\n"
      "[LAN]\n"
      "19=duplicate section\n"
      "[LAN\n"
      "20=unclosed header\n");
  // Quotes are stripped only when a value starts and ends with the same quote character; a lone or
  // mismatched quote stays, and everything after the first '=' is the value, so 584 reads a=b.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"LAN", "17", "Version"},          // trimmed, first of duplicates; section case ignored
      {"Lan", "580", "  quoted  "},      // quotes stripped, inner spaces kept
      {"LAN", "581", "single"},
      {"LAN", "582", "\"unbalanced"},
      {"LAN", "583", "\"mixed'"},
      {"LAN", "584", "a=b"},
      {"LAN", "585", ""},
      {"LAN", "5", ""},
      {"LAN", "6", ""},
      {"LAN", "18", ""},                  // in another section
      {"other", "18", "other section"},
      {"LAN", "19", ""},                  // a later duplicate section is not searched
      {"LAN", "20", ""},
      {"LAN", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file.Get(c.section, c.key), c.value) << c.section << '/' << c.key;
  // Has tells a key with an empty value (585) from a missing one (586); Get gives empty text for
  // both.
  EXPECT_TRUE(file.Has("LAN", "585"));
  EXPECT_FALSE(file.Has("LAN", "586"));
}

TEST(ProfileFile, DecodesEveryOfferedEncodingToTheSameText) {
  // The same CRLF text is encoded four ways; the emoji makes the UTF-16 forms hold a surrogate
  // pair, and each \r must be dropped from the value.
  const std::string text = "[LAN]\r\n1=Grüße 下载 😀\r\n";
  std::u16string utf16 = u"[LAN]\r\n1=Grüße 下载 😀\r\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  // Each UTF-16 unit is written low byte first after the little-endian mark and high byte first
  // after the big-endian mark.
  for (char16_t u : utf16) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8);
    be += static_cast<char>(u & 0xFF);
  }
  for (const std::string& bytes : {text, "\xEF\xBB\xBF" + text, le, be})
    EXPECT_EQ(ProfileFile::Parse(DecodeTextFile(bytes)).Get("LAN", "1"), "Grüße 下载 😀");
}

TEST(ProfileFile, BadBytesBecomeReplacementCharacters) {
  using namespace std::string_literals;
  // Each bad UTF-8 byte becomes its own three-byte U+FFFD, so the overlong slash gives two and the
  // encoded surrogate three; in UTF-16 an unpaired surrogate gives one and an odd final byte is
  // dropped. The s suffix keeps the embedded NUL bytes in those literals.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                         // not UTF-8 at all
      {"\xC3", "\xEF\xBF\xBD"},                                   // truncated sequence
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                   // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},   // encoded surrogate
      {"\xFF\xFE" "A\0\0\xD8" "B\0"s, "A\xEF\xBF\xBD" "B"},       // UTF-16 lone surrogate
      {"\xFF\xFE" "A\0B"s, "A"},                                  // odd trailing byte
  };
  for (const auto& c : cases) {
    const std::string decoded = DecodeTextFile(c.in);
    EXPECT_EQ(decoded, c.out);
    EXPECT_TRUE(ValidUtf8(decoded));
  }
}

TEST(ProfileFile, CutCountsCodePointsNotBytes) {
  // 300 two-byte é cut to 259 code points leave 518 bytes and 260 four-byte emoji leave 1036;
  // ASCII at exactly the limit is untouched, and a limit of zero gives empty text.
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "é";
  const std::string cut = CutToCodePoints(accented, 259);
  EXPECT_EQ(cut.size(), 259u * 2);
  std::string emoji;
  for (int i = 0; i < 260; ++i) emoji += "😀";
  EXPECT_EQ(CutToCodePoints(emoji, 259).size(), 259u * 4);
  EXPECT_EQ(CutToCodePoints(std::string(259, 'a'), 259).size(), 259u);
  EXPECT_EQ(CutToCodePoints("abc", 0), "");
}

TEST(ProfileFile, ReadProfileStringCutsAndReportsMissingAsEmpty) {
  test::TempDir dir;
  // Each 下 is three bytes, so the cut value is the first 777 of 900 bytes.
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += "下";
  test::WriteFile(dir / "a.lan", "[LAN]\n1=" + long_text + "\n2=short\n");
  EXPECT_EQ(ReadProfileString(dir / "a.lan", "LAN", "1"), long_text.substr(0, 259 * 3));
  EXPECT_EQ(ReadProfileString(dir / "a.lan", "LAN", "2"), "short");
  EXPECT_EQ(ReadProfileString(dir / "a.lan", "LAN", "3"), "");
  EXPECT_EQ(ReadProfileString(dir / "a.lan", "XYZ", "2"), "");
  EXPECT_EQ(ReadProfileString(dir / "missing.lan", "LAN", "2"), "");
  // A folder passed as the file reads like a missing file: empty text.
  EXPECT_EQ(ReadProfileString(dir.path(), "LAN", "2"), "");  // a folder, not a file
}

TEST(ProfileFile, HostileInputNeverProducesInvalidText) {
  // The fixed seed makes the 200 rounds draw the same bytes on every run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(static_cast<std::size_t>(random() % 600), '\0');
    // The alphabet mixes the characters the parser reacts to with bytes from the marks and broken
    // sequences of the tests above.
    static constexpr char kAlphabet[] = "[]=;\n\r\"' LAN17\xC3\xFF\xFE\xEF\xBB\xBF\xD8";
    for (char& c : bytes) c = kAlphabet[random() % sizeof kAlphabet];  // the final NUL included
    const ProfileFile file = ProfileFile::Parse(DecodeTextFile(bytes));
    for (const char* key : {"1", "17", "LAN", ""}) EXPECT_TRUE(ValidUtf8(file.Get("LAN", key)));
  }
  // A huge single line without a line break.
  const std::string big = "[LAN]\n1=" + std::string(1 << 20, 'x');
  // A value of one mebibyte with no final line break is still read, and its cut is 259 one-byte
  // code points.
  EXPECT_EQ(CutToCodePoints(ProfileFile::Parse(big).Get("LAN", "1"), 259).size(), 259u);
}

}  // namespace
}  // namespace qv
