// Copying a directory tree of the local Hub's data.
#pragma once

#include <functional>
#include <string>

#include "common/result.h"

namespace ravo::local_hub {

// Copies a regular file's bytes into a new file (create-new, 0600, then the
// source's permission bits): a clone where the file system allows it, else
// copy_file_range, else read/write.
Result<void> copy_regular_file(const std::string& source, const std::string& dest);

// Decides how one regular file is copied; nullptr copies bytes.
using FileCopier = std::function<Result<void>(const std::string& source, const std::string& dest)>;

// The destination becomes a private directory (0700), like every directory
// below it; regular files keep their bits; links, FIFOs, sockets and devices
// are skipped, neither followed nor recreated. Stops at the first failure,
// leaving what was copied. `copier` lets the backup copy the live database
// its own way.
Result<void> copy_dir_recursive(const std::string& source, const std::string& dest,
                                const FileCopier& copier = nullptr);

}  // namespace ravo::local_hub
