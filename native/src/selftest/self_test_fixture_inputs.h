// What the outside harness hands the self-tests besides the data root: the
// previous Hub's version and the file holding its admin password.
#pragma once

#include <string>

#include "common/result.h"
#include "platform/api/secret_store.h"

namespace ravo::selftest {

// RAVO_SMOKE_PREVIOUS_HUB_VERSION trimmed. There is no default: a missing
// fixture must fail the test, not let it pass on the pinned version.
Result<std::string> required_previous_hub_version();

// The file named by RAVO_PREVIOUS_HUB_PASSWORD_FILE, or "previous Hub
// password file is missing".
Result<std::string> previous_hub_password_file();

// Reads the password file, deletes it, then stores its trimmed text as the
// local admin's password. The file is gone before the keychain is asked, so
// a keychain failure leaves no copy of the password on disk.
Result<void> import_previous_hub_password(platform::SecretStore& secrets);

// A fresh password of the local Hub's own form (77 characters).
Result<std::string> generate_hub_password();

// Stores `password` in the local admin's keychain item.
Result<void> store_bootstrap_password(platform::SecretStore& secrets, std::string_view password);

// Deletes the local admin's keychain item; a missing one counts as deleted.
Result<void> delete_bootstrap_password(platform::SecretStore& secrets);

}  // namespace ravo::selftest
