/*
 * Looks into the backups directory for the self-tests. One path builds a name prefix from two
 * versions and searches for a snapshot that holds a database; the other only counts entries. Both
 * read the directory through a handle that closes itself on every return.
 */
#include "selftest/self_test_snapshots.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <memory>

#include "common/os_error.h"
#include "common/text.h"
#include "local_hub/hub_contract.h"
#include "local_hub/local_data_copies.h"
#include "local_hub/local_hub_paths.h"

namespace ravo::selftest {

namespace {

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

Result<DirHandle> open_dir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Error(os_error_text(errno));
  return DirHandle(dir);
}

bool is_dot_entry(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

// The closing "-" keeps a pinned version 1 from matching a snapshot made for version 10.
std::string migration_snapshot_prefix(std::string_view previous_version) {
  return "local-hub-migration-" + local_hub::sanitize_file_component(previous_version) + "-to-" +
         local_hub::sanitize_file_component(local_hub::kPinnedHubVersion) + "-";
}

Result<bool> find_migration_snapshot(const std::string& backups_dir, std::string_view prefix) {
  DirHandle dir = TRY(open_dir(backups_dir));
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view raw(entry->d_name);
    if (is_dot_entry(raw)) continue;
    std::string name = to_lossy_utf8(raw);
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // The path uses the raw name, because a name with replaced bytes would not be found on disk. A
    // matching entry without a database does not end the search, as a later one may have it.
    std::string database = backups_dir + "/" + std::string(raw) + "/data/tessiva.db";
    struct stat st {};
    if (::stat(database.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

Result<std::size_t> count_backup_entries(const std::string& backups_dir) {
  DirHandle dir = TRY(open_dir(backups_dir));
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Files and directories count alike, whatever their names.
    if (!is_dot_entry(entry->d_name)) ++count;
  }
  return count;
}

Result<std::string> smoke_backups_dir() {
  local_hub::LocalHubPaths paths = TRY(local_hub::local_hub_paths());
  return paths.backups;
}

}  // namespace ravo::selftest
