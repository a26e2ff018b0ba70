/*
 * Loads and saves the profile index below the data root and lists the copies of indexes that could
 * not be parsed. Load and save take the registry guard as proof that the caller holds the lock, so
 * a load, change and save sequence should run under one guard. A missing index loads as an empty
 * one, and an unparsable one is renamed aside first, so the next save does not overwrite it.
 */
#include "profiles/profile_index_store.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "common/json/dom.h"
#include "common/os_error.h"
#include "common/text.h"
#include "common/uuid.h"
#include "profiles/profile_clock.h"
#include "storage/data_root.h"
#include "storage/file_helpers.h"
#include "storage/file_read.h"

namespace ravo::profiles {

namespace {

std::string join(const std::string& dir, std::string_view name) {
  // path's operator/ adds exactly one separator and keeps an empty root
  // relative ("" / "profiles" is "profiles").
  return (std::filesystem::path(dir) / std::filesystem::path(name)).string();
}

std::string schema_marker_text() {
  nlohmann::ordered_json marker = nlohmann::ordered_json::object();
  marker["schema_version"] = 1;
  marker["storage"] = "quillora-app-profiles";
  return json::dump_pretty(marker) + "\n";
}

// Renames an unreadable index out of the way, under a name never used before.
Result<void> move_corrupt_index_aside(const std::string& index_path) {
  // Both the clock and the uuid are fetched before the rename, so a failure in either leaves the
  // index where it was.
  const std::uint64_t seconds = TRY(profile_clock_unix_seconds());
  const std::string uuid = TRY(random_uuid_v4());
  // The backup stays in the index's own directory, which keeps the rename within one folder.
  const std::string dir = std::filesystem::path(index_path).parent_path().string();
  const std::string backup = join(dir, fmt::format("index.corrupt-{}-{}.json", seconds, uuid));
  if (::rename(index_path.c_str(), backup.c_str()) != 0) return Error(os_error_text(errno));
  return ok();
}

}  // namespace

Result<std::string> profiles_dir_path() {
  const std::string root = TRY(storage::desktop_app_root());
  return join(root, "profiles");
}

Result<std::string> profile_index_path() {
  const std::string dir = TRY(profiles_dir_path());
  return join(dir, "index.json");
}

Result<ProfileIndex> load_profile_index(const ProfileRegistryGuard&) {
  const std::string path = TRY(profile_index_path());
  // c_str() would end at the NUL, and stat would then look at a different, shorter path.
  if (path.find('\0') != std::string::npos) return Error(storage::kNulInPathText);

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a missing file or folder counts as an empty index. Other errors, such as denied access,
    // are returned; treated as empty, they would let the next save replace a file that still holds
    // profiles.
    if (errno == ENOENT || errno == ENOTDIR) return ProfileIndex{};
    return Error(os_error_text(errno));
  }
  std::optional<std::string> text = TRY(storage::read_utf8_file(path));
  if (!text) return ProfileIndex{};  // removed between the two calls

  auto index = json::read_text<ProfileIndex>(*text);
  if (index.ok()) return index;
  // If the rename fails, the load fails too, so no caller goes on with an empty index while the
  // unreadable file is still in place.
  TRY(move_corrupt_index_aside(path));
  return ProfileIndex{};
}

Result<void> save_profile_index(const ProfileRegistryGuard&, const ProfileIndex& index) {
  const std::string text = json::dump_pretty(profile_index_to_json(index));
  const std::string path = TRY(profile_index_path());
  // The index goes first. If writing schema.json then fails, the caller gets an error although the
  // new index is already on disk.
  TRY(storage::write_file_atomically(path, text));
  const std::string root = TRY(storage::desktop_app_root());
  return storage::write_file_atomically(join(root, "schema.json"), schema_marker_text());
}

Result<std::vector<std::string>> list_corrupt_index_backups(const std::string& profiles_dir) {
  if (profiles_dir.find('\0') != std::string::npos) return Error(storage::kNulInPathText);
  DIR* dir = ::opendir(profiles_dir.c_str());  // glibc opens it O_CLOEXEC
  if (dir == nullptr) return Error(os_error_text(errno));
  std::vector<std::string> names;
  constexpr std::string_view kPrefix = "index.corrupt-";
  constexpr std::string_view kSuffix = ".json";
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    // Prefix and suffix take 14 and 5 bytes, so the shortest name that passes is the 19 bytes of
    // "index.corrupt-.json".
    if (name.size() < kPrefix.size() + kSuffix.size()) continue;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
    if (!is_valid_utf8(name)) continue;
    // The view points into readdir's entry, which the next call may overwrite, so the name is
    // copied here.
    names.emplace_back(name);
  }
  ::closedir(dir);
  // readdir gives no particular order. Sorted by bytes, stamps with the same number of digits run
  // from oldest to newest.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ravo::profiles
