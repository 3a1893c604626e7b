// The udev rule and the AppStream metainfo are written by the build from config.xml; here the
// catalogue reader of the program reads config.xml on its own, and every id pair it finds
// must be in both files (and nothing else may be).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "catalog/catalogue.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Hex4(std::uint32_t value, bool upper) {
  char text[8];
  std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value);
  return text;
}

// "vid:pid" of every mode of every mouse of the catalogue.
std::set<std::string> CatalogueIds(const std::string& config, bool upper) {
  const Catalogue catalogue = ReadCatalogue(config, "", "");
  EXPECT_TRUE(catalogue.loaded) << config;
  std::set<std::string> ids;
  for (const ModelEntry& e : catalogue.identities)
    ids.insert(Hex4(e.vendor_id, upper) + ":" + Hex4(e.product_id, upper));
  return ids;
}

struct RuleLines {
  std::set<std::string> ids;
  std::vector<std::string> problems;
};

// The id pairs of the rule's lines, and every line that is not a plain uaccess grant on a
// hidraw node.
RuleLines ReadRule(const std::string& text) {
  RuleLines out;
  static const std::regex kGrant(
      R"re(^SUBSYSTEM=="hidraw", KERNEL=="hidraw\*", ATTRS\{idVendor\}=="([0-9a-f]{4})", )re"
      R"re(ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("MODE") != std::string::npos || line.find("GROUP") != std::string::npos)
      out.problems.push_back("opens the node beyond the seat: " + line);
    if (line.empty() || line[0] == '#') continue;
    std::smatch m;
    if (std::regex_match(line, m, kGrant))
      out.ids.insert(m[1].str() + ":" + m[2].str());
    else
      out.problems.push_back("not a uaccess grant on hidraw: " + line);
  }
  return out;
}

std::set<std::string> Modaliases(const std::string& metainfo) {
  std::set<std::string> ids;
  static const std::regex kAlias(R"(<modalias>usb:v([0-9A-F]{4})p([0-9A-F]{4})d\*</modalias>)");
  for (std::sregex_iterator it(metainfo.begin(), metainfo.end(), kAlias), end; it != end; ++it)
    ids.insert((*it)[1].str() + ":" + (*it)[2].str());
  return ids;
}

TEST(UdevRule, GrantsTheSeatEveryModeOfEveryMouseAndNothingElse) {
  const std::set<std::string> expected = CatalogueIds(QV_CONFIG_XML, false);
  ASSERT_FALSE(expected.empty());
  const RuleLines rule = ReadRule(ReadFile(QV_UDEV_RULE));
  EXPECT_EQ(rule.ids, expected);
  EXPECT_TRUE(rule.problems.empty()) << rule.problems.front();
  // logind applies uaccess in 73-seat-late.rules: a rule sorting after it comes too late.
  EXPECT_LT(fs::path(QV_UDEV_RULE).filename().string(), std::string("73-seat-late.rules"));
}

TEST(Metainfo, ProvidesEveryDeviceIdAndTheProgramsVersion) {
  const std::string metainfo = ReadFile(QV_METAINFO);
  EXPECT_EQ(Modaliases(metainfo), CatalogueIds(QV_CONFIG_XML, true));
  const Catalogue catalogue = ReadCatalogue(QV_CONFIG_XML, "", "");
  const std::smatch newest = [&] {
    std::smatch m;
    std::regex_search(metainfo, m, std::regex(R"re(<release version="([^"]+)")re"));
    return m;
  }();
  ASSERT_FALSE(newest.empty());
  EXPECT_EQ(newest[1].str(), catalogue.software.version);
}

// The generator on catalogues of other shapes: the ids it must find, or the refusal.
struct GeneratorCase {
  const char* name;
  std::string config;
  bool succeeds;
  std::set<std::string> ids;  // of the rule, when it succeeds
};

class Generator : public testing::TestWithParam<GeneratorCase> {};

TEST_P(Generator, WritesTheIdsOfTheMiceOrRefuses) {
  const GeneratorCase& c = GetParam();
  const fs::path dir = fs::temp_directory_path() /
                       ("qv_generate_" + std::string(c.name) + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream config(dir / "config.xml");
    config << c.config;
  }
  // The metainfo template names the version of the real catalogue, so each fixture does too.
  const Catalogue real = ReadCatalogue(QV_CONFIG_XML, "", "");
  {
    std::ofstream in(dir / "in.xml");
    in << "<component><releases><release version=\"" << real.software.version
       << "\"/></releases>@QV_MODALIASES@</component>\n";
  }
  const std::string command =
      std::string("\"") + QV_CMAKE + "\" -DCONFIG=" + (dir / "config.xml").string() +
      " -DRULES=" + (dir / "out.rules").string() + " -DMETAINFO_IN=" + (dir / "in.xml").string() +
      " -DMETAINFO=" + (dir / "out.xml").string() + " -P " + QV_GENERATOR + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status == 0, c.succeeds) << command;
  if (c.succeeds && status == 0) {
    const RuleLines rule = ReadRule(ReadFile((dir / "out.rules").string()));
    EXPECT_EQ(rule.ids, c.ids);
    EXPECT_TRUE(rule.problems.empty());
    // The reader of the program sees the same ids in the fixture.
    EXPECT_EQ(CatalogueIds((dir / "config.xml").string(), false), c.ids);
  }
  fs::remove_all(dir);
}

std::string Config(const std::string& device, const std::string& version = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n<device>\n" + device +
         "</device>\n<software caption=\"Quorvex\" version=\"" + version + "\"/>\n</config>\n";
}

std::vector<GeneratorCase> Cases() {
  const std::string kVersion = ReadCatalogue(QV_CONFIG_XML, "", "").software.version;
  return {
      {"two_models_shared_receiver",
       Config("<mouse name=\"A\" device_type=\"1\">\n"
              "  <mode value=\"0\" vid=\"1209\" pid=\"0A5A\"/>\n"
              "  <mode value=\"1\" vid=\"1209\" pid=\"0A70\"/>\n</mouse>\n"
              "<mouse name=\"B\" device_type=\"2\">\n"
              "  <mode value=\"1\" vid=\"1209\" pid=\"0a70\"/>\n</mouse>\n",
              kVersion),
       true,
       {"1209:0a5a", "1209:0a70"}},
      // Attributes in another order, over lines, single quotes; an id with fewer digits.
      {"attribute_forms",
       Config("<mouse name=\"A\" device_type=\"1\"><mode\n   pid='abc' desc=\"x\"\n"
              "   vid='1209' value=\"0\"/></mouse>\n",
              kVersion),
       true,
       {"1209:0abc"}},
      // A mode in a comment is no longer in the catalogue.
      {"commented_out_mode",
       Config("<mouse name=\"A\" device_type=\"1\">\n"
              "  <!-- <mode value=\"1\" vid=\"1209\" pid=\"0A5B\"/> -->\n"
              "  <mode value=\"0\" vid=\"1209\" pid=\"0A5A\"/>\n</mouse>\n",
              kVersion),
       true,
       {"1209:0a5a"}},
      {"mode_without_pid",
       Config("<mouse name=\"A\" device_type=\"1\"><mode value=\"0\" vid=\"1209\"/></mouse>\n",
              kVersion),
       false,
       {}},
      {"no_mouse", Config("", kVersion), false, {}},
      // The metainfo's newest release must be the version the program prints.
      {"version_not_released",
       Config("<mouse name=\"A\" device_type=\"1\">"
              "<mode value=\"0\" vid=\"1209\" pid=\"0A5A\"/></mouse>\n",
              "9.9.9"),
       false,
       {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Catalogues, Generator, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<GeneratorCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace qv
