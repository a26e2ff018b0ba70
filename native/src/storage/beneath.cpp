/*
 * Opens directories and files relative to a descriptor and refuses symbolic links on the way.
 * open_root turns an absolute path into a directory descriptor, and open_at_beneath takes such a
 * descriptor as its starting point. Both ask beneath_backend on every call and then either make
 * one openat2 call or go through walk_segments. The choice rests on two process-wide atomics, a
 * forced value that wins and a cached probe result.
 */
#include "storage/beneath.h"

#include "common/os_error.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace ravo::storage {

namespace {

// Lies outside the enum's values 0 and 1, so one int can hold either a backend or "not decided".
constexpr int kUnknown = -1;
std::atomic<int> g_forced{kUnknown};
std::atomic<int> g_probed{kUnknown};

long raw_openat2(int dirfd, const char* path, int flags, mode_t mode, std::uint64_t resolve) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags);
  // The kernel refuses a mode without O_CREAT, and creates mode 000 files
  // when it is missing with O_CREAT.
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = resolve;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

constexpr std::uint64_t kNoLinks = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

// Tries the call on "/" with the same flags that open_root uses.
BeneathBackend probe_backend() {
  const long fd = raw_openat2(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0, kNoLinks);
  if (fd >= 0) {
    ::close(static_cast<int>(fd));
    return BeneathBackend::openat2;
  }
  // Only ENOSYS and EPERM count as a refusal of the call itself. Another failure, such as running
  // out of descriptors (EMFILE), keeps openat2, so a passing shortage does not fix the slower walk
  // for the whole process.
  return (errno == ENOSYS || errno == EPERM) ? BeneathBackend::segment_walk
                                             : BeneathBackend::openat2;
}

// Reads errno, so it must be called before anything else can overwrite it.
Error errno_error() { return Error(os_error_text(errno)); }

int retry_openat(int dirfd, const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(dirfd, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens each segment of `rel` below `start` as a directory without following
// links; the last one with `last_flags`.
Result<UniqueFd> walk_segments(int start, std::string_view rel, int last_flags, mode_t mode) {
  // Opening "." yields a new descriptor with the requested flags, which the result can own while
  // `start` stays the caller's.
  if (rel.empty()) {
    const int fd = retry_openat(start, ".", last_flags | O_CLOEXEC, 0);
    if (fd < 0) return errno_error();
    return UniqueFd(fd);
  }
  UniqueFd current;
  // `at` only borrows: first the caller's `start`, later the descriptor held by `current`.
  int at = start;
  std::size_t pos = 0;
  for (;;) {
    // For "docs/a.txt" the first slash is at 4, so "docs" is opened as a folder and pos becomes 5.
    // No further slash is found, so "a.txt" is last and gets last_flags and mode.
    const std::size_t slash = rel.find('/', pos);
    const bool last = slash == std::string_view::npos;
    const std::string seg(rel.substr(pos, last ? std::string_view::npos : slash - pos));
    // A leading, doubled or trailing slash gives an empty segment and is refused too. ".." must be
    // stopped here because plain openat would follow it out of `start`.
    if (seg.empty() || seg == "." || seg == "..") return Error(os_error_text(EXDEV));
    const int flags = last ? (last_flags | O_NOFOLLOW | O_CLOEXEC)
                           : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int fd = retry_openat(at, seg.c_str(), flags, last ? mode : 0);
    if (fd < 0) return errno_error();
    // The folder's descriptor may be replaced only now, after its child has been opened through
    // it.
    current = UniqueFd(fd);
    at = current.get();
    if (last) return current;
    pos = slash + 1;
  }
}

}  // namespace

// Two threads may both probe on first use, and each stores its answer. Relaxed order is enough
// because no other data is published through these atomics.
BeneathBackend beneath_backend() {
  const int forced = g_forced.load(std::memory_order_relaxed);
  if (forced != kUnknown) return static_cast<BeneathBackend>(forced);
  int probed = g_probed.load(std::memory_order_relaxed);
  if (probed == kUnknown) {
    probed = static_cast<int>(probe_backend());
    g_probed.store(probed, std::memory_order_relaxed);
  }
  return static_cast<BeneathBackend>(probed);
}

void force_beneath_backend(std::optional<BeneathBackend> backend) {
  g_forced.store(backend ? static_cast<int>(*backend) : kUnknown, std::memory_order_relaxed);
  // Without this, dropping a forced backend would bring back the earlier probe result instead of a
  // new probe.
  if (!backend) g_probed.store(kUnknown, std::memory_order_relaxed);
}

Result<UniqueFd> open_root(const std::filesystem::path& root) {
  const std::string& text = root.native();
  if (text.empty() || text.front() != '/') return Error(os_error_text(EINVAL));
  if (beneath_backend() == BeneathBackend::openat2) {
    // RESOLVE_BENEATH is absent because it would refuse an absolute path.
    const long fd =
        raw_openat2(AT_FDCWD, text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0, kNoLinks);
    if (fd < 0) return errno_error();
    return UniqueFd(static_cast<int>(fd));
  }
  const int top = retry_openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (top < 0) return errno_error();
  UniqueFd slash(top);
  std::string rel;
  // "/srv/data/" yields "srv", "data" and an empty last part, which is skipped, so rel becomes
  // "srv/data". For "/" rel stays empty and the walk reopens "/" itself. ".." is kept, so that
  // walk_segments refuses it.
  for (const auto& part : root.relative_path()) {
    const std::string& seg = part.native();
    if (seg.empty() || seg == ".") continue;
    if (!rel.empty()) rel.push_back('/');
    rel += seg;
  }
  return walk_segments(slash.get(), rel, O_PATH | O_DIRECTORY, 0);
}

Result<UniqueFd> open_at_beneath(int root_fd, std::string_view rel, int flags, mode_t mode) {
  if (beneath_backend() == BeneathBackend::openat2) {
    // openat2 fails on an empty path, so the root itself is asked for as ".".
    const std::string path = rel.empty() ? std::string(".") : std::string(rel);
    const long fd = raw_openat2(root_fd, path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode,
                                RESOLVE_BENEATH | kNoLinks);
    if (fd < 0) return errno_error();
    return UniqueFd(static_cast<int>(fd));
  }
  return walk_segments(root_fd, rel, flags, mode);
}

}  // namespace ravo::storage
