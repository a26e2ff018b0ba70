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

// The two commands below reach the file from the data root without following
// a link: "profiles", the profile's folder, every folder on the way and the
// file itself are opened beneath their parent (storage/beneath.h), so a link
// planted anywhere there, even a dangling one, is "invalid profile data path"
// and nothing outside the profile is read or written. (The data root itself
// is taken as given: a home folder may lie behind a link.)

// The file's text, or null when it or a folder on the way does not exist.
// Under the registry lock ("profile store lock poisoned").
Result<std::optional<std::string>> read_desktop_profile_file(std::string_view profile_id,
                                                             std::string_view relative_path);

// Replaces the file atomically (mode 0600, its directory 0700), creating the
// directories on the way; the temporary file is made in the file's folder
// and renamed within it. Under the registry lock.
Result<void> write_desktop_profile_file(std::string_view profile_id, std::string_view relative_path,
                                        std::string_view contents);

}  // namespace ravo::profiles
