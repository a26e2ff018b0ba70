// The stand-in's message table: rows are put whole by the test route and
// read back in the Hub's order (newest first, ties by id).
#include "hub_store.h"

#include <fmt/format.h>

namespace tessiva {

namespace {

// Builds a list of numbered SQL parameters for an IN clause: placeholders(2, 3) gives "?2, ?3,
// ?4", and a count of 0 gives an empty string. The caller has to bind values to the same numbers.
std::string placeholders(std::size_t first, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += fmt::format("{}?{}", i ? ", " : "", first + i);
  return out;
}

}  // namespace

// Stores one message, replacing a row that collides on a unique key. message_id, network_id,
// user_id, scope, from and content must be present as strings; the other fields may be left out or
// null.
ravo::Result<void> HubStore::put_message(const Json& row) {
  auto guard = db_.lock();
  // Without a created_at, SQLite fills in the current UTC time as "YYYY-MM-DD HH:MM:SS". This
  // relies on an empty optional being bound as NULL.
  auto stmt = TRY(db_.prepare("INSERT OR REPLACE INTO messages (message_id, network_id, user_id, "
                              "scope, from_name, to_name, type, kind, "
                              "title, content, meta, acked, created_at) VALUES (?1, ?2, ?3, ?4, "
                              "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                              "COALESCE(?13, datetime('now')))"));
  // Treats a missing key and an explicit null alike. The binds below then choose between a default
  // text and leaving the column empty.
  auto opt = [&](const char* key) -> std::optional<std::string> {
    if (!row.contains(key) || row[key].is_null()) return std::nullopt;
    return row[key].get<std::string>();
  };
  stmt.bind(1, row["message_id"].get<std::string>())
      .bind(2, row["network_id"].get<std::string>())
      .bind(3, row["user_id"].get<std::string>())
      .bind(4, row["scope"].get<std::string>())
      .bind(5, row["from"].get<std::string>())
      .bind(6, opt("to").value_or(""))
      .bind(7, opt("type").value_or("message"))
      .bind(8, opt("kind"))
      .bind(9, opt("title").value_or(""))
      .bind(10, row["content"].get<std::string>())
      .bind(11, opt("meta"))
      .bind(12, static_cast<int64_t>(row.value("acked", false) ? 1 : 0))
      .bind(13, opt("created_at"));
  TRY(stmt.run());
  return {};
}

// Returns at most limit messages of the given scope in the given networks. user_id counts just for
// scope "user"; for other scopes it is ignored. since is inclusive and compared as text, so it has
// to use the same time format as the stored rows.
ravo::Result<std::vector<Json>> HubStore::list_messages(const std::string& scope,
                                                        const std::string& user_id,
                                                        const std::vector<std::string>& networks,
                                                        const std::optional<std::string>& since,
                                                        int64_t limit) {
  std::vector<Json> rows;
  if (networks.empty()) return rows;
  auto guard = db_.lock();
  // With two networks, ?1 is the scope, ?2 and ?3 the networks, ?4 the user and ?5 since. since
  // keeps its number when the user filter is absent, as SQLite allows gaps. limit is an integer,
  // so it is written straight into the text.
  std::string sql =
      fmt::format("SELECT message_id, from_name, to_name, type, kind, title, content, meta, acked, "
                  "created_at, network_id "
                  "FROM messages WHERE scope = ?1 AND network_id IN ({}){}{} ORDER BY created_at "
                  "DESC, message_id DESC LIMIT {}",
                  placeholders(2, networks.size()),
                  scope == "user" ? fmt::format(" AND user_id = ?{}", networks.size() + 2) : "",
                  since ? fmt::format(" AND created_at >= ?{}", networks.size() + 3) : "", limit);
  auto stmt = TRY(db_.prepare(sql));
  stmt.bind(1, scope);
  for (std::size_t i = 0; i < networks.size(); ++i) stmt.bind(static_cast<int>(i + 2), networks[i]);
  if (scope == "user") stmt.bind(static_cast<int>(networks.size() + 2), user_id);
  if (since) stmt.bind(static_cast<int>(networks.size() + 3), *since);
  while (TRY(stmt.step())) {
    // Column numbers follow the SELECT list above, so the two must change together. meta is stored
    // as text and handed back parsed; with exceptions turned off, bad text does not throw.
    Json row{{"message_id", stmt.text(0)},
             {"from", stmt.text(1)},
             {"to", stmt.text(2)},
             {"type", stmt.text(3)},
             {"kind", stmt.optional_text(4) ? Json(*stmt.optional_text(4)) : Json(nullptr)},
             {"title", stmt.text(5)},
             {"content", stmt.text(6)},
             {"meta", stmt.optional_text(7) ? Json::parse(*stmt.optional_text(7), nullptr, false)
                                            : Json(nullptr)},
             {"acked", stmt.integer(8) != 0},
             {"created_at", stmt.text(9)},
             {"network_id", stmt.text(10)}};
    rows.push_back(std::move(row));
  }
  return rows;
}

// Marks the user's own messages as read and returns how many changed. Rows already acked are
// filtered out: for ids m1 and m2 with m2 acked before, the result is 1, and repeating the call
// gives 0.
ravo::Result<int64_t> HubStore::ack_messages(const std::string& user_id,
                                             const std::vector<std::string>& ids) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(fmt::format(
      "UPDATE messages SET acked = 1 WHERE acked = 0 AND user_id = ?1 AND message_id IN ({})",
      placeholders(2, ids.size()))));
  stmt.bind(1, user_id);
  for (std::size_t i = 0; i < ids.size(); ++i) stmt.bind(static_cast<int>(i + 2), ids[i]);
  TRY(stmt.run());
  // changes() reports on the latest write of this connection, so the lock must stay held from the
  // update to this read.
  auto changes = TRY(db_.prepare("SELECT changes()"));
  if (!TRY(changes.step())) return int64_t{0};
  return changes.integer(0);
}

ravo::Result<int64_t> HubStore::ack_sender(const std::string& user_id,
                                           const std::vector<std::string>& networks,
                                           const std::string& sender) {
  if (networks.empty()) return int64_t{0};
  auto guard = db_.lock();
  // The outer parentheses make the sender and acked conditions apply to both branches. Agent
  // messages match by network, user messages by user_id in whatever network they lie. The user
  // takes ?2, so the networks start at ?3.
  auto stmt = TRY(db_.prepare(
      fmt::format("UPDATE messages SET acked = 1 WHERE acked = 0 AND from_name = ?1 AND "
                  "((scope = 'agent' AND network_id IN ({})) OR (scope = 'user' AND user_id = ?2))",
                  placeholders(3, networks.size()))));
  stmt.bind(1, sender).bind(2, user_id);
  for (std::size_t i = 0; i < networks.size(); ++i) stmt.bind(static_cast<int>(i + 3), networks[i]);
  TRY(stmt.run());
  auto changes = TRY(db_.prepare("SELECT changes()"));
  if (!TRY(changes.step())) return int64_t{0};
  return changes.integer(0);
}

}  // namespace tessiva
