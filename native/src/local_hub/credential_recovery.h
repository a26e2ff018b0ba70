// Native credential recovery: when the Hub's data exists but the keychain
// lost the local admin's password, give "local-admin" a new password hash in
// the Hub's own database (before the Hub starts), revoke its account-wide
// tokens, write an audit row, then keep the new password in the keychain.
// A backup of the whole "local-hub" directory is made first, every time.
#pragma once

#include <sqlite3.h>

#include <string>

#include "common/result.h"
#include "platform/api/secret_store.h"

namespace ravo::local_hub {

Result<void> recover_local_hub_credential(platform::SecretStore& secrets,
                                          const std::string& database_path);

// Whether sqlite_master holds a table of that name.
Result<bool> sqlite_table_exists(sqlite3* db, const std::string& name);

}  // namespace ravo::local_hub
