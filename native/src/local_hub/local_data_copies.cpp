/*
 * Makes and restores timestamped copies of the Hub's data. Both kinds of copy first claim a new
 * directory by its name and then fill it, so two copies never mix. A backup takes the whole Hub
 * directory and sends the database through SQLite, while a migration snapshot copies the data
 * directory byte for byte into a "data" subdirectory. Restoring looks for that same subdirectory
 * and puts its content in place of the current data.
 */
#include "local_hub/local_data_copies.h"

#include <errno.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "common/os_error.h"
#include "local_hub/dir_copy.h"
#include "local_hub/hub_contract.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/sqlite_backup.h"
#include "storage/file_helpers.h"

namespace ravo::local_hub {

namespace {

constexpr std::string_view kRetryBackupText =
    "local Hub backup destination already exists; retry in one second";
constexpr std::string_view kRetrySnapshotText =
    "local Hub migration snapshot already exists; retry in one second";

// std::time reports failure as -1, which the negative test catches before it could become part of
// a directory name.
Result<std::int64_t> unix_seconds() {
  const std::time_t now = std::time(nullptr);
  if (now < 0) return Error("second time provided was later than self");
  return static_cast<std::int64_t>(now);
}

// Claims a new directory name; EEXIST means a copy of the same second exists
// (atomic across processes, unlike a test-then-create).
Result<void> claim_directory(const std::string& path, mode_t mode, std::string_view taken_text) {
  if (::mkdir(path.c_str(), mode) == 0) return ok();
  if (errno == EEXIST) return Error(std::string(taken_text));
  return Error(os_error_text(errno));
}

// Number of bytes of the UTF-8 sequence starting with `lead`, or 1 for a
// byte that starts none (so that each invalid byte is one replaced unit).
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t n = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 1;
  // A sequence cut off by the end of the text counts as a single byte, which also keeps the loop
  // below within bounds.
  if (i + n > text.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

// The separator "/" is replaced as well, so a version text cannot add a path level. For example
// "1.4+é" becomes "1.4__": one "_" for the plus sign and one for the two bytes of "é".
std::string sanitize_file_component(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequence_length(text, i);
    const char c = text[i];
    // Only single bytes can be kept. An invalid byte also has length 1, but it is outside these
    // ASCII ranges and becomes "_".
    const bool keep = n == 1 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                 (c >= '0' && c <= '9') || c == '.' || c == '-');
    out += keep ? c : '_';
    i += n;
  }
  return out;
}

Result<std::string> create_local_hub_backup() {
  const LocalHubPaths paths = TRY(local_hub_paths());
  struct stat st {};
  if (::stat(paths.hub_dir.c_str(), &st) != 0) return Error("local Hub has no data to back up");
  const std::int64_t secs = TRY(unix_seconds());
  TRY(storage::create_directories(paths.backups));
  const std::string dest = fmt::format("{}/local-hub-{}", paths.backups, secs);
  TRY(claim_directory(dest, 0700, kRetryBackupText));
  const std::string db = paths.database;
  const FileCopier copier = [&db](const std::string& from, const std::string& to) -> Result<void> {
    // Matched by exact path text, so the copier must be handed paths spelled as in `paths`. Side
    // files copied next to the finished backup could be taken by SQLite for its own journal when
    // the copy is opened.
    if (from == db) return backup_sqlite_database(from, to);
    // The online backup already holds what these carry.
    if (from == db + "-wal" || from == db + "-shm" || from == db + "-journal") return ok();
    return copy_regular_file(from, to);
  };
  TRY(copy_dir_recursive(paths.hub_dir, dest, copier));
  return dest;
}

std::optional<LocalHubConfig> migration_source_config(const std::optional<LocalHubConfig>& config,
                                                      bool database_exists) {
  // Versions are compared for equality, not order: a configuration from a newer Hub asks for a
  // snapshot just as an older one does.
  if (!config || !database_exists || config->hub_version == kPinnedHubVersion) return std::nullopt;
  return config;
}

Result<std::string> snapshot_local_hub_before_migration(const std::string& data_dir,
                                                        const std::string& backups_dir,
                                                        std::string_view previous_version) {
  const std::int64_t secs = TRY(unix_seconds());
  TRY(storage::create_directories(backups_dir));
  const std::string dir = fmt::format("{}/local-hub-migration-{}-to-{}-{}", backups_dir,
                                      sanitize_file_component(previous_version),
                                      sanitize_file_component(kPinnedHubVersion), secs);
  TRY(claim_directory(dir, 0777, kRetrySnapshotText));
  // No copier is passed, so the database and its side files are taken as they lie. The Hub must
  // not be writing to `data_dir` meanwhile, or the files may not fit together.
  TRY(copy_dir_recursive(data_dir, dir + "/data"));
  return dir;
}

Result<void> restore_local_hub_snapshot(const std::string& snapshot_dir,
                                        const std::string& data_dir) {
  const std::string source = snapshot_dir + "/data";
  struct stat st {};
  // Tested before anything is removed, because the next step destroys the current data.
  if (::stat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Error("local Hub migration snapshot is incomplete");
  }
  std::error_code ec;
  // The old directory goes first, so that files the snapshot lacks, such as a newer "-wal", do not
  // remain beside the restored database. The snapshot is only read, so it is still there if the
  // copy fails.
  std::filesystem::remove_all(data_dir, ec);
  if (ec) return Error(os_error_text(ec.value()));
  return copy_dir_recursive(source, data_dir);
}

}  // namespace ravo::local_hub
