// The bounded reader of node files (config.json, secrets.env, local-ipc.json,
// the grant file).
//
// Node files are opened without following links and without blocking, and
// re-checked on the open descriptor: a file swapped between the check and
// the open (a symbolic link, a FIFO, another file) is refused.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace ravo::storage {

inline constexpr std::size_t kNodeConfigLimit = 65536;
inline constexpr std::size_t kDiscoveryRecordLimit = 16384;
inline constexpr std::size_t kSecretsEnvLimit = 262144;
inline constexpr std::size_t kGrantFileLimit = 262144;

// A descriptor of `path` opened without following links and without
// blocking, when it is still the regular file with device `dev` and inode
// `ino`; -1 otherwise. The caller closes it.
int open_seen_regular_file(const char* path, dev_t dev, ino_t ino);

// At most `max_bytes` bytes of the file at `path`, read through a descriptor
// opened without following links and without blocking that is still the
// regular file `seen` describes (same device and inode); nothing when it is
// another file, not a regular file, or unreadable.
std::optional<std::string> read_bytes_of_seen_file(const std::string& path, const struct stat& seen,
                                                   std::size_t max_bytes);

// The whole file as UTF-8 text when it is a regular file (by its own
// metadata) of at most `limit` bytes; nothing otherwise.
std::optional<std::string> read_text_file_limited(const std::string& path, std::size_t limit);

}  // namespace ravo::storage
