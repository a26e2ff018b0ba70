// The rule for profile ids that reach the keychain or the file system.
//
// The index itself may hold any text as an id (a hand-edited file); the rule
// is applied where an id becomes an account name or a directory name, so an
// id such as ".." or "a/b" can never address anything outside its profile.
#pragma once

#include <string_view>

#include "common/result.h"

namespace ravo::profiles {

inline constexpr std::string_view kInvalidProfileIdText = "invalid profile id";

// 1 to 80 bytes, each an ASCII letter, an ASCII digit or "-".
bool is_valid_profile_id(std::string_view id);

// Success for a valid id, else "invalid profile id".
Result<void> check_profile_id(std::string_view id);

}  // namespace ravo::profiles
