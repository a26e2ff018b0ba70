#include "profiles/profile_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "common/os_error.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "profiles/profile_id.h"
#include "profiles/profile_registry_lock.h"
#include "storage/beneath.h"
#include "storage/data_root.h"
#include "storage/file_helpers.h"
#include "storage/file_read.h"

namespace ravo::profiles {

namespace {

// The parts that name the file, or nullopt for a path that could leave the
// profile's directory or confuse the C calls (a NUL ends the name early).
std::optional<std::vector<std::string_view>> plain_parts(std::string_view relative_path) {
  if (relative_path.empty() || relative_path.front() == '/') return std::nullopt;
  if (remove_control_characters(relative_path).size() != relative_path.size()) return std::nullopt;
  std::vector<std::string_view> kept;
  bool first = true;
  std::size_t start = 0;
  while (start <= relative_path.size()) {
    std::size_t end = relative_path.find('/', start);
    if (end == std::string_view::npos) end = relative_path.size();
    const std::string_view part = relative_path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (first && part == ".") return std::nullopt;
    if (!part.empty() && part != ".") kept.push_back(part);
    first = false;
    start = end + 1;
  }
  return kept;
}

// The folders from the data root down to the file, and the file's name.
struct ProfileFileParts {
  std::vector<std::string> folders;
  std::string name;
};

Result<ProfileFileParts> profile_file_parts(std::string_view profile_id,
                                            std::string_view relative_path) {
  TRY(check_profile_id(profile_id));
  const auto parts = plain_parts(relative_path);
  if (!parts || parts->empty()) return Error(std::string(kInvalidProfileDataPathText));
  ProfileFileParts out;
  out.folders = {"profiles", std::string(profile_id)};
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) out.folders.emplace_back((*parts)[i]);
  out.name = std::string(parts->back());
  return out;
}

// `name` in `dir_fd`, never through a link; nothing when it does not exist.
// A link there is refused as a path that leaves the profile, whatever the
// backend's text for it would be.
Result<std::optional<UniqueFd>> open_part(int dir_fd, const std::string& name, int flags) {
  Result<UniqueFd> fd = storage::open_at_beneath(dir_fd, name, flags);
  if (fd.ok()) return std::optional<UniqueFd>(fd.release_value());
  struct stat st {};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<UniqueFd>();
  } else if (S_ISLNK(st.st_mode)) {
    return Error(std::string(kInvalidProfileDataPathText));
  }
  return fd.release_error();
}

Result<UniqueFd> open_existing_part(int dir_fd, const std::string& name, int flags) {
  std::optional<UniqueFd> fd = TRY(open_part(dir_fd, name, flags));
  if (!fd) return Error(os_error_text(ENOENT));
  return std::move(*fd);
}

bool is_link_at(int dir_fd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The data root as given, links included: the user's home may lie behind one.
Result<std::optional<UniqueFd>> open_data_root(const std::string& root) {
  int fd;
  do {
    fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return std::optional<UniqueFd>(UniqueFd(fd));
  if (errno == ENOENT) return std::optional<UniqueFd>();
  return Error(os_error_text(errno));
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY;

}  // namespace

Result<std::string> profile_data_path(std::string_view profile_id, std::string_view relative_path) {
  TRY(check_profile_id(profile_id));
  const auto parts = plain_parts(relative_path);
  if (!parts) return Error(std::string(kInvalidProfileDataPathText));
  const std::string root = TRY(storage::desktop_app_root());
  std::filesystem::path path = std::filesystem::path(root) / "profiles" / std::string(profile_id);
  for (std::string_view part : *parts) path /= std::string(part);
  return path.string();
}

Result<std::optional<std::string>> read_desktop_profile_file(std::string_view profile_id,
                                                             std::string_view relative_path) {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileStorePoisonedText));
  const ProfileFileParts parts = TRY(profile_file_parts(profile_id, relative_path));
  const std::string root = TRY(storage::desktop_app_root());
  std::optional<UniqueFd> dir = TRY(open_data_root(root));
  for (const std::string& folder : parts.folders) {
    if (!dir) return std::optional<std::string>();
    dir = TRY(open_part(dir->get(), folder, kFolderFlags));
  }
  if (!dir) return std::optional<std::string>();
  const std::optional<UniqueFd> file = TRY(open_part(dir->get(), parts.name, O_RDONLY));
  if (!file) return std::optional<std::string>();
  return std::optional<std::string>(TRY(storage::read_utf8_text(file->get())));
}

Result<void> write_desktop_profile_file(std::string_view profile_id, std::string_view relative_path,
                                        std::string_view contents) {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileStorePoisonedText));
  const ProfileFileParts parts = TRY(profile_file_parts(profile_id, relative_path));
  const std::string root = TRY(storage::desktop_app_root());
  TRY(storage::create_directories(root));
  std::optional<UniqueFd> root_fd = TRY(open_data_root(root));
  if (!root_fd) return Error(os_error_text(ENOENT));
  UniqueFd dir = std::move(*root_fd);
  for (const std::string& folder : parts.folders) {
    // mkdirat leaves a link in the folder's place alone, and the open refuses it.
    if (::mkdirat(dir.get(), folder.c_str(), 0777) != 0 && errno != EEXIST) {
      return Error(os_error_text(errno));
    }
    dir = TRY(open_existing_part(dir.get(), folder, kFolderFlags));
  }
  if (::fchmod(dir.get(), 0700) != 0) return Error(os_error_text(errno));
  // The rename would replace a link rather than follow it; refused all the same.
  if (is_link_at(dir.get(), parts.name)) return Error(std::string(kInvalidProfileDataPathText));
  return storage::write_file_atomically_at(dir.get(), parts.name, contents);
}

}  // namespace ravo::profiles
