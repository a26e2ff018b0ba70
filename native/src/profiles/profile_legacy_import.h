// The one-time import of the single session that older versions kept in the
// keychain account "active-hub-session".
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "platform/api/secret_store.h"
#include "profiles/profile_registry_lock.h"

namespace ravo::profiles {

// Imports the legacy session as a new profile (always a fresh id) that
// becomes active, deletes the legacy item and answers the session text.
// Nothing to import: nullopt. On a failure before the import is saved the
// legacy item stays; a failure to delete it afterwards is ignored.
Result<std::optional<std::string>> import_legacy_session(const ProfileRegistryGuard& guard,
                                                         platform::SecretStore& secrets);

}  // namespace ravo::profiles
