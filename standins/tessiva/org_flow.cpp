/*
 * Builds the whole reply from one task query. Rows are filtered by sender, receiver, age and
 * cursor, sorted newest first and cut to the limit; events, edge counts and the next cursor then
 * all come from that same cut list. The counts therefore cover the returned events, not the whole
 * window. Nothing is kept here between calls: the reader's position lives in the cursor it hands
 * back.
 */
#include "org_flow.h"

#include "route_helpers.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tessiva {

namespace {

// A missing, null or non-string field reads as empty text, so the filter below can drop such a
// task instead of throwing on it.
std::string text_of(const Json& row, const char* key) {
  return row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : "";
}

}  // namespace

ravo::Result<Json> live_flow(HubStore& store, const LiveFlowQuery& query) {
  TaskQuery tasks_query{query.network_id, std::nullopt, std::nullopt, std::nullopt, 1000,
                        std::nullopt,     std::nullopt};
  Json tasks = TRY(store.query_tasks(tasks_query));
  // Task times read "YYYY-MM-DDTHH:MM:SSZ", so text order is time order.
  std::string oldest = iso_time(now_ms() - query.window_minutes * 60000).substr(0, 19) + "Z";
  std::pair<std::string, std::string> after;
  if (query.since) {
    // "T|a" splits into time T and id a. Without a bar the whole text is the time and the id is
    // empty, so tasks of that same second still count as newer.
    auto bar = query.since->find('|');
    after = {query.since->substr(0, bar),
             bar == std::string::npos ? "" : query.since->substr(bar + 1)};
  }
  std::vector<Json> picked;
  for (const auto& task : tasks) {
    std::string from = text_of(task, "from_name");
    std::string to = text_of(task, "to_name");
    std::string at = text_of(task, "created_at");
    // An empty created_at sorts before any time, so an undated task is dropped here too.
    if (from.empty() || to.empty() || from == to || from == "scheduler" || at < oldest) continue;
    std::pair<std::string, std::string> key{at, text_of(task, "task_id")};
    // Pairs compare by time, then id: a task of the cursor's own second passes only with a greater
    // id.
    if (query.since && key <= after) continue;
    picked.push_back(task);
  }
  std::sort(picked.begin(), picked.end(), [](const Json& a, const Json& b) {
    return std::pair(text_of(a, "created_at"), text_of(a, "task_id")) >
           std::pair(text_of(b, "created_at"), text_of(b, "task_id"));
  });
  // The list is newest first, so the cut drops the oldest.
  if (static_cast<int64_t>(picked.size()) > query.limit) {
    picked.resize(static_cast<size_t>(query.limit));
  }
  Json events = Json::array();
  std::map<std::pair<std::string, std::string>, int64_t> counts;
  std::vector<std::pair<std::string, std::string>> order;
  for (const auto& task : picked) {
    std::pair<std::string, std::string> edge{text_of(task, "from_name"), text_of(task, "to_name")};
    // The count is 0 only at a pair's first sight, so order holds each pair once, by its newest
    // task. A→B, C→D, A→B gives two edges with counts 2 and 1.
    if (counts[edge]++ == 0) order.push_back(edge);
    events.push_back(Json{{"task_id", task["task_id"]},
                          {"from_name", edge.first},
                          {"to_name", edge.second},
                          {"status", task["status"]},
                          {"created_at", task["created_at"]},
                          {"completed_at", task.value("updated_at", Json(nullptr))},
                          {"content", task["content"]},
                          {"result", task.value("result", Json(nullptr))},
                          {"meta_json", task.value("meta_json", Json(nullptr))}});
  }
  Json edges = Json::array();
  for (const auto& edge : order) {
    edges.push_back(
        Json{{"from_name", edge.first}, {"to_name", edge.second}, {"count", counts[edge]}});
  }
  Json out{{"events", std::move(events)},
           {"edges", std::move(edges)},
           {"window_minutes", query.window_minutes}};
  // With nothing new the caller gets its own cursor back and keeps its place.
  if (!picked.empty()) {
    out["cursor"] = text_of(picked.front(), "created_at") + "|" +
                    text_of(picked.front(), "task_id");
  } else if (query.since) {
    out["cursor"] = *query.since;
  } else {
    out["cursor"] = nullptr;
  }
  return out;
}

}  // namespace tessiva
