/*
 * Holds the SQL text that builds a SQLite database at schema 1 or schema 2, together with the
 * columns that schema 2 adds to existing tables. Schema 2 is reached by way of schema 1: a new
 * file gets schema 1's text followed by the same step that upgrades an old file, so both routes
 * lead to the same tables. The step's text can be run again on a file that already has its tables,
 * while schema 1's text suits an empty database alone. The added columns are not in the SQL; the
 * caller has to apply them after it, because some belong to departments, which the step itself
 * creates.
 */
#include "schema.h"

namespace tessiva {

namespace {

// These are plain CREATE TABLE statements, so running them on a file that already holds one of the
// tables fails. The CHECK on api_tokens ties kind to network: a user token must have no network_id
// and another kind must have one. A 'user' row with a network compares 1 with 0 and is refused, as
// is a 'node' row without one, which compares 0 with 1. Aliases and daemon names are unique within
// a network, not across networks. No table declares a foreign key, so code that deletes a row has
// to clear what refers to it.
constexpr const char* kSchema1 = R"sql(
CREATE TABLE meta (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL) STRICT;
CREATE TABLE users (user_id TEXT NOT NULL PRIMARY KEY, username TEXT NOT NULL UNIQUE, display_name TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now'))) STRICT;
CREATE TABLE networks (network_id TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, owner_user_id TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))) STRICT;
CREATE TABLE memberships (network_id TEXT NOT NULL, user_id TEXT NOT NULL, role TEXT NOT NULL DEFAULT 'owner',
  PRIMARY KEY (network_id, user_id)) STRICT;
CREATE TABLE api_tokens (token_id TEXT NOT NULL PRIMARY KEY, user_id TEXT NOT NULL, network_id TEXT, kind TEXT NOT NULL,
  name TEXT NOT NULL, token_hash TEXT NOT NULL UNIQUE, node_id TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')),
  CHECK ((kind = 'user') = (network_id IS NULL))) STRICT;
CREATE TABLE audit_log (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT, username TEXT, action TEXT NOT NULL,
  target_type TEXT, target_id TEXT, detail TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now'))) STRICT;
CREATE TABLE nodes (node_id TEXT NOT NULL PRIMARY KEY, network_id TEXT NOT NULL, alias TEXT NOT NULL, kind TEXT NOT NULL DEFAULT 'node',
  config_path TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')), UNIQUE (network_id, alias)) STRICT;
CREATE TABLE sessions (network_id TEXT NOT NULL, alias TEXT NOT NULL, agent TEXT, status TEXT NOT NULL, version TEXT,
  resume_id TEXT, node_id TEXT, last_seen TEXT NOT NULL DEFAULT (datetime('now')), PRIMARY KEY (network_id, alias)) STRICT;
CREATE TABLE tasks (task_id TEXT NOT NULL PRIMARY KEY, network_id TEXT NOT NULL, to_name TEXT NOT NULL, from_name TEXT NOT NULL,
  content TEXT NOT NULL, priority TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'queued', created_at TEXT NOT NULL DEFAULT (datetime('now'))) STRICT;
CREATE TABLE daemons (daemon_node_id TEXT NOT NULL PRIMARY KEY, network_id TEXT NOT NULL, user_id TEXT NOT NULL, name TEXT NOT NULL,
  hostname TEXT, version TEXT, pid INTEGER, can_create_nodes INTEGER, blocked_reason TEXT NOT NULL DEFAULT '',
  last_heartbeat_ms INTEGER, stopping INTEGER NOT NULL DEFAULT 0, UNIQUE (network_id, name)) STRICT;
)sql";

// IF NOT EXISTS leaves an existing table as it is, so a column written into one of these
// statements never reaches older files; it has to go through kSchema2Columns, as parent_id of
// departments does. Times come in two forms: datetime('now') gives a space and whole seconds,
// strftime gives a T, milliseconds and a Z, so text from the two does not sort together reliably.
// SQLite treats nulls as distinct in a UNIQUE constraint, so chat_groups allows one group for each
// department but many without one. The defaults of scheduled_tasks supply the revision and status
// that create_schedule leaves out.
constexpr const char* kSchema1To2 = R"sql(
CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY AUTOINCREMENT, from_version TEXT NOT NULL, to_version TEXT NOT NULL,
  from_schema INTEGER NOT NULL, to_schema INTEGER NOT NULL, at TEXT NOT NULL DEFAULT (datetime('now'))) STRICT;
CREATE INDEX IF NOT EXISTS tasks_by_network ON tasks (network_id, created_at);
CREATE TABLE IF NOT EXISTS messages (message_id TEXT NOT NULL PRIMARY KEY, network_id TEXT NOT NULL, user_id TEXT NOT NULL,
  scope TEXT NOT NULL CHECK (scope IN ('agent', 'user')), from_name TEXT NOT NULL, to_name TEXT NOT NULL DEFAULT '',
  type TEXT NOT NULL DEFAULT 'message', kind TEXT, title TEXT NOT NULL DEFAULT '', content TEXT NOT NULL, meta TEXT,
  acked INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT (datetime('now'))) STRICT;
CREATE TABLE IF NOT EXISTS task_sends (task_id TEXT NOT NULL PRIMARY KEY, user_id TEXT NOT NULL, client_request_id TEXT,
  receipt_id TEXT NOT NULL, created_ms INTEGER NOT NULL, fields TEXT NOT NULL DEFAULT '{}') STRICT;
CREATE INDEX IF NOT EXISTS task_sends_by_request ON task_sends (user_id, client_request_id);
CREATE TABLE IF NOT EXISTS session_fields (network_id TEXT NOT NULL, alias TEXT NOT NULL, fields TEXT NOT NULL DEFAULT '{}',
  PRIMARY KEY (network_id, alias)) STRICT;
CREATE TABLE IF NOT EXISTS node_fields (node_id TEXT NOT NULL PRIMARY KEY, fields TEXT NOT NULL DEFAULT '{}') STRICT;
CREATE TABLE IF NOT EXISTS node_audit (id INTEGER PRIMARY KEY AUTOINCREMENT, network_id TEXT NOT NULL, node_id TEXT NOT NULL,
  action TEXT NOT NULL, actor TEXT NOT NULL, at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))) STRICT;
CREATE TABLE IF NOT EXISTS machines (user_id TEXT NOT NULL, hostname TEXT NOT NULL, alias TEXT,
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')), PRIMARY KEY (user_id, hostname)) STRICT;
CREATE TABLE IF NOT EXISTS task_events (id INTEGER PRIMARY KEY AUTOINCREMENT, network_id TEXT NOT NULL, task_id TEXT NOT NULL,
  type TEXT NOT NULL, status TEXT NOT NULL, at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))) STRICT;
CREATE TABLE IF NOT EXISTS dms (message_id TEXT NOT NULL PRIMARY KEY, network_id TEXT NOT NULL, from_user_id TEXT NOT NULL,
  to_user_id TEXT NOT NULL, message TEXT NOT NULL, meta_json TEXT NOT NULL DEFAULT '{}', client_request_id TEXT,
  acked INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))) STRICT;
CREATE INDEX IF NOT EXISTS dms_by_pair ON dms (network_id, from_user_id, to_user_id);
CREATE TABLE IF NOT EXISTS presence (network_id TEXT NOT NULL, user_id TEXT NOT NULL, online INTEGER NOT NULL,
  last_seen_at TEXT, PRIMARY KEY (network_id, user_id)) STRICT;
CREATE TABLE IF NOT EXISTS departments (network_id TEXT NOT NULL, department_id TEXT NOT NULL, name TEXT NOT NULL,
  members TEXT NOT NULL DEFAULT '[]', managers TEXT NOT NULL DEFAULT '[]', PRIMARY KEY (network_id, department_id)) STRICT;
CREATE TABLE IF NOT EXISTS chat_groups (group_id TEXT NOT NULL PRIMARY KEY, network_id TEXT NOT NULL, name TEXT NOT NULL,
  department_id TEXT, created_by TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (network_id, department_id)) STRICT;
CREATE TABLE IF NOT EXISTS chat_group_members (group_id TEXT NOT NULL, user_id TEXT NOT NULL, source TEXT NOT NULL,
  last_read_seq INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (group_id, user_id)) STRICT;
CREATE TABLE IF NOT EXISTS chat_group_messages (group_id TEXT NOT NULL, seq INTEGER NOT NULL, message_id TEXT NOT NULL UNIQUE,
  sender_user_id TEXT NOT NULL, sender_name TEXT NOT NULL, message TEXT NOT NULL, meta_json TEXT NOT NULL DEFAULT '{}',
  client_request_id TEXT, created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  PRIMARY KEY (group_id, seq)) STRICT;
CREATE TABLE IF NOT EXISTS scheduled_tasks (schedule_id TEXT NOT NULL PRIMARY KEY, network_id TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 1, status TEXT NOT NULL DEFAULT 'active', fields TEXT NOT NULL DEFAULT '{}',
  created_by TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))) STRICT;
CREATE TABLE IF NOT EXISTS scheduled_runs (run_id INTEGER PRIMARY KEY AUTOINCREMENT, schedule_id TEXT NOT NULL,
  task_id TEXT NOT NULL, at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))) STRICT;
CREATE TABLE IF NOT EXISTS user_grants (user_id TEXT NOT NULL, network_id TEXT NOT NULL, grants TEXT NOT NULL,
  PRIMARY KEY (user_id, network_id)) STRICT;
CREATE TABLE IF NOT EXISTS member_grants (network_id TEXT NOT NULL, user_id TEXT NOT NULL, kind TEXT NOT NULL,
  body TEXT NOT NULL, PRIMARY KEY (network_id, user_id, kind)) STRICT;
CREATE TABLE IF NOT EXISTS agent_groups (group_id TEXT NOT NULL PRIMARY KEY, network_id TEXT NOT NULL, name TEXT NOT NULL,
  node_ids TEXT NOT NULL DEFAULT '[]', created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))) STRICT;
CREATE TABLE IF NOT EXISTS requirements (id TEXT NOT NULL PRIMARY KEY, network_id TEXT NOT NULL, seq INTEGER NOT NULL,
  row TEXT NOT NULL, updated_at_ms INTEGER NOT NULL, archived INTEGER NOT NULL DEFAULT 0, deleted_at_ms INTEGER,
  client_id TEXT, UNIQUE (network_id, seq)) STRICT;
CREATE TABLE IF NOT EXISTS requirement_events (id INTEGER PRIMARY KEY AUTOINCREMENT, network_id TEXT NOT NULL,
  requirement_id TEXT NOT NULL, kind TEXT NOT NULL, field TEXT, old TEXT, new TEXT, actor TEXT NOT NULL, at_ms INTEGER NOT NULL) STRICT;
)sql";

// Sign-in bookkeeping beside api_tokens and users: which client holds a
// token and when it was last used, per-user flags and the avatar, and the
// uploaded pictures. Kept out of schema 1's tables, which the desktop's
// recovery reads as they are.
constexpr const char* kSchema2AccountTables = R"sql(
CREATE TABLE IF NOT EXISTS token_meta (token_id TEXT NOT NULL PRIMARY KEY, client_label TEXT, user_agent TEXT,
  last_used_at TEXT) STRICT;
CREATE TABLE IF NOT EXISTS user_meta (user_id TEXT NOT NULL PRIMARY KEY, avatar_url TEXT,
  must_change_password INTEGER NOT NULL DEFAULT 0) STRICT;
CREATE TABLE IF NOT EXISTS user_avatars (user_id TEXT NOT NULL, version TEXT NOT NULL, png BLOB NOT NULL,
  PRIMARY KEY (user_id, version)) STRICT;
)sql";

// Model-token usage the agents report, one row per node, hour and model;
// the agents' own team tree and each node's team.
constexpr const char* kSchema2UsageAndTeamTables = R"sql(
CREATE TABLE IF NOT EXISTS token_usage (network_id TEXT NOT NULL, node_id TEXT NOT NULL, alias TEXT NOT NULL DEFAULT '',
  hour TEXT NOT NULL, model TEXT NOT NULL, input_tokens INTEGER NOT NULL DEFAULT 0, output_tokens INTEGER NOT NULL DEFAULT 0,
  cache_read_tokens INTEGER NOT NULL DEFAULT 0, turns INTEGER NOT NULL DEFAULT 0, cost_micros INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (network_id, node_id, hour, model)) STRICT;
CREATE TABLE IF NOT EXISTS agent_teams (network_id TEXT NOT NULL, team_id TEXT NOT NULL, name TEXT NOT NULL,
  parent_id TEXT, sort INTEGER NOT NULL DEFAULT 0, owner_user_id TEXT, lead TEXT,
  PRIMARY KEY (network_id, team_id)) STRICT;
CREATE TABLE IF NOT EXISTS node_teams (network_id TEXT NOT NULL, node_id TEXT NOT NULL, team_id TEXT NOT NULL,
  PRIMARY KEY (network_id, node_id)) STRICT;
)sql";

// The task board's projects and registered tags.
constexpr const char* kSchema2BoardCatalog = R"sql(
CREATE TABLE IF NOT EXISTS projects (id TEXT NOT NULL PRIMARY KEY, network_id TEXT NOT NULL, row TEXT NOT NULL) STRICT;
CREATE TABLE IF NOT EXISTS tags (network_id TEXT NOT NULL, name TEXT NOT NULL, parent TEXT, color TEXT,
  registered INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (network_id, name)) STRICT;
)sql";

// Columns schema 2 adds to schema 1's tables; SQLite has no "ADD COLUMN IF
// NOT EXISTS", so each is added only when table_info lacks it.
constexpr SchemaColumn kSchema2Columns[] = {
    {"memberships", "agent_access", "TEXT NOT NULL DEFAULT 'granted'"},
    {"users", "avatar_url", "TEXT"},
    // The department tree: a parent, a leader and an order among siblings.
    {"departments", "parent_id", "TEXT"},
    {"departments", "leader_user_id", "TEXT"},
    {"departments", "sort", "INTEGER NOT NULL DEFAULT 0"},
};

}  // namespace

// Gives the text for a new, empty database. A number below 2 yields schema 1, and a number above 2
// yields the same text as 2, with no error for either. For schema 2 the result is still short of
// the columns from schema_2_columns, such as agent_access on memberships, so the caller has to add
// those before using them.
std::string schema_creation_sql(int schema) {
  std::string sql = kSchema1;
  // Appending the upgrade step, instead of keeping a second full copy of schema 2, means a table
  // added to the step reaches new and upgraded files alike.
  if (schema >= 2) sql += schema_1_to_2_sql();
  return sql;
}

// Joins the step's own tables with the ones that are also created on each open. Since both parts
// are guarded by IF NOT EXISTS, running the whole step twice does no harm, and a table belongs in
// just one of them. It makes no columns, so an upgrade is complete once schema_2_columns has been
// applied too.
std::string schema_1_to_2_sql() { return std::string(kSchema1To2) + schema_2_account_tables_sql(); }

// Created on every open too, so a schema-2 file written before a table
// joined gains it.
std::string schema_2_account_tables_sql() {
  // The first piece has to become a std::string because two char pointers cannot be added; the
  // rest are then appended to it. New tables that older schema 2 files must gain belong in one of
  // these three texts, each statement with IF NOT EXISTS, since they run against files that
  // already have them.
  return std::string(kSchema2AccountTables) + kSchema2UsageAndTeamTables + kSchema2BoardCatalog;
}

// The span points into a constant array that lives as long as the program, so callers may keep it.
// Each entry holds a table, a column and its declaration. The two NOT NULL columns carry defaults
// because SQLite refuses to add such a column without one; existing memberships thus become
// 'granted' and existing departments get sort 0. The table has to exist before its column is
// added, so the SQL for the step runs first.
std::span<const SchemaColumn> schema_2_columns() { return kSchema2Columns; }

}  // namespace tessiva
