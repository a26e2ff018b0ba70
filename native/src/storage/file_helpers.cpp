/*
 * Creates directories, replaces files through a temporary file and a rename, and clears
 * temporaries left behind. write_file_atomically prepares and opens the parent folder, then hands
 * over to write_file_atomically_at, which names its files relative to that descriptor.
 * remove_write_temporaries finds leftovers by the name pattern the writer uses, so the two must
 * change together. Errors carry errno's text, captured before any cleanup can alter it.
 */
#include "storage/file_helpers.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/os_error.h"
#include "common/unique_fd.h"
#include "common/uuid.h"
#include "storage/beneath.h"

namespace ravo::storage {

namespace {

bool contains_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

Error os_error(int err) { return Error(os_error_text(err)); }

// stat follows links, so a link to a directory counts as a directory.
bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> parent_of(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return std::nullopt;  // "" or only separators

  // Searching from end - 1 passes over trailing separators. In "a//b" the slash is found at 2, the
  // loop below moves parent_end from 2 to 1, and "a" is returned.
  std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string_view::npos) return std::string();
  std::size_t parent_end = slash;
  while (parent_end > 0 && path[parent_end - 1] == '/') --parent_end;
  if (parent_end == 0) return std::string("/");
  return std::string(path.substr(0, parent_end));
}

// Tries the full path first, so ancestors are touched only when mkdir reports ENOENT. For "x/y/z"
// with only "x" present, the call for "x/y" succeeds before "z" is tried again.
Result<void> create_directories(const std::string& path) {
  if (contains_nul(path)) return Error(kNulInPathText);
  if (path.empty()) return ok();
  if (::mkdir(path.c_str(), 0777) == 0) return ok();
  int err = errno;
  if (err == EEXIST) {
    if (is_directory(path)) return ok();
    return os_error(err);
  }
  if (err != ENOENT) {
    // A component that exists cannot be created again, whatever the reason
    // mkdir gives (EACCES on a read-only ancestor, for example).
    if (is_directory(path)) return ok();
    return os_error(err);
  }

  // Create the missing ancestors first, top down, then this directory.
  std::optional<std::string> parent = parent_of(path);
  if (parent) TRY(create_directories(*parent));
  if (::mkdir(path.c_str(), 0777) == 0) return ok();
  err = errno;
  // Another process may have created it in between.
  if (is_directory(path)) return ok();
  return os_error(err);
}

Result<void> create_private_dir(const std::string& path) {
  TRY(create_directories(path));
  // mkdir's mode is cut by the umask and does not apply to an existing directory, so the mode is
  // set separately.
  if (::chmod(path.c_str(), 0700) != 0) return os_error(errno);
  return ok();
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // write may accept fewer bytes than offered; dropping those n leaves the rest for the next
    // round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok();
}

bool path_metadata_readable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

constexpr std::string_view kTemporaryPrefix = ".write-";
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string write_temporary_name(std::string_view uuid) {
  std::string name(kTemporaryPrefix);
  name.append(uuid);
  name.append(kTemporarySuffix);
  return name;
}

bool is_write_temporary_name(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  // The prefix ends in "-" and the suffix starts with ".", so they cannot overlap in a short name
  // and both cuts stay in range.
  name.remove_prefix(kTemporaryPrefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  // 32 hexadecimal digits and four dashes make 36 characters, with the dashes at 8, 13, 18 and 23.
  // Upper-case digits are refused.
  if (name.size() != 36) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<void> remove_write_temporaries(int dir_fd, int depth) {
  // fdopendir owns the descriptor it reads; `dir_fd` stays the caller's.
  UniqueFd listed = TRY(open_at_beneath(dir_fd, "", O_RDONLY | O_DIRECTORY));
  DIR* dir = ::fdopendir(listed.get());
  if (dir == nullptr) return os_error(errno);
  // From here closedir closes the descriptor. Releasing it earlier would leak it when fdopendir
  // fails.
  listed.release();
  std::optional<Error> first;
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Links are not followed, so a link matches neither branch below and stays. An entry that has
    // vanished meanwhile is skipped.
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Folders are only noted here and visited after closedir, so the listing is not held open
      // during the recursion. With depth 1, "a" is cleaned but "a/b" is not.
      if (depth > 0) folders.push_back(name);
    } else if (S_ISREG(st.st_mode) && is_write_temporary_name(name)) {
      // ENOENT means the file is already gone, which is the wanted result.
      if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT && !first) {
        first = os_error(errno);
      }
    }
  }
  ::closedir(dir);
  for (const std::string& name : folders) {
    Result<UniqueFd> folder = open_at_beneath(dir_fd, name, O_RDONLY | O_DIRECTORY);
    if (folder.is_error()) continue;
    Result<void> below = remove_write_temporaries(folder->get(), depth - 1);
    if (below.is_error() && !first) first = below.release_error();
  }
  if (first) return *first;
  return ok();
}

Result<void> write_file_atomically_at(int dir_fd, const std::string& name, std::string_view bytes) {
  const std::string uuid = TRY(random_uuid_v4());
  const std::string temp = write_temporary_name(uuid);
  // O_EXCL makes an existing file of that name an error instead of writing into it.
  UniqueFd fd = TRY(open_at_beneath(dir_fd, temp, O_WRONLY | O_CREAT | O_EXCL, 0600));

  auto fail_with = [&](Error error) -> Result<void> {
    fd.reset();
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return error;
  };
  // Taking errno as an argument saves it before the close and unlink in fail_with can overwrite
  // it.
  auto fail = [&](int err) { return fail_with(os_error(err)); };

  // open's mode is masked by the umask; the file must end up 0600 exactly.
  if (::fchmod(fd.get(), 0600) != 0) return fail(errno);
  if (Result<void> written = write_all(fd.get(), bytes); written.is_error()) {
    return fail_with(written.release_error());
  }
  // The contents must reach the disk before the rename does; otherwise a power loss could leave
  // the new name on incomplete data.
  while (::fsync(fd.get()) != 0) {
    if (errno != EINTR) return fail(errno);
  }
  // release gives up ownership first, so neither the destructor nor the reset in fail_with closes
  // the same number twice.
  const int closed = ::close(fd.release());
  // Linux releases the descriptor even when close reports EINTR.
  if (closed != 0 && errno != EINTR) return fail(errno);
  if (::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) return fail(errno);

  // Best effort: makes the rename itself durable. A failure here does not
  // undo a write that has already replaced the target.
  while (::fsync(dir_fd) != 0 && errno == EINTR) {
  }
  return ok();
}

Result<void> write_file_atomically(const std::string& path, std::string_view bytes) {
  if (contains_nul(path)) return Error(kNulInPathText);
  std::optional<std::string> parent = parent_of(path);
  if (!parent) return Error("invalid profile path");
  TRY(create_private_dir(*parent));

  // Beside the target, so that the rename stays within one file system. The
  // name keeps trailing separators, which make rename refuse a file.
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  // `end` is above 0 here, since a path of separators alone already failed in parent_of. For
  // "dir/a/" end is 5 and slash is 3, so name becomes "a/".
  const std::size_t slash = path.rfind('/', end - 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  int dir;
  do {
    dir = ::open(parent->empty() ? "." : parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (dir < 0 && errno == EINTR);
  if (dir < 0) return os_error(errno);
  const UniqueFd dir_fd(dir);
  return write_file_atomically_at(dir_fd.get(), name, bytes);
}

}  // namespace ravo::storage
