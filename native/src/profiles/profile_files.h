// Per-profile files: small text files the interface keeps for one profile
// under "profiles/{id}/" in the data root ("windows.json",
// "cache/sessions.json"). The contents are opaque text; never log them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::profiles {

inline constexpr std::string_view kInvalidProfileDataPathText = "invalid profile data path";

// "{data root}/profiles/{id}/{relative path}", touching nothing. The id must
// follow the id rule ("invalid profile id"). The relative path must be
// non-empty, must not begin with "/" or have "." as its first part, and must
// have no ".." part and no control character; empty and "." parts after the
// first are dropped ("a//b", "a/./b" and "a/b/" all name "a/b"). Otherwise
// "invalid profile data path".
Result<std::string> profile_data_path(std::string_view profile_id, std::string_view relative_path);

// The file's text, or null when it does not exist. Under the registry lock
// ("profile store lock poisoned").
Result<std::optional<std::string>> read_desktop_profile_file(std::string_view profile_id,
                                                             std::string_view relative_path);

// Replaces the file atomically (mode 0600, its directory 0700), creating the
// directories on the way. Under the registry lock.
Result<void> write_desktop_profile_file(std::string_view profile_id, std::string_view relative_path,
                                        std::string_view contents);

}  // namespace ravo::profiles
