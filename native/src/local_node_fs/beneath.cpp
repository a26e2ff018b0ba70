/*
 * Opens a file beneath a root and hands out the descriptor only if its fstat still fits the status
 * checked earlier.
 */
#include "local_node_fs/beneath.h"

#include "common/os_error.h"

#include <cerrno>

namespace ravo::local_node_fs {

Result<struct stat> check_opened(int fd, const FileExpectation& expected) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error(os_error_text(errno));
  if (identity_of(st) != expected.identity) return Error("the file changed after it was checked");
  if ((st.st_mode & S_IFMT) != expected.type) return Error("the file changed its type");
  // Another hard link may give the same file a name that the path rules would refuse. Directories
  // normally have several links, so they are exempt.
  if (S_ISREG(st.st_mode) && st.st_nlink >= 2) return Error("the file has more than one link");
  return st;
}

Result<UniqueFd> open_beneath(const std::filesystem::path& root, std::string_view rel, int flags,
                              const FileExpectation& expected) {
  UniqueFd dir = TRY(open_root(root));
  UniqueFd fd = TRY(open_at_beneath(dir.get(), rel, flags));
  TRY(check_opened(fd.get(), expected));
  return fd;
}

}  // namespace ravo::local_node_fs
