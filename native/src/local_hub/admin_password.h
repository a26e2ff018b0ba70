// The generated secrets of the local Hub: the local admin's password and the
// id of one supervision.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::local_hub {

// Shared by the bootstrap, the credential recovery and the self-tests: one
// upper-case letter, one digit, one punctuation mark.
inline constexpr std::string_view kAdminPasswordSuffix = "Q7!";

// Two random version 4 UUIDs and the suffix joined by "-": 77 characters.
Result<std::string> generate_local_admin_password();

// A random version 4 UUID, new for every successful spawn.
Result<std::string> format_supervision_id();

}  // namespace ravo::local_hub
