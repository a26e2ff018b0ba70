// Model-token usage as the agents report it: summed per node or per model
// over a period, and bucketed by hour or day for one node's charts.
#include "hub_store.h"

#include <fmt/format.h>

#include <cmath>

namespace tessiva {

namespace {

// Reads five neighbouring columns starting at first, in the order kSums selects them; change the
// two together. Cost is stored in millionths, so 250000 becomes 0.25.
Json counts_of(const Statement& stmt, int first) {
  return Json{{"input_tokens", stmt.integer(first)},
              {"output_tokens", stmt.integer(first + 1)},
              {"cache_read_tokens", stmt.integer(first + 2)},
              {"turns", stmt.integer(first + 3)},
              {"cost_usd", static_cast<double>(stmt.integer(first + 4)) / 1e6}};
}

// Needs the usage rows under the alias u. SUM over no rows, or over the nulls of a LEFT JOIN
// without a match, is NULL, and COALESCE turns that into 0.
constexpr const char* kSums =
    "COALESCE(SUM(u.input_tokens), 0), COALESCE(SUM(u.output_tokens), 0), "
    "COALESCE(SUM(u.cache_read_tokens), 0), COALESCE(SUM(u.turns), 0), "
    "COALESCE(SUM(u.cost_micros), 0)";

}  // namespace

// Adds the rows in one transaction, and commit is reached only when each of them went in. A row
// for a node, hour and model already present is added to the stored counts, so sending the same
// batch twice doubles them. The alias of the first insert stays.
ravo::Result<void> HubStore::add_token_usage(const std::string& network_id, const Json& rows) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::Error("the database predates token usage");
  auto transaction = TRY(db_.begin());
  for (const auto& row : rows) {
    auto stmt = TRY(db_.prepare(
        "INSERT INTO token_usage (network_id, node_id, alias, hour, model, input_tokens, "
        "output_tokens, cache_read_tokens, turns, cost_micros) VALUES (?1, ?2, ?3, "
        "strftime('%Y-%m-%dT%H', 'now', ?4), ?5, ?6, ?7, ?8, ?9, ?10) "
        "ON CONFLICT (network_id, node_id, hour, model) DO UPDATE SET "
        "input_tokens = input_tokens + excluded.input_tokens, "
        "output_tokens = output_tokens + excluded.output_tokens, "
        "cache_read_tokens = cache_read_tokens + excluded.cache_read_tokens, "
        "turns = turns + excluded.turns, cost_micros = cost_micros + excluded.cost_micros"));
    // Missing fields fall back to zero or an empty string, so a row without hours_ago lands in the
    // current UTC hour; 30 gives the modifier "-30 hours". Cost is rounded to whole millionths so
    // that sums stay exact integers.
    stmt.bind(1, network_id)
        .bind(2, row.value("node_id", std::string()))
        .bind(3, row.value("alias", std::string()))
        .bind(4, fmt::format("-{} hours", row.value("hours_ago", int64_t{0})))
        .bind(5, row.value("model", std::string()))
        .bind(6, row.value("input_tokens", int64_t{0}))
        .bind(7, row.value("output_tokens", int64_t{0}))
        .bind(8, row.value("cache_read_tokens", int64_t{0}))
        .bind(9, row.value("turns", int64_t{0}))
        .bind(10, static_cast<int64_t>(std::llround(row.value("cost_usd", 0.0) * 1e6)));
    TRY(stmt.run());
  }
  TRY(transaction.commit());
  return ravo::ok();
}

// Gives one row per node, or per model with by_model, ordered by that key. The LEFT JOIN keeps
// usage whose node is no longer in nodes and then shows the alias stored with the usage; otherwise
// the node's own alias wins.
ravo::Result<Json> HubStore::token_usage_totals(const std::string& network_id, int64_t since_hours,
                                                const std::optional<std::string>& node_id,
                                                bool by_model) {
  auto guard = db_.lock();
  Json rows = Json::array();
  // A database without the usage table reads as no usage, whereas writing to it is an error.
  if (!TRY(extended_locked())) return rows;
  // The current hour counts as the first of the period.
  auto stmt = TRY(db_.prepare(fmt::format(
      "SELECT {}, MAX(COALESCE(n.alias, u.alias)), {}, COUNT(DISTINCT u.model), MIN(u.hour), "
      "MAX(u.hour) FROM token_usage u LEFT JOIN nodes n ON n.node_id = u.node_id "
      "WHERE u.network_id = ?1 AND u.hour >= strftime('%Y-%m-%dT%H', 'now', ?2) "
      "AND (?3 IS NULL OR u.node_id = ?3) GROUP BY 1 ORDER BY 1",
      by_model ? "u.model" : "u.node_id", kSums)));
  // For 24 hours the modifier is "-23 hours": 23 earlier hours plus the current one. since_hours
  // must be at least 1. Hours compare correctly as text because the format has a fixed width. An
  // empty node_id binds NULL, which turns the node filter off.
  stmt.bind(1, network_id).bind(2, fmt::format("-{} hours", since_hours - 1)).bind(3, node_id);
  while (TRY(stmt.step())) {
    // Column 0 is the grouping key, 1 the alias, 2 to 6 the sums, 7 the number of models, and 8
    // and 9 the first and last hour.
    Json row = Json{{by_model ? "model" : "node_id", stmt.text(0)}};
    // A model's row may cover several nodes, so a single alias would mean nothing there.
    if (!by_model) row["alias"] = stmt.text(1);
    row.update(counts_of(stmt, 2));
    row["models"] = stmt.integer(7);
    row["first_hour"] = stmt.text(8);
    row["last_hour"] = stmt.text(9);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Returns a fixed number of points, oldest first: 24 hours, or 30 days when daily. The recursive
// table k counts down to 0 and the usage is joined to it, so a span without usage still gives a
// point of zeros.
ravo::Result<Json> HubStore::token_usage_series(const std::string& network_id,
                                                const std::optional<std::string>& node_id,
                                                bool daily) {
  auto guard = db_.lock();
  Json points = Json::array();
  if (!TRY(extended_locked())) return points;
  // A day is a span of 24 hours back from the current hour, not a calendar
  // day: usage recorded n×24 hours ago lands n days back whatever the time.
  auto stmt = TRY(db_.prepare(fmt::format(
      "WITH RECURSIVE k(i) AS (SELECT {} UNION ALL SELECT i - 1 FROM k WHERE i > 0), "
      "b AS (SELECT i, strftime('{}', 'now', '-' || i || ' {}') AS key FROM k), "
      "u AS (SELECT *, CAST(round((julianday(strftime('%Y-%m-%dT%H:00:00', 'now')) - "
      "julianday(hour || ':00:00')) * 24) AS INTEGER) AS back FROM token_usage "
      "WHERE network_id = ?1 AND (?2 IS NULL OR node_id = ?2)) "
      "SELECT b.key, {}, COUNT(DISTINCT u.node_id) FROM b LEFT JOIN u ON u.back / {} = b.i "
      "AND u.back >= 0 GROUP BY b.i ORDER BY b.i DESC",
      daily ? 29 : 23, daily ? "%Y-%m-%d" : "%Y-%m-%dT%H", daily ? "days" : "hours", kSums,
      daily ? 24 : 1)));
  // back is a row's age in whole hours, and integer division picks its point: 30 hours gives 30 /
  // 24 = 1, the day before the newest. The test for back >= 0 is needed because -1 / 24 is also 0
  // and would count a future hour as today. Older rows match no point.
  stmt.bind(1, network_id).bind(2, node_id);
  while (TRY(stmt.step())) {
    Json point = Json{{daily ? "date" : "hour", stmt.text(0)}};
    point.update(counts_of(stmt, 1));
    // The sums come from the shared kSums, so turns are read too and then dropped from the point.
    point.erase("turns");
    // COUNT(DISTINCT) skips nulls, so a day without usage has 0 active nodes.
    if (daily) point["active_nodes"] = stmt.integer(6);
    points.push_back(std::move(point));
  }
  return points;
}

}  // namespace tessiva
