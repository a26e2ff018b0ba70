// Chat groups: free groups and one group per department, their members
// (added by hand or through their department), numbered messages and each
// member's read mark.
#include "hub_store.h"

#include "common/uuid.h"

#include <fmt/format.h>

namespace tessiva {

namespace {

// Reads columns by position, so the statement must select exactly kMessageColumns. The stored
// sender_name comes out as `from_session`. Parsing does not throw: meta that is not valid JSON, or
// not an object, gives an attachment count of 0, while `meta_json` still carries the raw text.
Json message_row(const Statement& stmt) {
  Json meta = Json::parse(stmt.text(5), nullptr, false);
  return Json{{"group_id", stmt.text(0)},
              {"seq", stmt.integer(1)},
              {"message_id", stmt.text(2)},
              {"sender_user_id", stmt.text(3)},
              {"from_session", stmt.text(4)},
              {"meta_json", stmt.text(5)},
              {"message", stmt.text(6)},
              {"created_at", stmt.text(7)},
              {"attachment_count",
               meta.is_object() && meta.contains("attachments") ? meta["attachments"].size() : 0}};
}

// The order is tied to the indexes in message_row; a column added or moved here has to be matched
// there. Both the SELECTs and the RETURNING clause of the insert use it.
constexpr const char* kMessageColumns =
    "group_id, seq, message_id, sender_user_id, sender_name, meta_json, message, created_at";

}  // namespace

// An empty optional means the user has no membership in this network; a database failure comes
// back as an error instead, so callers can tell the two apart.
ravo::Result<std::optional<std::string>> HubStore::member_role(const std::string& network_id,
                                                               const std::string& user_id) {
  auto guard = db_.lock();
  auto stmt =
      TRY(db_.prepare("SELECT role FROM memberships WHERE network_id = ?1 AND user_id = ?2"));
  stmt.bind(1, network_id).bind(2, user_id);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

// Writes the group and its first members in one transaction. A failing statement returns before
// the commit, so no group is committed with half its members.
ravo::Result<std::string> HubStore::create_group(
    const std::string& network_id, const std::string& name,
    const std::optional<std::string>& department_id, const std::string& created_by,
    const std::vector<std::pair<std::string, std::string>>& members) {
  std::string group_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto group = TRY(
      db_.prepare("INSERT INTO chat_groups (group_id, network_id, name, department_id, created_by) "
                  "VALUES (?1, ?2, ?3, ?4, ?5)"));
  group.bind(1, group_id)
      .bind(2, network_id)
      .bind(3, name)
      .bind(4, department_id)
      .bind(5, created_by);
  TRY(group.run());
  for (const auto& [user, source] : members) {
    // OR IGNORE skips a row that would break a uniqueness constraint instead of failing the whole
    // creation. Where that applies to a user listed twice, the first `source` wins.
    auto member =
        TRY(db_.prepare("INSERT OR IGNORE INTO chat_group_members (group_id, user_id, source) "
                        "VALUES (?1, ?2, ?3)"));
    member.bind(1, group_id).bind(2, user).bind(3, source);
    TRY(member.run());
  }
  TRY(transaction.commit());
  return group_id;
}

// Gives a JSON null, not an error, for an unknown group. `seq` is the highest message number so
// far, and COALESCE makes it 0 for a group without messages.
ravo::Result<Json> HubStore::find_group(const std::string& group_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      "SELECT group_id, network_id, name, department_id, created_by, "
      "(SELECT COALESCE(MAX(seq), 0) FROM chat_group_messages m WHERE m.group_id = g.group_id) "
      "FROM chat_groups g WHERE group_id = ?1"));
  stmt.bind(1, group_id);
  if (!TRY(stmt.step())) return Json(nullptr);
  auto department = stmt.optional_text(3);
  return Json{{"group_id", stmt.text(0)},
              {"network_id", stmt.text(1)},
              {"name", stmt.text(2)},
              {"department_id", department ? Json(*department) : Json(nullptr)},
              {"created_by", stmt.text(4)},
              {"seq", stmt.integer(5)}};
}

ravo::Result<std::optional<std::string>> HubStore::department_group(
    const std::string& network_id, const std::string& department_id) {
  auto guard = db_.lock();
  auto stmt = TRY(
      db_.prepare("SELECT group_id FROM chat_groups WHERE network_id = ?1 AND department_id = ?2"));
  stmt.bind(1, network_id).bind(2, department_id);
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

// The inner join leaves out a member who has no row in users. Ordering by rowid normally lists
// members in the order they were inserted.
ravo::Result<Json> HubStore::group_members(const std::string& group_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      "SELECT m.user_id, u.username, u.display_name, m.source FROM chat_group_members m "
      "JOIN users u ON u.user_id = m.user_id WHERE m.group_id = ?1 ORDER BY m.rowid"));
  stmt.bind(1, group_id);
  Json out = Json::array();
  while (TRY(stmt.step())) {
    out.push_back(Json{{"user_id", stmt.text(0)},
                       {"username", stmt.text(1)},
                       {"display_name", stmt.text(2)},
                       {"source", stmt.text(3)}});
  }
  return out;
}

// The number of changed rows is not looked at, so callers that must tell an unknown group apart
// look it up first.
ravo::Result<void> HubStore::rename_group(const std::string& group_id, const std::string& name) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare("UPDATE chat_groups SET name = ?2 WHERE group_id = ?1"));
  stmt.bind(1, group_id).bind(2, name);
  TRY(stmt.run());
  return transaction.commit();
}

// A plain INSERT, unlike the one in create_group, so a row that breaks a constraint is reported as
// an error. With 12 messages in the group the newcomer's mark starts at 12, and message 13 is the
// first that can count as unread.
ravo::Result<void> HubStore::add_group_member(const std::string& group_id,
                                              const std::string& user_id,
                                              const std::string& source) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // A newcomer starts with everything before them read.
  auto stmt = TRY(
      db_.prepare("INSERT INTO chat_group_members (group_id, user_id, source, last_read_seq) "
                  "VALUES (?1, ?2, ?3, "
                  "(SELECT COALESCE(MAX(seq), 0) FROM chat_group_messages WHERE group_id = ?1))"));
  stmt.bind(1, group_id).bind(2, user_id).bind(3, source);
  TRY(stmt.run());
  return transaction.commit();
}

// The read mark goes with the row, while the user's messages stay. Someone added again later
// starts at the then latest message, so what was posted in between does not count as unread.
ravo::Result<void> HubStore::remove_group_member(const std::string& group_id,
                                                 const std::string& user_id) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt =
      TRY(db_.prepare("DELETE FROM chat_group_members WHERE group_id = ?1 AND user_id = ?2"));
  stmt.bind(1, group_id).bind(2, user_id);
  TRY(stmt.run());
  return transaction.commit();
}

// Returns the message row and whether it was already there. The search for an earlier post and the
// insert share one lock and one transaction, so a repeated request cannot slip in between them.
ravo::Result<std::pair<Json, bool>> HubStore::post_group_message(
    const std::string& group_id, const Principal& sender, const std::string& message,
    const Json& meta, const std::optional<std::string>& client_request_id) {
  std::string message_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // A request id counts only within one group and one sender. Without an id no search is made, and
  // posting the same text twice stores two messages.
  if (client_request_id) {
    auto seen = TRY(db_.prepare(fmt::format(
        "SELECT {} FROM chat_group_messages WHERE group_id = ?1 AND sender_user_id = ?2 "
        "AND client_request_id = ?3",
        kMessageColumns)));
    seen.bind(1, group_id).bind(2, sender.user_id).bind(3, *client_request_id);
    if (TRY(seen.step())) return std::make_pair(message_row(seen), true);
  }
  // The number is worked out inside the insert: 0 + 1 for the first message, 8 after message 7.
  // RETURNING hands back that number and the created_at, which this statement does not set itself.
  auto stmt = TRY(db_.prepare(fmt::format(
      "INSERT INTO chat_group_messages (group_id, seq, message_id, sender_user_id, sender_name, "
      "message, meta_json, client_request_id) VALUES (?1, (SELECT COALESCE(MAX(seq), 0) + 1 FROM "
      "chat_group_messages WHERE group_id = ?1), ?2, ?3, ?4, ?5, ?6, ?7) RETURNING {}",
      kMessageColumns)));
  // The display name goes only into the returned row. The table stores the username, which later
  // reads show as `from_session`.
  std::string name = sender.display_name.empty() ? sender.username : sender.display_name;
  stmt.bind(1, group_id)
      .bind(2, message_id)
      .bind(3, sender.user_id)
      .bind(4, sender.username)
      .bind(5, message)
      .bind(6, meta.dump())
      .bind(7, client_request_id);
  if (!TRY(stmt.step())) return ravo::Error("message insert returned nothing");
  Json row = message_row(stmt);
  row["sender_name"] = name;
  // The row has to be copied before this, since SQLite offers the columns only while the statement
  // stands on them.
  TRY(stmt.run());
  // The sender has read what they wrote.
  auto read = TRY(db_.prepare(
      "UPDATE chat_group_members SET last_read_seq = ?3 WHERE group_id = ?1 AND user_id = ?2"));
  // The new number is the highest in the group, so setting it outright cannot move the mark back.
  // A sender without a member row has no mark to move.
  read.bind(1, group_id).bind(2, sender.user_id).bind(3, row["seq"].get<int64_t>());
  TRY(read.run());
  TRY(transaction.commit());
  return std::make_pair(std::move(row), false);
}

// Pages backwards, newest first, and leaves out `before_seq` itself. With messages 1 to 5 and a
// limit of 2, the pages are 5 and 4, then 3 and 2 (before 4), then 1 (before 2). SQLite takes a
// negative limit as no limit.
ravo::Result<Json> HubStore::group_messages(const std::string& group_id,
                                            const std::optional<int64_t>& before_seq,
                                            int64_t limit) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(fmt::format(
      "SELECT {} FROM chat_group_messages WHERE group_id = ?1 AND (?2 IS NULL OR seq < ?2) "
      "ORDER BY seq DESC LIMIT ?3",
      kMessageColumns)));
  stmt.bind(1, group_id);
  // A NULL here makes the `?2 IS NULL` branch true, which starts at the newest message.
  if (before_seq)
    stmt.bind(2, *before_seq);
  else
    stmt.bind_null(2);
  stmt.bind(3, limit);
  Json out = Json::array();
  while (TRY(stmt.step())) out.push_back(message_row(stmt));
  return out;
}

// The mark never moves back and never passes the newest message. With a mark of 5 and 9 messages,
// asking for 20 gives 9, 7 gives 7 and 3 leaves it at 5. The stored value is returned, which may
// differ from `seq`.
ravo::Result<int64_t> HubStore::mark_group_read(const std::string& group_id,
                                                const std::string& user_id, int64_t seq) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(
      db_.prepare("UPDATE chat_group_members SET last_read_seq = MAX(last_read_seq, MIN(?3, "
                  "(SELECT COALESCE(MAX(seq), 0) FROM chat_group_messages WHERE group_id = ?1))) "
                  "WHERE group_id = ?1 AND user_id = ?2 RETURNING last_read_seq"));
  stmt.bind(1, group_id).bind(2, user_id).bind(3, seq);
  // No row means no such member, which also covers an unknown group.
  if (!TRY(stmt.step())) return ravo::Error("not a member");
  int64_t mark = stmt.integer(0);
  TRY(stmt.run());
  TRY(transaction.commit());
  return mark;
}

// Counts messages above the member's mark, leaving out their own. For a user outside the group the
// join finds nothing and the count is 0.
ravo::Result<int64_t> HubStore::group_unread(const std::string& group_id,
                                             const std::string& user_id) {
  auto guard = db_.lock();
  auto stmt =
      TRY(db_.prepare("SELECT COUNT(*) FROM chat_group_messages g JOIN chat_group_members m ON "
                      "m.group_id = g.group_id "
                      "AND m.user_id = ?2 WHERE g.group_id = ?1 AND g.seq > m.last_read_seq AND "
                      "g.sender_user_id <> ?2"));
  stmt.bind(1, group_id).bind(2, user_id);
  // COUNT without GROUP BY yields one row even when nothing matches, so only a failure matters
  // here.
  TRY(stmt.step());
  return stmt.integer(0);
}

// Collects the ids first and lets go of the lock, because the methods called for each id take it
// themselves. Each entry is therefore put together from separate reads, not from one snapshot.
// Groups come in rowid order, not by latest activity.
ravo::Result<Json> HubStore::group_threads(const std::string& network_id,
                                           const std::string& user_id) {
  std::vector<std::string> ids;
  {
    auto guard = db_.lock();
    auto stmt = TRY(db_.prepare(
        "SELECT g.group_id FROM chat_groups g JOIN chat_group_members m ON m.group_id = g.group_id "
        "WHERE g.network_id = ?1 AND m.user_id = ?2 ORDER BY g.rowid"));
    stmt.bind(1, network_id).bind(2, user_id);
    while (TRY(stmt.step())) ids.push_back(stmt.text(0));
  }
  Json out = Json::array();
  for (const auto& id : ids) {
    Json group = TRY(find_group(id));
    // A limit of 1 gives the newest message, or an empty array for a group without any; `last_at`
    // and `last_message` then stay null.
    Json last = TRY(group_messages(id, std::nullopt, 1));
    Json row{{"group_id", id},
             {"name", group["name"]},
             {"department_id", group["department_id"]},
             {"unread", TRY(group_unread(id, user_id))},
             {"last_at", last.empty() ? Json(nullptr) : last[0]["created_at"]},
             {"last_message", nullptr}};
    if (!last.empty()) {
      row["last_message"] = Json{{"text", last[0]["message"]},
                                 {"attachment_count", last[0]["attachment_count"]},
                                 {"sender_user_id", last[0]["sender_user_id"]},
                                 {"sender_name", last[0]["from_session"]},
                                 {"at", last[0]["created_at"]}};
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace tessiva
