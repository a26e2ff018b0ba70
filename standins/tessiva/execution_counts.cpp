/*
 * Counts the unfinished tasks of the last 24 hours for each recipient, split into executing,
 * queued and waiting, and returns them as one JSON answer with totals. Each row is filtered by
 * status, age and recipient, sorted into one of the three kinds, and added to the entry for its
 * alias and node id. Separately, a store guarded by a mutex keeps at most one ready-made answer
 * per network, which a caller can set, clear and look up.
 */
#include "execution_counts.h"

#include "route_helpers.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

namespace tessiva {

namespace {

constexpr int64_t kDayMs = 86'400'000;
// Any status not listed here counts as unfinished, including one that is missing or unknown.
constexpr std::array<std::string_view, 11> kTerminal = {
    "replied",   "completed", "done",     "failed",      "timeout",   "expired",
    "cancelled", "canceled",  "recalled", "transferred", "superseded"};
constexpr std::array<std::string_view, 3> kWorkingStages = {"thinking", "tool", "responding"};
constexpr std::array<std::string_view, 3> kRunning = {"running", "in_progress", "started"};
constexpr std::array<std::string_view, 2> kDelivered = {"delivered", "acked"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& set, const std::string& value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// A missing key and a value that is not a string both read as "", so callers test only for empty
// text.
std::string text_of(const Json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "YYYY-MM-DD HH:MM:SS", which orders as text.
std::string table_form(std::string text) {
  // Both the 'T' form and the space form end up alike, and whatever follows the seconds is cut
  // off, be it fractions or a zone. Shorter text, even empty, passes through.
  if (auto t = text.find('T'); t != std::string::npos) text[t] = ' ';
  return text.substr(0, 19);
}

// The order is fixed: each value is used as the index into the counts, 0 executing, 1 queued, 2
// waiting.
enum class Kind { executing, queued, waiting };

Kind kind_of(const Json& row) {
  std::string status = text_of(row, "status");
  // Signs of work win over the status: a "delivered" task in stage "tool" is executing, while one
  // with no such sign is waiting. Whatever fits neither is queued.
  if (!text_of(row, "consumed_at").empty() || one_of(kWorkingStages, text_of(row, "stage")) ||
      one_of(kRunning, status)) {
    return Kind::executing;
  }
  return one_of(kDelivered, status) ? Kind::waiting : Kind::queued;
}

}  // namespace

Json execution_counts(const Json& tasks, const std::string& network,
                      const std::optional<std::string>& to_name, int64_t now_ms) {
  std::string since = table_form(iso_time(now_ms - kDayMs));
  // (alias, node id or "") -> executing, queued, waiting; in first-seen order.
  std::vector<std::tuple<std::string, std::string, std::array<int64_t, 3>>> nodes;
  for (const auto& row : tasks) {
    std::string status = text_of(row, "status");
    // A row without a creation time gives "", which sorts before any time and is left out. One
    // created exactly at the limit still counts.
    if (one_of(kTerminal, status) || table_form(text_of(row, "created_at")) < since) continue;
    std::string alias = text_of(row, "to_name");
    if (alias.empty() || (to_name && alias != *to_name)) continue;
    std::string node_id = text_of(row, "to_node_id");
    auto it = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) {
      return std::get<0>(n) == alias && std::get<1>(n) == node_id;
    });
    // Inserting may move the whole vector, so the iterator is taken anew from insert. Tasks for
    // one alias with and without a node id get separate entries.
    if (it == nodes.end()) it = nodes.insert(nodes.end(), {alias, node_id, {0, 0, 0}});
    ++std::get<2>(*it)[static_cast<std::size_t>(kind_of(row))];
  }
  Json list = Json::array();
  std::array<int64_t, 3> totals{0, 0, 0};
  for (const auto& [alias, node_id, counts] : nodes) {
    // The totals are summed from the entries listed, so the two always agree, also when a target
    // name narrows the list.
    for (std::size_t i = 0; i < totals.size(); ++i) totals[i] += counts[i];
    list.push_back(Json{{"alias", alias},
                        {"node_id", node_id.empty() ? Json(nullptr) : Json(node_id)},
                        {"executing", counts[0]},
                        {"queued", counts[1]},
                        {"waiting", counts[2]}});
  }
  return Json{{"version", 1},
              {"network_id", network},
              {"target", to_name ? Json(*to_name) : Json(nullptr)},
              {"nodes", list},
              {"executing", totals[0]},
              {"queued", totals[1]},
              {"waiting", totals[2]},
              {"partial", false},
              {"restricted", false}};
}

void ServedExecution::set(const std::string& network, const std::optional<std::string>& target,
                          const Json& execution) {
  std::lock_guard lock(mutex_);
  // A null answer clears what was kept for the network.
  if (execution.is_null()) {
    served_.erase(network);
  } else {
    served_[network] = Served{target, execution};
  }
}

std::optional<Json> ServedExecution::get(const std::string& network,
                                         const std::optional<std::string>& to_name) const {
  std::lock_guard lock(mutex_);
  auto it = served_.find(network);
  // An answer kept without a target serves every request for the network. One kept for a target
  // serves only that name, so a request without a name does not get it.
  if (it == served_.end() || (it->second.target && it->second.target != to_name)) {
    return std::nullopt;
  }
  return it->second.execution;
}

}  // namespace tessiva
