// The people of a network: who they are, whether they are here, their
// direct messages (a repeat of a sender's request id is the first message
// again) and the departments administrators arrange them in.
#include "hub_store.h"

#include "common/uuid.h"

#include <fmt/format.h>

namespace tessiva {

namespace {

// Keeps absent text apart from empty text: no value becomes JSON null, not "".
Json optional_text_json(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Reads the columns by position, so a statement passed in must select kDmColumns first and stand
// on a row. The direction depends on the viewer: the same message is "out" for its sender and "in"
// for its receiver. A message to oneself counts as "out".
Json dm_row(const Statement& stmt, const std::string& viewer) {
  std::string from = stmt.text(1);
  return Json{{"message_id", stmt.text(0)},
              {"from_user_id", from},
              {"to_user_id", stmt.text(2)},
              {"message", stmt.text(3)},
              {"meta_json", stmt.text(4)},
              {"acked", stmt.integer(5) != 0},
              {"pending", false},
              {"created_at", stmt.text(6)},
              {"direction", from == viewer ? "out" : "in"}};
}

// The order is tied to the indexes in dm_row, from message_id at 0 to created_at at 6. Changing it
// here alone would put values under the wrong keys.
constexpr const char* kDmColumns =
    "message_id, from_user_id, to_user_id, message, meta_json, acked, created_at";

}  // namespace

// Lists members in the order of their membership rows. The left join keeps a member who has no
// presence row yet: both presence columns are then null, which reads as offline with a null
// last_seen_at.
ravo::Result<Json> HubStore::humans(const std::string& network_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      "SELECT u.user_id, u.username, u.display_name, p.online, p.last_seen_at FROM memberships m "
      "JOIN users u ON u.user_id = m.user_id LEFT JOIN presence p ON p.network_id = m.network_id "
      "AND p.user_id = m.user_id WHERE m.network_id = ?1 ORDER BY m.rowid"));
  stmt.bind(1, network_id);
  Json out = Json::array();
  while (TRY(stmt.step())) {
    out.push_back(Json{{"user_id", stmt.text(0)},
                       {"username", stmt.text(1)},
                       {"display_name", stmt.text(2)},
                       {"online", stmt.optional_integer(3).value_or(0) != 0},
                       {"last_seen_at", optional_text_json(stmt.optional_text(4))}});
  }
  return out;
}

ravo::Result<std::optional<std::string>> HubStore::user_id_of(const std::string& username) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare("SELECT user_id FROM users WHERE username = ?1"));
  stmt.bind(1, username);
  // An unknown name is a success with an empty optional; an error means that the query itself
  // failed.
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(stmt.text(0));
}

// Creates the presence row or overwrites it. The time is replaced in either case, so passing no
// last_seen_at clears one stored earlier.
ravo::Result<void> HubStore::set_presence(const std::string& network_id, const std::string& user_id,
                                          bool online,
                                          const std::optional<std::string>& last_seen_at) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      "INSERT INTO presence (network_id, user_id, online, last_seen_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (network_id, user_id) DO UPDATE SET online = excluded.online, "
      "last_seen_at = excluded.last_seen_at"));
  stmt.bind(1, network_id).bind(2, user_id).bind(3, int64_t{online ? 1 : 0}).bind(4, last_seen_at);
  TRY(stmt.run());
  return transaction.commit();
}

// Stores a message and returns its row, with true beside it when the request was a repeat. If a
// sender uses the id "r1" twice in a network, the second call writes nothing and returns the first
// row. The receiver and the text are not compared, so the first message comes back even if they
// differ. Without a request id each call stores a new message.
ravo::Result<std::pair<Json, bool>> HubStore::put_dm(
    const std::string& network_id, const std::string& from_user_id, const std::string& to_user_id,
    const std::string& message, const Json& meta,
    const std::optional<std::string>& client_request_id) {
  std::string message_id = TRY(ravo::random_uuid_v4());
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  // The lookup shares the guard and the transaction with the insert below, so two sends with the
  // same id that both go through here cannot each find nothing and then both insert.
  if (client_request_id) {
    auto seen = TRY(db_.prepare(fmt::format(
        "SELECT {} FROM dms WHERE network_id = ?1 AND from_user_id = ?2 AND client_request_id = ?3",
        kDmColumns)));
    seen.bind(1, network_id).bind(2, from_user_id).bind(3, *client_request_id);
    // Leaving without a commit is fine at this point, as nothing has been written yet.
    if (TRY(seen.step())) return std::make_pair(dm_row(seen, from_user_id), true);
  }
  // RETURNING hands back the stored row, including acked and created_at, which the insert does not
  // set and the database fills in.
  auto stmt = TRY(db_.prepare(fmt::format(
      "INSERT INTO dms (message_id, network_id, from_user_id, to_user_id, message, meta_json, "
      "client_request_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING {}",
      kDmColumns)));
  stmt.bind(1, message_id)
      .bind(2, network_id)
      .bind(3, from_user_id)
      .bind(4, to_user_id)
      .bind(5, message)
      .bind(6, meta.dump())
      .bind(7, client_request_id);
  if (!TRY(stmt.step())) return ravo::Error("message insert returned nothing");
  // The row is copied while the statement still stands on it, before run() and the commit.
  Json row = dm_row(stmt, from_user_id);
  TRY(stmt.run());
  TRY(transaction.commit());
  return std::make_pair(std::move(row), false);
}

// Gives one entry per conversation partner, latest conversation first. The CASE picks whichever
// side is not the user, so both directions fall into one group. Only messages to the user count as
// unread: two unacknowledged from a partner and one unacknowledged to them give unread 2.
ravo::Result<Json> HubStore::dm_threads(const std::string& network_id, const std::string& user_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      "SELECT CASE WHEN from_user_id = ?2 THEN to_user_id ELSE from_user_id END AS other, "
      "SUM(CASE WHEN to_user_id = ?2 AND acked = 0 THEN 1 ELSE 0 END), MAX(created_at) FROM dms "
      "WHERE network_id = ?1 AND (from_user_id = ?2 OR to_user_id = ?2) GROUP BY other "
      "ORDER BY MAX(created_at) DESC"));
  stmt.bind(1, network_id).bind(2, user_id);
  Json out = Json::array();
  while (TRY(stmt.step())) {
    out.push_back(Json{
        {"other_user_id", stmt.text(0)}, {"unread", stmt.integer(1)}, {"last_at", stmt.text(2)}});
  }
  return out;
}

// Returns one page of the conversation between two people, newest first, with direction seen from
// user_id. Swapping ?2 and ?3 in the second half of the condition catches the replies.
ravo::Result<Json> HubStore::dm_messages(const std::string& network_id, const std::string& user_id,
                                         const std::string& with_user_id,
                                         const std::optional<std::string>& before, int64_t limit) {
  auto guard = db_.lock();
  // A null before switches the time bound off, so one statement serves the first page and the
  // later ones. message_id settles the order of messages with equal times.
  auto stmt = TRY(db_.prepare(fmt::format(
      "SELECT {} FROM dms WHERE network_id = ?1 AND ((from_user_id = ?2 AND to_user_id = ?3) OR "
      "(from_user_id = ?3 AND to_user_id = ?2)) AND (?4 IS NULL OR created_at < ?4) "
      "ORDER BY created_at DESC, message_id DESC LIMIT ?5",
      kDmColumns)));
  stmt.bind(1, network_id).bind(2, user_id).bind(3, with_user_id).bind(4, before).bind(5, limit);
  Json out = Json::array();
  while (TRY(stmt.step())) out.push_back(dm_row(stmt, user_id));
  return out;
}

// Sets only the name and the two lists. On an existing department the parent, leader and sort
// order stay as they are, whereas save_department_row replaces those as well.
ravo::Result<void> HubStore::put_department(const std::string& network_id,
                                            const std::string& department_id,
                                            const std::string& name, const Json& member_ids,
                                            const Json& manager_ids) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      "INSERT INTO departments (network_id, department_id, name, members, managers) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (network_id, department_id) DO UPDATE SET "
      "name = excluded.name, members = excluded.members, managers = excluded.managers"));
  stmt.bind(1, network_id)
      .bind(2, department_id)
      .bind(3, name)
      .bind(4, member_ids.dump())
      .bind(5, manager_ids.dump());
  TRY(stmt.run());
  return transaction.commit();
}

ravo::Result<Json> HubStore::department(const std::string& network_id,
                                        const std::string& department_id) {
  auto guard = db_.lock();
  auto stmt =
      TRY(db_.prepare("SELECT name, members, managers FROM departments WHERE network_id = ?1 AND "
                      "department_id = ?2"));
  stmt.bind(1, network_id).bind(2, department_id);
  // A department that does not exist is JSON null within a success, so callers have to test for
  // null before they read fields.
  if (!TRY(stmt.step())) return Json(nullptr);
  return Json{{"department_id", department_id},
              {"name", stmt.text(0)},
              {"members", Json::parse(stmt.text(1), nullptr, false)},
              {"managers", Json::parse(stmt.text(2), nullptr, false)}};
}

}  // namespace tessiva
