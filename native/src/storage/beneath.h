// Opening a file beneath a directory without following any link: the
// program's way to use a path inside a folder whose contents another program,
// or a planted link, may change under it.
//
// openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS)
// where the kernel allows it; kernels or sandboxes without openat2 get a
// segment-by-segment openat walk with O_NOFOLLOW, which cannot leave either:
// a clean path has no "." or "..". A link anywhere on the way fails the open
// ("Too many levels of symbolic links (os error 40)" from openat2 or at the
// last segment, "Not a directory (os error 20)" at a walked folder).
//
//   UniqueFd dir = TRY(open_root(workdir));
//   UniqueFd fd = TRY(open_at_beneath(dir.get(), "docs/a.txt", O_RDONLY | O_NONBLOCK));
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"

namespace ravo::storage {

enum class BeneathBackend { openat2, segment_walk };

// The backend in use: openat2 unless the kernel or a seccomp filter refuses
// it (probed once per process), or a test forced one.
BeneathBackend beneath_backend();
// Tests only: runs every later open with `backend` (none: probe again).
void force_beneath_backend(std::optional<BeneathBackend> backend);

// An O_PATH descriptor of the canonical directory `root`; a link anywhere in
// it fails (the root changed after it was canonicalised).
Result<UniqueFd> open_root(const std::filesystem::path& root);

// `rel` beneath the directory descriptor `root_fd`: a clean relative path
// ("" for the root itself) opened with `flags` plus O_NOFOLLOW | O_CLOEXEC.
// `mode` is used with O_CREAT only.
Result<UniqueFd> open_at_beneath(int root_fd, std::string_view rel, int flags, mode_t mode = 0);

}  // namespace ravo::storage
