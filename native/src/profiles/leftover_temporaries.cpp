#include "profiles/leftover_temporaries.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/os_error.h"
#include "common/unique_fd.h"
#include "profiles/profile_registry_lock.h"
#include "storage/beneath.h"
#include "storage/data_root.h"
#include "storage/file_helpers.h"

namespace ravo::profiles {

namespace {

// The profile folders one level down, and the interface's files seldom more
// than two below those.
constexpr int kProfilesDepth = 16;

}  // namespace

Result<void> remove_leftover_temporaries() {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileRegistryPoisonedText));
  const std::string root = TRY(storage::desktop_app_root());
  int opened;
  do {
    opened = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    if (errno == ENOENT) return ok();
    return Error(os_error_text(errno));
  }
  const UniqueFd root_fd(opened);
  Result<void> in_root = storage::remove_write_temporaries(root_fd.get(), 0);
  // None yet, or something else in its place (a link is not ours to walk).
  struct stat st {};
  if (::fstatat(root_fd.get(), "profiles", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
    return in_root;
  }
  const UniqueFd profiles =
      TRY(storage::open_at_beneath(root_fd.get(), "profiles", O_RDONLY | O_DIRECTORY));
  Result<void> below = storage::remove_write_temporaries(profiles.get(), kProfilesDepth);
  return in_root.is_error() ? in_root : below;
}

}  // namespace ravo::profiles
