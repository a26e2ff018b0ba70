/*
 * Keeps the task board in two tables, one for tasks and one for the events that record their
 * changes. Task reads select the same column list and turn a result row into a struct through one
 * positional reader, so the two must change together. Both task writes draw their update time from
 * a shared counter before they take the database lock, and store it as the number that change
 * reads compare against. Events are written by a separate call, so a caller that saves a task and
 * wants it in the history has to add the event itself.
 */
#include "requirement_store.h"

#include "common/uuid.h"
#include "route_helpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <mutex>

namespace tessiva {

namespace {

// The order is a contract with `read_stored`, which reads by position: `row` is column 3,
// `deleted_at_ms` column 6. A new column goes at the end, or the indexes there shift.
constexpr const char* kColumns = "id, network_id, seq, row, updated_at_ms, archived, deleted_at_ms";

StoredRequirement read_stored(const Statement& stmt) {
  StoredRequirement out;
  out.id = stmt.text(0);
  out.network_id = stmt.text(1);
  out.seq = stmt.integer(2);
  out.row = Json::parse(stmt.text(3), nullptr, false);
  // Parsing with exceptions off gives a discarded value for bad text. That and any non-object
  // become `{}`, so one damaged row does not fail a whole listing and callers can look up keys.
  if (!out.row.is_object()) out.row = Json::object();
  out.updated_at_ms = stmt.integer(4);
  out.archived = stmt.integer(5) != 0;
  out.deleted_at_ms = stmt.optional_integer(6);
  return out;
}

// Update times strictly increase, so that "since" reads never miss a row
// written in the same millisecond as the cursor.
int64_t next_update_ms() {
  // Has its own mutex because `insert` and `save` call this before they hold the database lock.
  static std::mutex mutex;
  static int64_t last = 0;
  std::lock_guard lock(mutex);
  // With `last` at 1000 and the clock still at 1000 this gives 1001; if the clock steps back to
  // 990 it gives 1001 too.
  last = std::max(last + 1, now_ms());
  return last;
}

}  // namespace

std::optional<int64_t> parse_iso_ms(std::string_view s) {
  auto num = [&](size_t at, size_t len) -> std::optional<int> {
    if (at + len > s.size()) return std::nullopt;
    int v = 0;
    auto [p, ec] = std::from_chars(s.data() + at, s.data() + at + len, v);
    // `from_chars` stops at the first character it cannot use, so "1x" would read as 1; comparing
    // the end pointer refuses it.
    if (ec != std::errc() || p != s.data() + at + len) return std::nullopt;
    return v;
  };
  // Twenty is the shortest form: 19 characters of date and time plus "Z". The size test comes
  // first so that the fixed indexes exist.
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  auto y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2),
       se = num(17, 2);
  if (!y || !mo || !d || !h || !mi || !se) return std::nullopt;
  size_t at = 19;
  int64_t millis = 0;
  if (at < s.size() && s[at] == '.') {
    size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return std::nullopt;
    // Brings the fraction to exactly three digits: ".5" becomes "500", and ".123456" is cut to
    // "123", not rounded.
    std::string digits(s.substr(start, std::min<size_t>(3, at - start)));
    while (digits.size() < 3) digits += '0';
    millis = std::stoi(digits);
  }
  std::string_view zone = s.substr(at);
  if (zone != "Z" && zone != "+00:00") return std::nullopt;
  tm parts{};
  // `tm` counts years from 1900 and months from zero, so 2026-03 is stored as 126 and 2.
  parts.tm_year = *y - 1900;
  parts.tm_mon = *mo - 1;
  parts.tm_mday = *d;
  parts.tm_hour = *h;
  parts.tm_min = *mi;
  parts.tm_sec = *se;
  // `timegm` reads the parts as UTC, where `mktime` would apply the host's zone. The cast comes
  // before the multiplication to keep it in 64 bits.
  return static_cast<int64_t>(timegm(&parts)) * 1000 + millis;
}

ravo::Result<std::vector<StoredRequirement>> RequirementStore::rows(const std::string& network_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      fmt::format("SELECT {} FROM requirements WHERE network_id = ?1 ORDER BY seq", kColumns)));
  stmt.bind(1, network_id);
  std::vector<StoredRequirement> out;
  while (TRY(stmt.step())) out.push_back(read_stored(stmt));
  return out;
}

ravo::Result<std::optional<StoredRequirement>> RequirementStore::find(const std::string& id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(fmt::format("SELECT {} FROM requirements WHERE id = ?1", kColumns)));
  stmt.bind(1, id);
  // An unknown id is a successful result holding an empty optional; an error means the query
  // itself failed.
  if (!TRY(stmt.step())) return std::optional<StoredRequirement>();
  return std::optional<StoredRequirement>(read_stored(stmt));
}

ravo::Result<StoredRequirement> RequirementStore::insert(
    const std::string& network_id, Json row, const std::optional<std::string>& client_id) {
  std::string id = "req_" + TRY(ravo::random_uuid_v4());
  int64_t at = next_update_ms();
  // Lock and transaction cover the client id lookup, the choice of number and the insert, so two
  // callers cannot both pick the same `seq`.
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  if (client_id) {
    auto same = TRY(db_.prepare(fmt::format(
        "SELECT {} FROM requirements WHERE network_id = ?1 AND client_id = ?2", kColumns)));
    same.bind(1, network_id).bind(2, *client_id);
    // Nothing has been written yet, so this leaves without a commit. The new `row` is dropped, not
    // merged into the stored one.
    if (TRY(same.step())) return read_stored(same);
  }
  // The first task of a network gets 1, since the maximum of no rows is null. Rows marked deleted
  // still count, so their numbers are not given out again.
  auto next =
      TRY(db_.prepare("SELECT COALESCE(MAX(seq), 0) + 1 FROM requirements WHERE network_id = ?1"));
  next.bind(1, network_id);
  TRY(next.step());
  int64_t seq = next.integer(0);
  TRY(next.run());
  row["id"] = id;
  row["seq"] = seq;
  // One instant serves both texts and the `updated_at_ms` column, so a new row's shown time and
  // its cursor agree.
  row["createdAt"] = iso_time(at);
  row["updatedAt"] = iso_time(at);
  auto stmt = TRY(
      db_.prepare("INSERT INTO requirements (id, network_id, seq, row, updated_at_ms, client_id) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  stmt.bind(1, id).bind(2, network_id).bind(3, seq).bind(4, compact_json(row)).bind(5, at);
  stmt.bind(6, client_id);
  TRY(stmt.run());
  TRY(transaction.commit());
  return StoredRequirement{id, network_id, seq, row, at, false, std::nullopt};
}

ravo::Result<StoredRequirement> RequirementStore::save(
    const std::string& id, Json row, const std::optional<std::string>& updated_at_text) {
  int64_t at = next_update_ms();
  row["updatedAt"] = updated_at_text ? *updated_at_text : iso_time(at);
  // Copies the flag from the JSON into its own column so that the two agree; a row without it
  // counts as not archived.
  bool archived = row.value("archived", false);
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(fmt::format(
      "UPDATE requirements SET row = ?2, updated_at_ms = ?3, archived = ?4 WHERE id = ?1 "
      "RETURNING {}",
      kColumns)));
  stmt.bind(1, id).bind(2, compact_json(row)).bind(3, at).bind(4, int64_t{archived ? 1 : 0});
  // The update returns no row when the id matches nothing. That is an error here, never an insert,
  // so callers look the task up first.
  if (!TRY(stmt.step())) return ravo::Error("requirement update found no row");
  StoredRequirement out = read_stored(stmt);
  TRY(stmt.run());
  return out;
}

ravo::Result<void> RequirementStore::add_event(
    const std::string& network_id, const std::string& requirement_id, const std::string& kind,
    const std::optional<std::string>& field, const Json& old_value, const Json& new_value,
    const std::string& actor, std::optional<int64_t> at_ms) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      "INSERT INTO requirement_events (network_id, requirement_id, kind, field, old, new, actor, "
      "at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
  stmt.bind(1, network_id).bind(2, requirement_id).bind(3, kind).bind(4, field);
  stmt.bind(5, compact_json(old_value)).bind(6, compact_json(new_value)).bind(7, actor);
  // Plain clock time, not `next_update_ms`, so events may share a millisecond; `events` breaks
  // such ties by id.
  stmt.bind(8, at_ms.value_or(now_ms()));
  return stmt.run();
}

ravo::Result<Json> RequirementStore::events(const std::string& network_id,
                                            const std::optional<std::string>& requirement_id,
                                            std::optional<std::pair<int64_t, int64_t>> before,
                                            int64_t since_ms, int64_t limit) {
  auto guard = db_.lock();
  // A null ?2 matches every task, and ?4 = 0 switches the page limit off. For `before` = (1000, 7)
  // the page holds events of 999 and earlier, and those at 1000 with an id up to 6, so event 7 is
  // not sent twice.
  auto stmt = TRY(db_.prepare(
      "SELECT id, requirement_id, kind, field, old, new, actor, at_ms FROM requirement_events "
      "WHERE network_id = ?1 AND (?2 IS NULL OR requirement_id = ?2) AND at_ms >= ?3 "
      "AND (?4 = 0 OR at_ms < ?5 OR (at_ms = ?5 AND id < ?6)) "
      "ORDER BY at_ms DESC, id DESC LIMIT ?7"));
  stmt.bind(1, network_id).bind(2, requirement_id).bind(3, since_ms);
  stmt.bind(4, static_cast<int64_t>(before ? 1 : 0));
  stmt.bind(5, before ? before->first : int64_t{0}).bind(6, before ? before->second : int64_t{0});
  stmt.bind(7, limit);
  Json out = Json::array();
  while (TRY(stmt.step())) {
    out.push_back(Json{{"id", std::to_string(stmt.integer(0))},
                       {"requirement_id", stmt.text(1)},
                       {"kind", stmt.text(2)},
                       {"field", stmt.optional_text(3) ? Json(*stmt.optional_text(3)) : Json()},
                       {"old", Json::parse(stmt.text(4), nullptr, false)},
                       {"new", Json::parse(stmt.text(5), nullptr, false)},
                       {"actor", Json::parse(stmt.text(6), nullptr, false)},
                       {"at", iso_time(stmt.integer(7))},
                       {"at_ms", stmt.integer(7)}});
  }
  return out;
}

}  // namespace tessiva
