/*
 * Gathers a summary of the profile storage into one JSON text while holding the registry lock, so
 * the index and the backup list belong to the same moment.
 */
#include "profiles/storage_diagnostics.h"

#include <sys/stat.h>

#include "common/json/dom.h"
#include "common/text.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_registry_lock.h"
#include "storage/data_root.h"

namespace ravo::profiles {

Result<std::string> desktop_storage_diagnostics() {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
  const std::string root = TRY(storage::desktop_app_root());
  // Loaded before the backups are listed, because the load itself may move a corrupt index aside.
  const ProfileIndex index = TRY(load_profile_index(guard));

  std::vector<std::string> backups;
  const std::string profiles_dir = TRY(profiles_dir_path());
  struct stat st {};
  // An embedded NUL would cut the C string short and make stat look at another path. Without a
  // directory the list stays empty, which is not an error.
  if (profiles_dir.find('\0') == std::string::npos && ::stat(profiles_dir.c_str(), &st) == 0) {
    backups = TRY(list_corrupt_index_backups(profiles_dir));
  }

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["root"] = to_lossy_utf8(root);
  out["schema_version"] = index.schema_version;
  out["profile_count"] = index.profiles.size();
  out["active_profile_id"] = index.active_profile_id
                                 ? nlohmann::ordered_json(*index.active_profile_id)
                                 : nlohmann::ordered_json(nullptr);
  out["corrupt_backups"] = backups;
  return json::dump_pretty(out);
}

}  // namespace ravo::profiles
