// What the interface shows about the profile storage: the data root, the
// loaded index's summary and the corrupt-index backups.
#pragma once

#include <string>

#include "common/result.h"

namespace ravo::profiles {

// Pretty JSON: `root` (the data root, invalid UTF-8 as U+FFFD),
// `schema_version`, `profile_count`, `active_profile_id`, `corrupt_backups`
// (sorted; a corrupt index moved aside by this very load is listed). Under the
// registry lock.
Result<std::string> desktop_storage_diagnostics();

}  // namespace ravo::profiles
