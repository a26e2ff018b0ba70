// Opening the Hub's database at start: create it, open it, migrate it from an
// older version, or refuse it. A refused file is only ever read, so a corrupt,
// foreign or newer database stays byte for byte as it was.
#pragma once

#include "database.h"
#include "release_version.h"

#include <memory>
#include <string>
#include <variant>

namespace tessiva {

struct DatabaseTarget {
  std::string path;
  // The version this run reports and writes (the pinned one unless
  // --hub-version was given).
  std::string hub_version;
  // Commit the first migration step, then stop with exit status 5.
  bool fail_migration = false;
};

struct OpenedDatabase {
  std::unique_ptr<Database> database;
  // "created", "opened" or "migrated from <version>".
  std::string how;
};

struct DatabaseRefusal {
  // 3 unusable or foreign, 4 newer, 5 failed on purpose, 6 migration failed,
  // 1 anything else.
  int exit_code = 1;
  std::string message;
};

using DatabaseOpenResult = std::variant<OpenedDatabase, DatabaseRefusal>;

DatabaseOpenResult open_hub_database(const DatabaseTarget& target);

// Creates the file (0600, never following a link) and the schema of
// `hub_version`; the file must be missing or empty. Used by `seed` too.
DatabaseOpenResult create_hub_database(const DatabaseTarget& target);

}  // namespace tessiva
