// Copies of the local Hub's data, made before it is changed irreversibly:
// backups of the whole "local-hub" directory and migration snapshots of
// "local-hub/data". Both live in "backups" beside "local-hub", are named by
// Unix seconds and are never overwritten or removed: a taken name is refused
// with a text ending in "retry in one second".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "local_hub/local_hub_config.h"

namespace ravo::local_hub {

// Each Unicode scalar outside [A-Za-z0-9.-] becomes one "_".
std::string sanitize_file_component(std::string_view text);

// "backups/local-hub-{secs}": the database through SQLite's online backup
// (its -wal, -shm and -journal skipped), everything else as byte copies.
// "local Hub has no data to back up" without a "local-hub" directory.
Result<std::string> create_local_hub_backup();

// The configuration when a snapshot is needed: one exists, the database
// exists and the configuration's version is not the pinned one.
std::optional<LocalHubConfig> migration_source_config(const std::optional<LocalHubConfig>& config,
                                                      bool database_exists);

// "{backups}/local-hub-migration-{old}-to-{pinned}-{secs}/data": a byte copy.
Result<std::string> snapshot_local_hub_before_migration(const std::string& data_dir,
                                                        const std::string& backups_dir,
                                                        std::string_view previous_version);

// Replaces `data_dir` with the snapshot's "data" ("local Hub migration
// snapshot is incomplete" when it has none, changing nothing).
Result<void> restore_local_hub_snapshot(const std::string& snapshot_dir,
                                        const std::string& data_dir);

}  // namespace ravo::local_hub
