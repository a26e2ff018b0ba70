// The commands that act on the local Hub's data as a whole.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/api/secret_store.h"

namespace ravo::local_hub {

inline constexpr std::string_view kDeleteConfirmationPhrase = "DELETE LOCAL WORKSPACE";

// Copies "local-hub" to a new backup, stopping a supervised child around the
// copy and starting it again. Answers {"path":…,"restarted":…} compact.
Result<std::string> backup_local_hub_data(platform::SecretStore& secrets);

// Behind the exact phrase: stops the child, makes a backup, removes the
// profile "local-workspace", the admin password and "local-hub". Answers the
// backup's path as text.
Result<std::string> delete_local_hub_data(platform::SecretStore& secrets,
                                          std::string_view confirmation);

}  // namespace ravo::local_hub
