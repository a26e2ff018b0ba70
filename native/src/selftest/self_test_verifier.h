// The cold-start verifier's checks, given the keychain to read: the three
// multi-Hub profiles are in the registry, each stored session authenticates
// at its Hub, each keeps its detached worker window, and only the local
// workspace has an outbox. Reads only.
#pragma once

#include "common/result.h"
#include "platform/api/secret_store.h"

namespace ravo::selftest {

Result<void> verify_cold_start_profiles(platform::SecretStore& secrets);

}  // namespace ravo::selftest
