// Reading a whole file as bytes with the operating system's error text
// ("Is a directory (os error 21)" for a directory in the file's place).
#pragma once

#include <string>

#include "common/result.h"

namespace ravo::storage {

Result<std::string> read_file_bytes(const std::string& path);

// True when the metadata of `path` can be read (following links): the
// supervisor's test for "exists".
bool path_metadata_readable(const std::string& path);

}  // namespace ravo::storage
