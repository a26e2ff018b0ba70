// Loading and saving the profile registry's index, "profiles/index.json"
// under the data root, and the backups of unreadable index files.
//
// Every path is built anew from desktop_app_root(), whose error text is
// passed on. All functions that touch the index require the registry lock.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "profiles/profile_index.h"
#include "profiles/profile_registry_lock.h"

namespace ravo::profiles {

// "{data root}/profiles" and "{data root}/profiles/index.json".
Result<std::string> profiles_dir_path();
Result<std::string> profile_index_path();

// The index on disk, or the empty index when there is none. A file that is
// not a readable index (bad JSON, a wrong type, a missing key) is renamed to
// "index.corrupt-{unix seconds}-{uuid}.json" and the empty index returned.
// A file that cannot be read, or is not UTF-8, is an error and stays. Only a
// missing file (or a missing or non-directory "profiles") means "no index";
// any other failure to query it is returned, so that a later save cannot
// replace an index it could not see.
Result<ProfileIndex> load_profile_index(const ProfileRegistryGuard& guard);

// Writes the index atomically, then the marker "schema.json" in the data
// root. The first error is returned (after a marker failure the new index is
// already in place).
Result<void> save_profile_index(const ProfileRegistryGuard& guard, const ProfileIndex& index);

// The names in `profiles_dir` that are valid UTF-8, begin with
// "index.corrupt-" and end with ".json", in ascending byte order. Failing to
// open the directory gives its OS text.
Result<std::vector<std::string>> list_corrupt_index_backups(const std::string& profiles_dir);

}  // namespace ravo::profiles
