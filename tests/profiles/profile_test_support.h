// A model database in a temporary data folder, with the shipped catalogue, description files and
// language files, and a context whose page sink and task queue record what they were asked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalogue.h"
#include "core/device_context.h"
#include "core/device_main_def.h"
#include "core/model_selection.h"
#include "device/device_manager.h"
#include "platform/app_context.h"
#include "store/config_store.h"

namespace qv::test {

constexpr std::int32_t kVireo = 122;  // a model with lights and all options
// Language ids as passed to SetCurrentLanguage.
constexpr std::int32_t kEnglish = 1033;
constexpr std::int32_t kChinese = 2052;
constexpr std::int32_t kGerman = 1031;

// Records each StoredDataChanged call as a page name, so tests can count refreshes; kHome records
// nothing.
class RecordingSink : public SessionEvents {
 public:
  void StoredDataChanged(StoredData what) override {
    switch (what) {
      case StoredData::kDpiStages: calls.push_back("dpi"); break;
      case StoredData::kPerformance: calls.push_back("performance"); break;
      case StoredData::kKeys: calls.push_back("key"); break;
      case StoredData::kMacros: calls.push_back("macro"); break;
      case StoredData::kLight: calls.push_back("light"); break;
      case StoredData::kProfileName: calls.push_back("profile"); break;
      case StoredData::kHome: break;
    }
  }

  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& c : calls) n += c == what ? 1 : 0;
    return n;
  }
  // Public so tests can clear it between steps.
  std::vector<std::string> calls;
};

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv_profiles_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Each test gets its own folder from mkdtemp. The AppContext singleton is then reset and
    // pointed at that folder.
    temp_ = pattern;
    // The program folder is the working directory, where the catalogue, skins and language files
    // are read from.
    program_ = std::filesystem::current_path().string() + "/";
    AppContext& app = AppContext::Get();
    app.Reset();
    app.SetProgramFolder(program_);
    app.SetDataFolder(temp_ + "/data/");
    app.SetSettingsFolder(temp_ + "/settings/");
    app.SetCurrentLanguage(kEnglish);
    ASSERT_TRUE(PrepareDataFolder(app.data_folder()));
    catalogue_ = ReadCatalogue(CataloguePath(program_), program_ + "skins/", "");
    ASSERT_TRUE(catalogue_.loaded);
    context_.catalogue = &catalogue_;
    // Queued tasks are only recorded, never run.
    context_.queue_task = [this](std::int32_t task) { tasks_.push_back(task); };
  }

  void TearDown() override {
    // The store is closed before its folder is deleted.
    store_.Close();
    std::error_code ec;
    std::filesystem::remove_all(temp_, ec);
    // Reset again, so the next test does not inherit this one's folders or language.
    AppContext::Get().Reset();
  }

  // Selects the model, which opens (and on first use creates) its database.
  void Select(std::int32_t device_type = kVireo) {
    ASSERT_TRUE(SelectModel(context_, device_type)) << "device type " << device_type;
  }

  std::string Name(std::int32_t profile) {
    std::string name;
    // The return value of GetProfileName is ignored.
    store_.GetProfileName(profile, name);
    return name;
  }
  std::int32_t Value(std::int32_t profile, std::string_view key) {
    return store_.GetConfigInt(profile, key);
  }

  std::string temp_;
  std::string program_;
  Catalogue catalogue_;
  DeviceMainDef state_;
  DeviceManager devices_;
  ConfigStore store_;
  RecordingSink sink_;
  std::vector<std::int32_t> tasks_;
  // Declared after all the members it refers to, because members are constructed in declaration
  // order.
  DeviceContext context_{state_, devices_, store_, AppContext::Get(), sink_, nullptr, {}};
};

}  // namespace qv::test
