// Every use of a node file goes through a descriptor opened beneath the
// working directory without following any link.
//
// The path rules decide by path (lstat, canonicalisation), but a path can be
// swapped for a link or another file between the check and the use. So the
// checks choose the answer, and the use opens the file again beneath the
// working directory (storage/beneath.h) and compares the open descriptor's
// status with the checked one.
//
//   auto fd = open_beneath(workdir, "docs/a.txt", O_RDONLY | O_NONBLOCK,
//                          FileExpectation::same_as(checked_status));
#pragma once

#include "common/unique_fd.h"

#include "common/result.h"
#include "storage/beneath.h"
#include "storage/file_helpers.h"
#include "storage/file_read.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace ravo::local_node_fs {

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

inline FileIdentity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// What the opened descriptor must be: the same file as the checked status,
// of the same type, and, for a regular file, with a single link.
struct FileExpectation {
  FileIdentity identity;
  mode_t type = 0;  // S_IFMT bits

  static FileExpectation same_as(const struct stat& st) {
    return {identity_of(st), static_cast<mode_t>(st.st_mode & S_IFMT)};
  }
};

// The opens beneath a directory, and the descriptor reads and writes, are
// the program's own.
using storage::beneath_backend;
using storage::BeneathBackend;
using storage::force_beneath_backend;
using storage::open_at_beneath;
using storage::open_root;
using storage::read_up_to;
using storage::write_all;

// open_root + open_at_beneath + the fstat comparison with `expected`.
Result<UniqueFd> open_beneath(const std::filesystem::path& root, std::string_view rel, int flags,
                              const FileExpectation& expected);

// fstat of `fd` compared with `expected` (identity, type, a single link for
// a regular file).
Result<struct stat> check_opened(int fd, const FileExpectation& expected);

}  // namespace ravo::local_node_fs
