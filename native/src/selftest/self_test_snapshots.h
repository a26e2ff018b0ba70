// The self-tests' view of "backups" beside "local-hub": whether the
// supervisor kept a migration snapshot, and how many entries there are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::selftest {

// "local-hub-migration-{previous}-to-{pinned}-", both versions through
// sanitize_file_component: the name the supervisor gives a snapshot before
// it migrates data of `previous_version`.
std::string migration_snapshot_prefix(std::string_view previous_version);

// True when an entry of `backups_dir` whose name (invalid UTF-8 replaced)
// begins with `prefix` holds "data/tessiva.db" as a regular file (links
// followed). Unopenable directory: the OS text.
Result<bool> find_migration_snapshot(const std::string& backups_dir, std::string_view prefix);

// Every entry except "." and ".."; unopenable directory: the OS text.
Result<std::size_t> count_backup_entries(const std::string& backups_dir);

// "{data root}/backups".
Result<std::string> smoke_backups_dir();

}  // namespace ravo::selftest
