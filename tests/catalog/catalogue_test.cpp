/*
 * Exercises ReadCatalogue and ReadStartupConfig against fixture catalogues and small files written
 * on the spot. ReadCatalogue takes a path, a skin folder used to build image paths and a label for
 * the version title, and returns models, per-mode identities with entries and scan_identities of
 * the same length, and the software links; ReadStartupConfig reads only the languages and
 * application name. Every unreadable input tested gives loaded false with empty lists. One test
 * sets the language on the global AppContext and resets it afterwards so later tests start clean.
 */
#include "catalog/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/ctx_test_util.h"

namespace qv {
namespace {

// Fixture catalogues live in the catalog subfolder of the shared fixture folder.
std::string Fixture(const std::string& name) { return test::FixtureFolder() + "catalog/" + name; }

TEST(Catalogue, ReadsModelsIdentitiesAndSoftware) {
  const Catalogue c = ReadCatalogue(Fixture("full.xml"), "/skins/dark/", "Version");
  ASSERT_TRUE(c.loaded);

  // Every mouse is a model, the ones without modes and with duplicate types included; the
  // keyboard element is not a mouse.
  ASSERT_EQ(c.models.size(), 4u);
  EXPECT_EQ(c.models[0].name, "Alpha");
  EXPECT_EQ(c.models[0].device_type, 120);
  EXPECT_EQ(c.models[0].model_file, "alpha");
  // The image path is the skin folder, device/, the model file and .png; a model with no file name
  // keeps only the folder part, as the last model shows.
  EXPECT_EQ(c.models[0].image_path, "/skins/dark/device/alpha.png");
  EXPECT_EQ(c.models[0].vendor_id, 0u);  // model records carry no mode
  EXPECT_EQ(c.models[0].word1, 0);
  EXPECT_EQ(c.models[0].word2, -1);
  EXPECT_EQ(c.models[1].name, "Alpha Twin");
  EXPECT_EQ(c.models[1].device_type, 120);
  EXPECT_EQ(c.models[2].name, "No Modes");
  EXPECT_EQ(c.models[2].device_type, 0);  // "abc"
  EXPECT_EQ(c.models[3].name, "Café & Co");
  EXPECT_EQ(c.models[3].device_type, -5);
  EXPECT_EQ(c.models[3].image_path, "/skins/dark/device/");
  // The first of two models of the same type is the one selected.
  ASSERT_NE(c.FindModel(120), nullptr);
  EXPECT_EQ(c.FindModel(120)->name, "Alpha");
  EXPECT_EQ(c.FindModel(999), nullptr);

  ASSERT_EQ(c.identities.size(), 4u);
  // One row per identity in file order: a model gives one identity for each of its modes, so No
  // Modes has no row, while Café & Co, whose mode numbers are unreadable, keeps a row of zeros and
  // empty text.
  const struct {
    const char* model;
    std::int32_t mode;
    std::uint32_t vid, pid;
    const char* code;
    const char* desc;
    const char* interface_name;
  } expected[] = {
      {"Alpha", 0, 0x1209, 0x0A5A, "AL20", "Wired USB", "MI_02"},
      {"Alpha", 1, 0x1209, 0x0A5B, "AL20", "Receiver", "MI_01"},  // " 1209", "0a5bxyz"
      {"Alpha Twin", 1, 0x1209, 0x0A5C, "AT20", "Receiver", ""},
      {"Café & Co", 0, 0, 0, "", "", ""},                           // "x", "", "zz"
  };
  for (std::size_t i = 0; i < c.identities.size(); ++i) {
    SCOPED_TRACE(i);
    const ModelEntry& id = c.identities[i];
    EXPECT_EQ(id.name, expected[i].model);
    EXPECT_EQ(id.connection_mode, expected[i].mode);
    EXPECT_EQ(id.vendor_id, expected[i].vid);
    EXPECT_EQ(id.product_id, expected[i].pid);
    EXPECT_EQ(id.model_code, expected[i].code);
    EXPECT_EQ(id.mode_description, expected[i].desc);
    EXPECT_EQ(id.hid_interface, expected[i].interface_name);
    EXPECT_EQ(id.spare, "");
    // Each entry carries the same numbers and code as the identity at the same index.
    const CatalogueEntry& e = c.entries[i];
    EXPECT_EQ(e.vendor_id, id.vendor_id);
    EXPECT_EQ(e.product_id, id.product_id);
    EXPECT_EQ(e.device_type, id.device_type);
    EXPECT_EQ(e.connection_mode, id.connection_mode);
    EXPECT_EQ(e.model_code, id.model_code);
  }
  EXPECT_EQ(c.identities[2].device_type, 120);
  // An identity also carries its model's type and file, so Alpha Twin shares Alpha's type 120 but
  // keeps its own file.
  EXPECT_EQ(c.identities[2].model_file, "alpha_twin");
  ASSERT_EQ(c.scan_identities.size(), c.identities.size());
  EXPECT_EQ(c.scan_identities[1].product_id, 0x0A5Bu);

  EXPECT_EQ(c.software.caption, "Quorvex Test");
  EXPECT_EQ(c.software.version, "3.1.0");
  // The title joins the label passed in and the version: Version, then ": v", then 3.1.0.
  EXPECT_EQ(c.version_title, "Version: v3.1.0");
  EXPECT_EQ(c.software.website_url, "https://example.test/");
  EXPECT_EQ(c.software.feedback_url, "https://example.test/feedback");
  EXPECT_EQ(c.software.qa_url, "");  // absent; the links after it are still read
  EXPECT_EQ(c.software.store_url, "https://store.example.test/");
  EXPECT_EQ(c.software.upgrade_url, "https://update.example.test/sw/");
  EXPECT_EQ(c.software.copyright_info, "(c) Test");
}

TEST(Catalogue, SoftwareBeforeDeviceIsNotFound) {
  const Catalogue c = ReadCatalogue(Fixture("software_first.xml"), "/s/", "Version");
  ASSERT_TRUE(c.loaded);
  ASSERT_EQ(c.models.size(), 1u);
  EXPECT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.software.caption, "");
  EXPECT_EQ(c.software.version, "");
  EXPECT_EQ(c.software.website_url, "");
  // A software element placed before device is not read, so every software field and the title
  // stay empty while the device part still loads.
  EXPECT_EQ(c.version_title, "");
  // The start-up read looks for software after language.info: not found either.
  const StartupConfig s = ReadStartupConfig(Fixture("software_first.xml"));
  EXPECT_TRUE(s.loaded);
  EXPECT_EQ(s.languages, std::vector<std::int32_t>{1033});
  EXPECT_EQ(s.application_name, "");
}

// The links are searched in a fixed order, each after the one found last; after a missing one
// the search starts again from the first child, so a link before it is still found.
TEST(Catalogue, LinksAfterAMissingOneAreSearchedFromTheFirst) {
  test::TempDir dir;
  const auto read = [&](const std::string& children) {
    // The after element outside software also carries a url, so a link search that strayed past
    // the software element would show here.
    test::WriteFile(dir / "c.xml", "<config><device/><software caption=\"Q\">" + children +
                                       "</software><after url=\"outside\"/></config>");
    return ReadCatalogue(dir / "c.xml", "/s/", "Version").software;
  };
  struct Case {
    const char* name;
    std::string children;
    std::vector<std::string> expected;  // website, feedback, qa, store, upgrade, copyright
  };
  const Case cases[] = {
      {"qa before website, no feedback",
       "<qa url=\"q\"/><website url=\"w\"/>",
       {"w", "", "q", "", "", ""}},
      {"all in order",
       "<website url=\"w\"/><feedback url=\"f\"/><qa url=\"q\"/><store url=\"s\"/>"
       "<upgrade url=\"u\"/><copyright info=\"c\"/>",
       {"w", "f", "q", "s", "u", "c"}},
      // The upgrade is found again after the missing qa and store; the copyright, searched
      // after the upgrade, is not.
      {"reversed",
       "<copyright info=\"c\"/><upgrade url=\"u\"/><website url=\"w\"/>"
       "<feedback url=\"f\"/>",
       {"w", "f", "", "", "u", ""}},
      {"store before feedback",
       "<website url=\"w\"/><store url=\"s\"/><feedback url=\"f\"/>",
       {"w", "f", "", "s", "", ""}},
      {"none", "", {"", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SoftwareInfo software = read(c.children);
    EXPECT_EQ(software.caption, "Q");
    EXPECT_EQ((std::vector<std::string>{software.website_url, software.feedback_url,
                                        software.qa_url, software.store_url, software.upgrade_url,
                                        software.copyright_info}),
              c.expected);
  }
}

TEST(Catalogue, UnreadableFilesGiveEmptyLists) {
  test::TempDir dir;
  test::WriteFile(dir / "empty.xml", "");
  // Written with an explicit length so the leading NUL byte stays in the file.
  test::WriteFile(dir / "binary.xml", std::string("\x00\xFF\xFE<\x01config>", 10));
  test::WriteFile(dir / "two_roots.xml", "<config/><config/>");
  test::WriteFile(dir / "no_config.xml", "<settings><device><mouse name=\"x\"/></device></settings>");
  for (const std::string& path :
       {Fixture("ill_formed.xml"), Fixture("truncated.xml"), dir / "missing.xml", dir / "empty.xml",
        dir / "binary.xml", dir / "two_roots.xml", dir / "no_config.xml", dir.path()}) {
    SCOPED_TRACE(path);
    const Catalogue c = ReadCatalogue(path, "/s/", "Version");
    EXPECT_FALSE(c.loaded);
    EXPECT_TRUE(c.models.empty());
    EXPECT_TRUE(c.identities.empty());
    EXPECT_TRUE(c.entries.empty());
    EXPECT_EQ(c.software.caption, "");
    // The start-up reader fails on the same inputs.
    const StartupConfig s = ReadStartupConfig(path);
    EXPECT_FALSE(s.loaded);
    EXPECT_TRUE(s.languages.empty());
    EXPECT_EQ(s.application_name, "");
  }
}

TEST(StartupConfig, ReadsLanguagesAndName) {
  const StartupConfig s = ReadStartupConfig(Fixture("full.xml"));
  ASSERT_TRUE(s.loaded);
  EXPECT_EQ(s.default_language, 1033);
  EXPECT_EQ(s.languages, (std::vector<std::int32_t>{1033, 2052}));
  EXPECT_EQ(s.application_name, "Quorvex Test");

  // Without language.info the name is still found.
  test::TempDir dir;
  test::WriteFile(dir / "c.xml", "<config><device/><software caption=\"Named\"/></config>");
  const StartupConfig named = ReadStartupConfig(dir / "c.xml");
  EXPECT_TRUE(named.languages.empty());
  EXPECT_EQ(named.application_name, "Named");
}

TEST(Catalogue, VersionTitleUsesTheCurrentLanguage) {
  AppContext::Get().Reset();
  AppContext::Get().SetProgramFolder(test::FixtureFolder() + "program/");
  AppContext::Get().SetCurrentLanguage(2052);
  // The two-argument call takes the version label from the global context, whose program folder
  // and current language 2052 are set just above.
  EXPECT_EQ(ReadCatalogue(Fixture("full.xml"), "/s/").version_title, "版本: v3.1.0");
  // Reset so the next test does not inherit this language and folder.
  AppContext::Get().Reset();
}

TEST(Catalogue, ShippedCatalogueLoads) {
  // config.xml is copied beside the test executables.
  const std::string path = CataloguePath(ProgramFolder());
  // Skipped, not failed, when the shipped catalogue is not beside the executable.
  if (!IsRegularFile(path)) GTEST_SKIP() << "no config.xml beside the executable";
  const Catalogue c = ReadCatalogue(path, "/s/", "Version");
  ASSERT_TRUE(c.loaded);
  EXPECT_GE(c.models.size(), 1u);
  EXPECT_GE(c.entries.size(), 1u);
  EXPECT_FALSE(c.software.version.empty());
  const StartupConfig s = ReadStartupConfig(path);
  EXPECT_GE(s.languages.size(), 3u);
  EXPECT_FALSE(s.application_name.empty());
}

}  // namespace
}  // namespace qv
