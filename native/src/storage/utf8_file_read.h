// Reading a whole small file as UTF-8 text with the operating system's own
// error texts (std::ifstream loses errno, and opens a directory without
// complaint).
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace ravo::storage {

inline constexpr std::string_view kNotUtf8StreamText = "stream did not contain valid UTF-8";

// The file's contents; nullopt when it does not exist (ENOENT only). Other
// failures are "{description} (os error N)" ("Is a directory (os error 21)"),
// contents that are not UTF-8 "stream did not contain valid UTF-8".
Result<std::optional<std::string>> read_utf8_file(const std::string& path);

}  // namespace ravo::storage
