#include "profiles/profile_files.h"

#include <filesystem>
#include <vector>

#include "common/text.h"
#include "storage/data_root.h"
#include "storage/file_helpers.h"
#include "profiles/profile_id.h"
#include "profiles/profile_registry_lock.h"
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
  const std::string path = TRY(profile_data_path(profile_id, relative_path));
  return storage::read_utf8_file(path);
}

Result<void> write_desktop_profile_file(std::string_view profile_id, std::string_view relative_path,
                                        std::string_view contents) {
  const ProfileRegistryGuard guard = TRY(lock_profile_registry(kProfileStorePoisonedText));
  const std::string path = TRY(profile_data_path(profile_id, relative_path));
  return storage::write_file_atomically(path, contents);
}

}  // namespace ravo::profiles
