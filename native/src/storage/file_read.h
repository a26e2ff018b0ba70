// Reading files: one function for each way the program reads them.
//
//   read_up_to               the bytes of an open descriptor, at most a bound
//   read_file_bytes          a whole file's bytes, with the operating system's error texts
//   read_utf8_file           a whole program-owned text file; a missing file is none
//   read_utf8_text           the same through a descriptor the caller opened
//   read_text_file_limited   a node file as bounded UTF-8 text, never through a link
//   read_bytes_of_seen_file  a node file whose status the caller has checked itself
//
// Failures that are values carry "{description} (os error N)" from
// os_error_text ("Is a directory (os error 21)" for a directory in the file's
// place); the node-file readers answer nothing instead, as their callers
// refuse such files without saying why.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::storage {

inline constexpr std::string_view kNotUtf8StreamText = "stream did not contain valid UTF-8";

inline constexpr std::size_t kNodeConfigLimit = 65536;
inline constexpr std::size_t kDiscoveryRecordLimit = 16384;
inline constexpr std::size_t kSecretsEnvLimit = 262144;
inline constexpr std::size_t kGrantFileLimit = 262144;

// At most `limit` bytes of `fd`, up to its end (EINTR retried). `size_hint`,
// the size the caller expects, sizes the first buffer.
Result<std::string> read_up_to(int fd, std::size_t limit, std::size_t size_hint = 0);

// The whole file, following links.
Result<std::string> read_file_bytes(const std::string& path);

// The whole file as UTF-8 text; nullopt when it does not exist (ENOENT only).
// Contents that are not UTF-8: "stream did not contain valid UTF-8"; a NUL in
// the path: "file name contained an unexpected NUL byte".
Result<std::optional<std::string>> read_utf8_file(const std::string& path);

// The rest of `fd` as UTF-8 text, with read_utf8_file's error texts.
Result<std::string> read_utf8_text(int fd);

// Node files (config.json, secrets.env, local-ipc.json, the grant file) are
// opened without following links and without blocking, and re-checked on the
// open descriptor: a file swapped between the check and the open (a symbolic
// link, a FIFO, another file) is refused.

// The whole file as UTF-8 text when it is a regular file (by its own
// metadata) of at most `limit` bytes; nothing otherwise.
std::optional<std::string> read_text_file_limited(const std::string& path, std::size_t limit);

// At most `max_bytes` bytes of the file at `path`, when it is still the
// regular file `seen` describes (same device and inode); nothing when it is
// another file, not a regular file, or unreadable.
std::optional<std::string> read_bytes_of_seen_file(const std::string& path, const struct stat& seen,
                                                   std::size_t max_bytes);

// A descriptor of `path`, opened as the node-file readers open it, when it is
// still the regular file with device `dev` and inode `ino`; -1 otherwise. The
// caller closes it.
int open_seen_regular_file(const char* path, dev_t dev, ino_t ino);

}  // namespace ravo::storage
