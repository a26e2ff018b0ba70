// Placing and writing the program's own files.
//
// Paths are bytes in the operating system's encoding, not necessarily UTF-8.
// Failures are the operating system's own text ("{description} (os error N)")
// with no prefix, so callers can add the context they need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::storage {

// Refused instead of letting the C call cut the path short at the NUL and
// act on a different file than the one the caller named.
inline constexpr const char* kNulInPathText = "file name contained an unexpected NUL byte";

// The directory part of `path`, ignoring trailing separators: "a/b" → "a",
// "a//b" → "a", "a" → "" (the current directory), "/a" → "/". The empty path
// and paths made only of "/" have no parent (nullopt).
std::optional<std::string> parent_of(std::string_view path);

// Creates `path` and its missing ancestors with mode 0777 (the umask
// applies). Existing directories are fine; an existing non-directory is
// "File exists (os error 17)". The empty path is the current directory and
// succeeds without doing anything.
Result<void> create_directories(const std::string& path);

// create_directories, then sets `path` itself to exactly 0700, also when it
// existed already. Ancestors created on the way keep their umask-given mode.
Result<void> create_private_dir(const std::string& path);

// Replaces the file at `path` with exactly `bytes`, so that a reader, or the
// next start after a crash or power loss, sees the old or the new contents and
// never a mix. The parent becomes a private directory (0700), the file has
// mode 0600. A path without a parent: "invalid profile path".
Result<void> write_file_atomically(const std::string& path, std::string_view bytes);

// The name of a write's temporary file: ".write-{uuid}.tmp", `uuid` as
// random_uuid_v4 makes them (lower-case hexadecimal).
std::string write_temporary_name(std::string_view uuid);
// Whether `name` is exactly such a name.
bool is_write_temporary_name(std::string_view name);

// Removes the temporary files a write that never finished left (the process
// was killed before its rename) in the directory `dir_fd` and, up to `depth`
// levels down, in its sub-directories, which are opened beneath it without
// following links. Only regular files with a write_temporary_name go; a
// sub-directory that cannot be opened is skipped. Goes on after a failure and
// answers the first. Another writer's file in the same folders must not be in
// progress meanwhile: the caller holds the lock its writers take.
Result<void> remove_write_temporaries(int dir_fd, int depth);

// write_file_atomically for the file `name` in the directory `dir_fd` (opened
// O_RDONLY | O_DIRECTORY, so that the rename can be made durable): the
// temporary file is created beneath it without following a link, and renamed
// within it. A link at `name` is replaced, never followed. Creates no
// directory and changes none.
Result<void> write_file_atomically_at(int dir_fd, const std::string& name, std::string_view bytes);

// Writes all of `bytes` to `fd`, continuing after short writes and EINTR.
Result<void> write_all(int fd, std::string_view bytes);

// True when the metadata of `path` can be read (following links): the
// supervisor's test for "exists".
bool path_metadata_readable(const std::string& path);

}  // namespace ravo::storage
