// The local Hub data an older Hub version left behind, made for a browser
// test of the upgrade path: the data directory seeded by that version, the
// configuration file naming it, and the admin password in the keychain, so
// that the real local Hub commands see an install that needs a migration.
#pragma once

#include <string_view>

#include "common/result.h"
#include "platform/api/secret_store.h"

namespace ravo::e2e {

// Runs the stand-in Hub's `seed` into the local Hub's data directory under
// the data root of this process's environment and records `hub_version` as
// the version that last ran it. Refuses when local Hub data exists already:
// a test seeds a fresh server.
Result<void> seed_local_hub(std::string_view hub_version, platform::SecretStore& secrets);

}  // namespace ravo::e2e
