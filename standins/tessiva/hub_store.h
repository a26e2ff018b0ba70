// What the Hub keeps: accounts, networks, tokens, nodes, status sessions,
// tasks and host supervisors, as operations on the database. Each write is
// one transaction, committed before the caller replies, so anything a client
// was told survives a SIGKILL.
#pragma once

#include "api_token.h"
#include "database.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tessiva {

using Json = nlohmann::ordered_json;

// Who a valid bearer token speaks for.
struct Principal {
  std::string token_id;
  std::string user_id;
  std::string username;
  std::string display_name;
  TokenKind kind = TokenKind::user;
  // The token's own network and node; none for an account-wide user token.
  std::optional<std::string> network_id;
  std::optional<std::string> node_id;
};

struct IssuedToken {
  std::string token;
  std::string token_id;
};

struct Account {
  std::string user_id;
  std::string username;
  std::string password_hash;
  std::string network_id;
};

struct NodeRecord {
  std::string node_id;
  bool created = false;
};

struct SessionUpdate {
  std::string network_id;
  std::string alias;
  std::optional<std::string> agent;
  std::string status;
  std::optional<std::string> version;
  std::optional<std::string> resume_id;
  std::optional<std::string> node_id;
};

struct TaskRecord {
  std::string task_id;
  std::string network_id;
  std::string to_name;
  std::string from_name;
  std::string content;
  std::string priority;
  std::string status;
  std::string created_at;  // "YYYY-MM-DDTHH:MM:SSZ"
};

// A task sent by a person; `fields` are the send's own details kept beside
// the task (voice target, meta).
struct TaskSend {
  std::string network_id;
  std::string user_id;
  std::string to_name;
  std::string from_name;
  std::string content;
  std::string priority;
  std::optional<std::string> client_request_id;
  Json fields = Json::object();
};

struct TaskSendOutcome {
  TaskRecord task;
  std::string receipt_id;
  // The same request id was sent within the window: `task` is the first one.
  bool duplicate = false;
};

struct TaskQuery {
  std::string network_id;
  std::optional<std::string> to_name;
  std::optional<std::string> from_name;
  std::optional<std::string> task_id;
  int64_t limit = 1000;
  // Older than this time ("YYYY-MM-DD HH:MM:SS"), and at that very time
  // older than `before_task_id`.
  std::optional<std::string> before;
  std::optional<std::string> before_task_id;
};

struct DaemonRegistration {
  std::string user_id;
  std::string network_id;
  std::string name;
  std::optional<std::string> hostname;
  std::optional<std::string> config_path;
  std::optional<std::string> version;
};

struct Heartbeat {
  std::string daemon_node_id;
  std::optional<std::string> version;
  std::optional<int64_t> pid;
  std::optional<bool> can_create_nodes;
  std::optional<std::string> blocked_reason;
  bool stopping = false;
};

// One of a user's networks with the user's place in it.
struct NetworkRow {
  std::string network_id;
  std::string name;
  std::string owner_user_id;
  std::string role;
  std::string agent_access;
};

// One department of a network's tree, as org_store.cpp keeps it.
struct DepartmentRow {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  std::optional<std::string> leader_user_id;
  int64_t sort = 0;
  Json members = Json::array();   // user ids
  Json managers = Json::array();  // user ids
};

class HubStore {
 public:
  HubStore(Database& db, int64_t online_window_ms) : db_(db), online_window_ms_(online_window_ms) {}

  // For stores kept in files of their own (requirement_store.cpp).
  Database& database() { return db_; }

  // Creates the user, a personal network with an owner membership, and a
  // "user-login" token. None when the name is taken.
  ravo::Result<std::optional<std::pair<Account, IssuedToken>>> register_account(
      const std::string& username, const std::string& display_name,
      const std::string& password_hash);
  ravo::Result<std::optional<Account>> find_account(const std::string& username);

  ravo::Result<IssuedToken> issue_token(const std::string& user_id, TokenKind kind,
                                        const std::optional<std::string>& network_id,
                                        const std::optional<std::string>& node_id,
                                        const std::string& name);
  // Looked up on every request, never cached, so a revocation acts at once.
  ravo::Result<std::optional<Principal>> authenticate(const std::string& token);
  ravo::Result<bool> token_exists(const std::string& token_id);
  ravo::Result<Json> list_tokens(const std::string& user_id);
  // False when the id is unknown or another user's.
  ravo::Result<bool> revoke_token(const Principal& caller, const std::string& token_id);

  ravo::Result<std::vector<std::string>> networks_of(const std::string& user_id);
  ravo::Result<std::optional<std::string>> personal_network(const std::string& user_id);
  ravo::Result<bool> network_exists(const std::string& network_id);

  ravo::Result<NodeRecord> find_or_create_node(const std::string& network_id,
                                               const std::string& alias,
                                               const std::optional<std::string>& config_path);
  ravo::Result<std::optional<std::string>> node_alias(const std::string& node_id);
  ravo::Result<Json> list_nodes(const std::vector<std::string>& networks,
                                const std::optional<std::string>& node_id);

  ravo::Result<void> upsert_session(const SessionUpdate& update);
  ravo::Result<Json> list_sessions(const std::vector<std::string>& networks);

  ravo::Result<TaskRecord> add_task(const std::string& network_id, const std::string& to_name,
                                    const std::string& from_name, const std::string& content,
                                    const std::string& priority);
  ravo::Result<Json> list_tasks(const std::string& network_id);

  // Task sends (task_store.cpp). A send repeating (user, network, request id)
  // within `dedupe_window_ms` creates nothing.
  ravo::Result<TaskSendOutcome> send_task(const TaskSend& send, int64_t dedupe_window_ms);
  // Of `networks`, those where a node or a status session has this alias.
  ravo::Result<std::vector<std::string>> alias_networks(const std::vector<std::string>& networks,
                                                        const std::string& alias);
  ravo::Result<std::optional<std::string>> session_status(const std::string& network_id,
                                                          const std::string& alias);
  // Tasks with what their delivery left: receipt, result, reply and the
  // runtime's evidence (task_store.cpp).
  ravo::Result<Json> query_tasks(const TaskQuery& query);
  ravo::Result<std::optional<Json>> find_task(const std::string& task_id);
  // Test-only: a task row as given, its id and creation time ("YYYY-MM-DD
  // HH:MM:SS") included; a row with the same id is replaced.
  ravo::Result<void> put_task(const TaskRecord& task);
  // Sets the status (when given) and merges `fields` into the task's
  // details; records a task event of `event_type` when the status changed.
  ravo::Result<void> update_task(const std::string& task_id,
                                 const std::optional<std::string>& status, const Json& fields,
                                 const std::string& event_type);
  ravo::Result<void> add_task_event(const std::string& network_id, const std::string& task_id,
                                    const std::string& type, const std::string& status);
  ravo::Result<Json> list_task_events(const std::string& network_id,
                                      const std::optional<std::string>& task_id, int64_t limit);
  ravo::Result<std::optional<std::string>> node_id_of(const std::string& network_id,
                                                      const std::string& alias);
  ravo::Result<std::vector<std::string>> node_token_ids(const std::string& node_id);
  ravo::Result<bool> voice_target_known(const std::string& network_id,
                                        const std::string& voice_target_id);
  // Test arrangements (world_store.cpp): a status row with extra fields
  // (`status` and `updated_at` go to the row itself), a network owned by the
  // caller with other accounts as members, and a node's extra fields.
  ravo::Result<void> put_session(const std::string& network_id, const std::string& alias,
                                 const std::string& status,
                                 const std::optional<std::string>& updated_at, const Json& fields);
  ravo::Result<std::string> create_network(const std::string& owner_user_id,
                                           const std::string& name);
  // False when no account has that name.
  ravo::Result<bool> add_member(const std::string& network_id, const std::string& username,
                                const std::string& role);
  ravo::Result<void> merge_node_fields(const std::string& node_id, const Json& fields);
  ravo::Result<Json> node_fields(const std::string& node_id);
  ravo::Result<std::optional<std::string>> node_network(const std::string& node_id);
  ravo::Result<std::vector<std::string>> network_member_ids(const std::string& network_id);

  // Node settings and what they leave behind (access_store.cpp).
  ravo::Result<void> add_node_audit(const std::string& network_id, const std::string& node_id,
                                    const std::string& action, const std::string& actor);
  ravo::Result<Json> list_node_audit(const std::string& network_id,
                                     const std::optional<std::string>& node_id, int64_t limit);
  ravo::Result<Json> machine(const std::string& user_id, const std::string& hostname);
  ravo::Result<Json> put_machine(const std::string& user_id, const std::string& hostname,
                                 const std::optional<std::string>& alias);
  ravo::Result<Json> user_grants(const std::string& user_id, const std::string& network_id);
  ravo::Result<void> put_user_grants(const std::string& user_id, const std::string& network_id,
                                     const Json& grants);

  // People of a network and their direct messages (people_store.cpp).
  ravo::Result<Json> humans(const std::string& network_id);
  ravo::Result<std::optional<std::string>> user_id_of(const std::string& username);
  ravo::Result<void> set_presence(const std::string& network_id, const std::string& user_id,
                                  bool online, const std::optional<std::string>& last_seen_at);
  // The stored row; `duplicate` when (sender, request id) was sent before.
  ravo::Result<std::pair<Json, bool>> put_dm(const std::string& network_id,
                                             const std::string& from_user_id,
                                             const std::string& to_user_id,
                                             const std::string& message, const Json& meta,
                                             const std::optional<std::string>& client_request_id);
  ravo::Result<Json> dm_threads(const std::string& network_id, const std::string& user_id);
  ravo::Result<Json> dm_messages(const std::string& network_id, const std::string& user_id,
                                 const std::string& with_user_id,
                                 const std::optional<std::string>& before, int64_t limit);
  ravo::Result<void> put_department(const std::string& network_id, const std::string& department_id,
                                    const std::string& name, const Json& member_ids,
                                    const Json& manager_ids);
  // {department_id, name, members, managers} or null.
  ravo::Result<Json> department(const std::string& network_id, const std::string& department_id);

  // Chat groups (group_store.cpp). Messages are numbered per group from 1.
  ravo::Result<std::optional<std::string>> member_role(const std::string& network_id,
                                                       const std::string& user_id);
  ravo::Result<std::string> create_group(
      const std::string& network_id, const std::string& name,
      const std::optional<std::string>& department_id, const std::string& created_by,
      const std::vector<std::pair<std::string, std::string>>& members);
  // {group_id, network_id, name, department_id, created_by, seq} or null.
  ravo::Result<Json> find_group(const std::string& group_id);
  ravo::Result<std::optional<std::string>> department_group(const std::string& network_id,
                                                            const std::string& department_id);
  ravo::Result<Json> group_members(const std::string& group_id);
  ravo::Result<void> rename_group(const std::string& group_id, const std::string& name);
  ravo::Result<void> add_group_member(const std::string& group_id, const std::string& user_id,
                                      const std::string& source);
  ravo::Result<void> remove_group_member(const std::string& group_id, const std::string& user_id);
  ravo::Result<std::pair<Json, bool>> post_group_message(
      const std::string& group_id, const Principal& sender, const std::string& message,
      const Json& meta, const std::optional<std::string>& client_request_id);
  ravo::Result<Json> group_messages(const std::string& group_id,
                                    const std::optional<int64_t>& before_seq, int64_t limit);
  // Raises the reader's mark (never lowers it); returns it.
  ravo::Result<int64_t> mark_group_read(const std::string& group_id, const std::string& user_id,
                                        int64_t seq);
  ravo::Result<int64_t> group_unread(const std::string& group_id, const std::string& user_id);
  ravo::Result<Json> group_threads(const std::string& network_id, const std::string& user_id);

  // Scheduled tasks (schedule_store.cpp). Every change raises the revision.
  ravo::Result<Json> create_schedule(const std::string& network_id, const std::string& created_by,
                                     const Json& fields);
  ravo::Result<Json> list_schedules(const std::string& network_id);
  // The row, or null.
  ravo::Result<Json> find_schedule(const std::string& schedule_id);
  // The updated row, or null when `revision` is not the current one.
  ravo::Result<Json> update_schedule(const std::string& schedule_id, int64_t revision,
                                     const std::optional<std::string>& status, const Json& fields);
  ravo::Result<Json> add_schedule_run(const std::string& schedule_id, const std::string& task_id);
  ravo::Result<Json> schedule_runs(const std::string& schedule_id, int64_t limit);
  ravo::Result<void> purge_schedule(const std::string& schedule_id);

  // Task-board projects (project_store.cpp): each row kept as one object.
  ravo::Result<Json> list_projects(const std::string& network_id);
  // The row, or null.
  ravo::Result<Json> find_project(const std::string& project_id);
  ravo::Result<Json> insert_project(const std::string& network_id, const Json& row);
  ravo::Result<Json> replace_project(const std::string& project_id, const Json& row);

  // Task-board tags registered in the catalog (tag_store.cpp), each
  // {name, parent, color, registered}, ordered by name.
  ravo::Result<Json> list_tags(const std::string& network_id);
  ravo::Result<void> put_tag(const std::string& network_id, const Json& tag);
  ravo::Result<void> remove_tag(const std::string& network_id, const std::string& name);

  // Accounts, members, member grants and agent groups (account_store.cpp).
  // On a schema-1 database every membership reads as "granted" and no
  // avatar is set; the writes fail.
  ravo::Result<std::vector<NetworkRow>> network_rows(const std::string& user_id);
  // "admin" for the first account the Hub registered, else "member".
  ravo::Result<std::string> hub_role(const std::string& user_id);
  ravo::Result<std::optional<std::string>> avatar_url(const std::string& user_id);
  ravo::Result<void> set_avatar_url(const std::string& user_id,
                                    const std::optional<std::string>& avatar_url);
  ravo::Result<Json> network_members(const std::string& network_id);
  // False when the user is not a member.
  ravo::Result<bool> set_member_role(const std::string& network_id, const std::string& user_id,
                                     const std::string& role);
  ravo::Result<bool> remove_member(const std::string& network_id, const std::string& user_id);
  ravo::Result<void> set_agent_access(const std::string& network_id, const std::string& user_id,
                                      const std::string& agent_access);
  // The stored object, or none.
  ravo::Result<std::optional<Json>> member_grants(const std::string& network_id,
                                                  const std::string& user_id,
                                                  const std::string& kind);
  ravo::Result<void> put_member_grants(const std::string& network_id, const std::string& user_id,
                                       const std::string& kind, const Json& body);
  ravo::Result<Json> agent_groups(const std::string& network_id);
  ravo::Result<Json> create_agent_group(const std::string& network_id, const std::string& name,
                                        const Json& node_ids);
  // False when the network has no such group.
  ravo::Result<bool> rename_agent_group(const std::string& network_id, const std::string& group_id,
                                        const std::string& name);
  ravo::Result<bool> set_agent_group_nodes(const std::string& network_id,
                                           const std::string& group_id, const Json& node_ids);
  ravo::Result<bool> delete_agent_group(const std::string& network_id, const std::string& group_id);
  // Whether every id names a node of the network.
  ravo::Result<bool> nodes_in_network(const std::string& network_id,
                                      const std::vector<std::string>& node_ids);
  // An account made by an administrator: a member of `network_id` only, no
  // personal network. None when the name is taken.
  ravo::Result<std::optional<std::string>> create_member_account(const std::string& username,
                                                                 const std::string& display_name,
                                                                 const std::string& password_hash,
                                                                 const std::string& network_id,
                                                                 const std::string& role);

  // Sign-in bookkeeping (sign_in_store.cpp): which client holds a token,
  // when it was last used, the change-password flag, password changes and
  // the signed-in sessions (a user's user-kind tokens).
  ravo::Result<void> note_token_client(const std::string& token_id,
                                       const std::optional<std::string>& client_label,
                                       const std::string& user_agent);
  // Writes only when the stored time is older than `min_age_s`, so a busy
  // client does not turn every read into a write.
  ravo::Result<void> touch_token(const std::string& token_id, int64_t min_age_s);
  ravo::Result<bool> must_change_password(const std::string& user_id);
  ravo::Result<void> set_must_change_password(const std::string& user_id, bool value);
  ravo::Result<std::optional<std::string>> password_hash(const std::string& user_id);
  struct PasswordChange {
    IssuedToken token;
    int64_t revoked = 0;
  };
  // New hash, flag cleared, every user-kind token of the user revoked (node
  // and daemon tokens stay) and one new "user-login" token for the caller's
  // client (the caller's label, this request's agent), in one transaction.
  ravo::Result<PasswordChange> change_password(const Principal& caller, const std::string& new_hash,
                                               const std::string& user_agent);
  ravo::Result<Json> list_login_sessions(const Principal& caller);
  // False when the id is not one of the caller's user-kind tokens.
  ravo::Result<bool> revoke_login_session(const Principal& caller, const std::string& token_id);
  ravo::Result<int64_t> revoke_other_login_sessions(const Principal& caller);
  // Test-only: a token's times ("YYYY-MM-DDTHH:MM:SSZ" forms SQLite reads);
  // false when the token is not the caller's or a time does not parse.
  ravo::Result<bool> set_token_times(const Principal& caller, const std::string& token_id,
                                     const std::optional<std::string>& created_at,
                                     const std::optional<std::string>& last_used_at);
  // Uploaded avatars, keyed by user and content version.
  ravo::Result<void> put_avatar_png(const std::string& user_id, const std::string& version,
                                    const std::string& png);
  ravo::Result<std::optional<std::string>> avatar_png(const std::string& user_id,
                                                      const std::string& version);

  // Whether the database has the tables of schema 2's later additions; a Hub
  // still on schema 1 serves the older routes only.
  ravo::Result<bool> extended();

  // Replaces a daemon of the same (network, name): its node, tokens and
  // session go. Returns the new daemon node id and its token.
  ravo::Result<std::pair<std::string, IssuedToken>> register_daemon(
      const DaemonRegistration& registration);
  ravo::Result<void> record_heartbeat(const Principal& daemon, const Heartbeat& beat);
  ravo::Result<Json> list_daemons(const std::vector<std::string>& networks);

  // Messages (agent replies and messages to people); see route_messages.cpp.
  ravo::Result<void> put_message(const Json& row);
  ravo::Result<std::vector<Json>> list_messages(const std::string& scope,
                                                const std::string& user_id,
                                                const std::vector<std::string>& networks,
                                                const std::optional<std::string>& since,
                                                int64_t limit);
  ravo::Result<int64_t> ack_messages(const std::string& user_id,
                                     const std::vector<std::string>& ids);
  ravo::Result<int64_t> ack_sender(const std::string& user_id,
                                   const std::vector<std::string>& networks,
                                   const std::string& sender);

  // The department tree (org_store.cpp).
  ravo::Result<std::vector<DepartmentRow>> department_rows(const std::string& network_id);
  ravo::Result<void> save_department_row(const std::string& network_id, const DepartmentRow& row);
  ravo::Result<void> delete_department_row(const std::string& network_id, const std::string& id);
  // Model-token usage per node, hour and model (usage_store.cpp). Hours are
  // "YYYY-MM-DDTHH" in UTC; `since_hours` counts back from the current hour.
  ravo::Result<void> add_token_usage(const std::string& network_id, const Json& rows);
  // Per node (or, with `by_model`, per model of `node_id`) over the period.
  ravo::Result<Json> token_usage_totals(const std::string& network_id, int64_t since_hours,
                                        const std::optional<std::string>& node_id, bool by_model);
  // Buckets of the last 24 hours or 30 days, oldest first, empty ones included.
  ravo::Result<Json> token_usage_series(const std::string& network_id,
                                        const std::optional<std::string>& node_id, bool daily);

  // The agents' team tree (team_store.cpp): teams with their agents, and
  // writes of whole team rows; a node is in at most one team.
  ravo::Result<Json> agent_teams(const std::string& network_id);
  ravo::Result<void> put_agent_team(const std::string& network_id, const Json& team);
  ravo::Result<void> delete_agent_team(const std::string& network_id, const std::string& team_id);
  ravo::Result<void> set_node_team(const std::string& network_id, const std::string& node_id,
                                   const std::optional<std::string>& team_id);

  int64_t online_window_ms() const { return online_window_ms_; }

 private:
  ravo::Result<bool> extended_locked();

  Database& db_;
  int64_t online_window_ms_;
  std::optional<bool> extended_;
};

// "YYYY-MM-DD HH:MM:SS" (SQLite's form) to "YYYY-MM-DDTHH:MM:SSZ".
std::string json_time(const std::string& sqlite_time);

int64_t now_ms();

}  // namespace tessiva
