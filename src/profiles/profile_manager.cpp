#include "profiles/profile_manager.h"

#include <mutex>
#include <optional>

#include "core/model_selection.h"
#include "i18n/language_text.h"
#include "store/config_store.h"

namespace qv {

namespace {

// Profiles whose assignments and light settings the factory reset clears: the four of a new
// database and one more, for databases that gained a fifth.
constexpr std::int32_t kResetProfileLast = 5;
// Profiles the factory reset gives the model's factory values: the four of a new database.
// A profile added later keeps its values.
constexpr std::int32_t kFactoryProfileLast = 4;

bool ProfileExists(ConfigStore& store, std::int32_t profile) {
  std::string name;
  return profile > 0 && store.GetProfileName(profile, name);
}

// Makes the stored active profile current; when none is marked (or the marked one is gone),
// profile 1 or else the first profile becomes active.
void TakeActiveProfile(DeviceContext& context) {
  ConfigStore& store = context.store;
  std::int32_t active = store.GetActiveProfile();
  if (active < 1) {
    store.SetActiveProfile(1);
    active = store.GetActiveProfile();
  }
  if (active < 1) {
    std::vector<ProfileRecord> profiles;
    if (store.LoadProfiles(profiles) > 0 && store.SetActiveProfile(profiles.front().profile)) {
      active = store.GetActiveProfile();
    }
  }
  context.state.set_current_profile(active);
}

// One transaction for a batch of writes made under the store's lock: a batch interrupted by a
// crash leaves nothing half written, and one commit costs far less than one per statement.
// Inside a transaction of the caller the writes simply join it.
class WriteBatch {
 public:
  explicit WriteBatch(ConfigStore& store) {
    if (store.IsOpen() && !store.connection().InTransaction()) txn_.emplace(&store.connection());
  }

 private:
  std::optional<SQLiteAutoTransaction> txn_;
};

}  // namespace

int InitProfiles(DeviceContext& context) {
  ConfigStore& store = context.store;
  int created = 0;
  {
    // Held across the whole creation so the UI thread never lists half of the new profiles.
    auto lock = store.Lock();
    std::vector<ProfileRecord> existing;
    if (store.LoadProfiles(existing) == 0 && store.IsOpen()) {
      WriteBatch batch(store);
      const std::string word = LookupText(kProfileWordTextId);
      for (std::int32_t k = 1; k <= kInitialProfileCount; ++k) {
        ProfileRecord record;
        record.name = GeneratedProfileName(word, k);
        const std::int32_t id = store.AddProfile(record);
        // The factory values go to the row just made: with a failed insert before it, the
        // new row's id is not k.
        if (id <= 0) continue;
        ++created;
        ApplyFactoryValues(context, id, false);
      }
      if (created > 0) store.SetActiveProfile(1);
    }
  }
  TakeActiveProfile(context);
  ShowProfileName(context);
  return created;
}

std::vector<ProfileEntry> ListProfiles(DeviceContext& context) {
  std::vector<ProfileRecord> records;
  context.store.LoadProfiles(records);
  const std::string word = LookupText(kProfileWordTextId);
  const std::int32_t current = context.profile();
  std::vector<ProfileEntry> list;
  list.reserve(records.size());
  for (ProfileRecord& r : records) {
    ProfileEntry e;
    e.id = r.profile;
    e.display_name = ProfileDisplayName(r.name, word);
    e.name = std::move(r.name);
    e.active = r.status == 1;
    e.current = r.profile == current;
    list.push_back(std::move(e));
  }
  return list;
}

bool SwitchProfile(DeviceContext& context, std::int32_t profile) {
  if (!ProfileExists(context.store, profile)) return false;
  context.state.set_current_profile(profile);
  const bool stored = context.store.SetActiveProfile(profile);
  ShowProfileName(context);
  context.QueueTask(task::kProfileSwitch);
  return stored;
}

std::string_view DescribeRenameResult(RenameResult result) {
  switch (result) {
    case RenameResult::kOk:
      return "renamed";
    case RenameResult::kEmpty:
      return DescribeProfileNameCheck(ProfileNameCheck::kEmpty);
    case RenameResult::kTooLong:
      return DescribeProfileNameCheck(ProfileNameCheck::kTooLong);
    case RenameResult::kBadText:
      return DescribeProfileNameCheck(ProfileNameCheck::kBadText);
    case RenameResult::kUnknownProfile:
      return "there is no such profile";
    case RenameResult::kStoreFailed:
      return "the name could not be stored";
  }
  return "the name could not be stored";
}

RenameResult RenameProfile(DeviceContext& context, std::int32_t profile, std::string_view name) {
  switch (CheckProfileName(name)) {
    case ProfileNameCheck::kOk:
      break;
    case ProfileNameCheck::kEmpty:
      return RenameResult::kEmpty;
    case ProfileNameCheck::kTooLong:
      return RenameResult::kTooLong;
    case ProfileNameCheck::kBadText:
      return RenameResult::kBadText;
  }
  if (!ProfileExists(context.store, profile)) return RenameResult::kUnknownProfile;
  if (!context.store.RenameProfile(profile, name)) return RenameResult::kStoreFailed;
  if (profile == context.profile()) ShowProfileName(context);
  return RenameResult::kOk;
}

std::string ProfileDisplayNameOf(DeviceContext& context, std::int32_t profile) {
  std::string name;
  if (!context.store.GetProfileName(profile, name)) return {};
  return ProfileDisplayName(name);
}

void ShowProfileName(DeviceContext& context) {
  context.events.StoredDataChanged(StoredData::kProfileName);
}

bool OnProfileCommand(DeviceContext& context, int command, std::int32_t profile) {
  if (command != kProfileSwitch) return false;
  SwitchProfile(context, profile);
  return true;
}

void ResetProfilesToFactory(DeviceContext& context) {
  ConfigStore& store = context.store;
  InitProfiles(context);
  const bool light = context.state.has_light();
  {
    // The pages are refreshed only after the lock is released: they run into the toolkit,
    // which the UI thread may hold while it waits for the store.
    auto lock = store.Lock();
    WriteBatch batch(store);
    std::vector<ProfileRecord> profiles;
    store.LoadProfiles(profiles);
    for (const ProfileRecord& p : profiles) {
      if (p.profile < 1 || p.profile > kFactoryProfileLast) continue;
      ApplyFactoryValues(context, p.profile, false);
    }
    // Profile 1 is what the reset mouse now holds; it becomes active as well as current so
    // the label, the pages and the next start of the program all agree on it.
    context.state.set_current_profile(1);
    store.SetActiveProfile(1);
    for (std::int32_t p = 1; p <= kResetProfileLast; ++p) {
      store.DeleteAssignments(p);
      if (light) store.DeleteLightSettings(p);
    }
  }
  if (light) context.events.StoredDataChanged(StoredData::kLight);  // recreates the default light rows of profile 1
  context.events.StoredDataChanged(StoredData::kKeys);
  context.events.StoredDataChanged(StoredData::kMacros);
  ApplyFactoryValues(context, 1, false);
  context.events.StoredDataChanged(StoredData::kDpiStages);
  context.events.StoredDataChanged(StoredData::kPerformance);
  ShowProfileName(context);
}

}  // namespace qv
