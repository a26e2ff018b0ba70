// Copying the Hub's database while a Hub may still run on it.
#pragma once

#include <string>

#include "common/result.h"

namespace ravo::local_hub {

// SQLite's online backup API: the copy holds every committed row, also rows
// still in the write-ahead log, which a byte copy of the main file would
// lose. Busy or locked steps are retried every 50 ms for up to 5 s. A file
// SQLite refuses as not a database, or an empty one, is copied as plain
// bytes: a backup must never fail on the very damage it is meant to keep.
// The copy gets the source's permission bits.
Result<void> backup_sqlite_database(const std::string& source, const std::string& dest);

}  // namespace ravo::local_hub
