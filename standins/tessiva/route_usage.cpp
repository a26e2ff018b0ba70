// Model-token usage of a network's nodes: the ranking over a period, one
// node's models, the 24-hour and 7-day windows the agent lists show, and the
// hourly and daily series of one node; plus the test route that records
// usage as agents would report it.
#include "route_helpers.h"
#include "routes.h"

#include <map>
#include <mutex>
#include <set>

namespace tessiva {

namespace {

// Networks whose replies leave the windows out (test route "windows":
// false), so that a client's fall-back read for the 7-day window is seen.
std::mutex windowless_mutex;
// Read and changed only under windowless_mutex: handle_standin_usage inserts and erases,
// handle_usage asks through windows_off. A network that is not in the set gets its windows, so an
// empty set means normal replies everywhere.
std::set<std::string> windowless_networks;

// The lock covers the lookup alone. handle_usage asks once per request and keeps the answer, so
// one reply cannot mix both settings.
bool windows_off(const std::string& network) {
  std::lock_guard lock(windowless_mutex);
  return windowless_networks.contains(network);
}

// What one caller may read. A default Scope is the widest one, so a failed lookup must return
// nullopt and never Scope{}. nodes counts only while whole_network is false; an empty set then
// means that no node is visible.
struct Scope {
  bool whole_network = true;
  std::set<std::string> nodes;
};

// Owners, admins and members who see every agent read the whole network;
// anyone else only the nodes granted to them.
std::optional<Scope> scope_of(HubContext& ctx, const Principal& who, const std::string& network,
                              httplib::Response& res) {
  HubStore& store = *ctx.store.load();
  auto rows = store.network_rows(who.user_id);
  if (!rows) {
    reply_internal(res, rows.error());
    return std::nullopt;
  }
  // Points into rows, so rows must stay alive and unchanged while row is in use.
  const NetworkRow* row = nullptr;
  for (const auto& r : *rows) {
    if (r.network_id == network) row = &r;
  }
  if (!row) {
    reply_error(res, 403, "forbidden");
    return std::nullopt;
  }
  if (row->role == "owner" || row->role == "admin" || row->agent_access == "all") return Scope{};
  auto grants = store.member_grants(network, who.user_id, "agent");
  if (!grants) {
    reply_internal(res, grants.error());
    return std::nullopt;
  }
  // Starts with nothing visible and only adds. A caller without grants gets an empty node list
  // with status 200, not an error.
  Scope scope{false, {}};
  if (*grants) {
    const Json& body = **grants;
    // The grants document can widen access to the whole network by itself, even when the network
    // row did not say "all".
    if (body.value("agent_access", std::string()) == "all") return Scope{};
    if (body.contains("grants") && body["grants"].is_array()) {
      for (const auto& g : body["grants"]) {
        // A malformed grant is passed over; it narrows what the caller sees instead of failing the
        // request.
        if (g.is_object() && g.contains("node_id") && g["node_id"].is_string()) {
          scope.nodes.insert(g["node_id"].get<std::string>());
        }
      }
    }
  }
  return scope;
}

// Only the exact texts "1" and "true" switch a flag on. "TRUE", "yes", an empty value and a
// missing parameter all read as off.
bool flag(const httplib::Request& req, std::string_view name) {
  auto value = raw_query_value(req, name);
  return value && (*value == "1" || *value == "true");
}

// Copies the usage fields that the row has; a missing one stays missing and does not become 0.
// node_id and alias are left out, so callers put them in themselves.
Json counts_only(const Json& row) {
  Json out = Json::object();
  for (const char* key : {"input_tokens", "output_tokens", "cache_read_tokens", "turns", "cost_usd",
                          "models", "first_hour", "last_hour"}) {
    if (row.contains(key)) out[key] = row[key];
  }
  return out;
}

void handle_usage(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto wanted = raw_query_value(req, "network_id");
  // An empty ?network_id= counts as absent, so the choice falls back to the network of the
  // caller's token.
  if (wanted && wanted->empty()) wanted.reset();
  auto network = target_network(ctx, *who, wanted ? wanted : who->network_id, res);
  if (!network) return;
  auto since_text = raw_query_value(req, "since_hours").value_or("");
  // The text must match exactly, and 0 marks anything else. "168" gives 168, while "0168", "48"
  // and a missing parameter end in the 400 below.
  int64_t since_hours = since_text == "24"    ? 24
                        : since_text == "168" ? 168
                        : since_text == "720" ? 720
                                              : 0;
  if (since_hours == 0) return reply_error(res, 400, "invalid since_hours");
  auto node = raw_query_value(req, "node_id");
  if (node && node->empty()) node.reset();
  // On nullopt scope_of has already written the error reply, so nothing more may be sent here.
  auto scope = scope_of(ctx, *who, *network, res);
  if (!scope) return;
  // Asking for an ungranted node by name is refused. Without node_id the same node's rows are just
  // dropped by in_scope.
  if (node && !scope->whole_network && !scope->nodes.contains(*node)) {
    return reply_error(res, 403, "forbidden");
  }
  HubStore& store = *ctx.store.load();
  // The store queries are not told the scope, so each per-node row has to pass this filter before
  // it enters the reply.
  auto in_scope = [&](const Json& row) {
    return scope->whole_network || scope->nodes.contains(row["node_id"].get<std::string>());
  };
  auto totals = store.token_usage_totals(*network, since_hours, node, false);
  if (!totals) return reply_internal(res, totals.error());
  bool with_windows = flag(req, "include_windows") && !windows_off(*network);
  std::map<std::string, Json> windows;
  Json top_windows = Json::object();
  if (with_windows) {
    // The hours are fixed and do not follow since_hours: a request for 720 still gets a 24-hour
    // and a 168-hour window. Each row is kept twice, under its node for the nodes list and in a
    // flat list for the top-level windows.
    for (auto [key, hours] : {std::pair{"h24", 24}, std::pair{"d7", 168}}) {
      auto window = store.token_usage_totals(*network, hours, node, false);
      if (!window) return reply_internal(res, window.error());
      Json list = Json::array();
      for (const auto& row : *window) {
        if (!in_scope(row)) continue;
        // operator[] creates the node's entry on first use. A node returned for 168 hours but not
        // for 24 ends up with d7 alone.
        windows[row["node_id"].get<std::string>()][key] = counts_only(row);
        Json entry = Json{{"node_id", row["node_id"]}, {"alias", row["alias"]}};
        entry.update(counts_only(row));
        list.push_back(std::move(entry));
      }
      top_windows[key] = Json{{"network_id", *network}, {"nodes", std::move(list)}};
    }
  }
  Json nodes = Json::array();
  for (auto& row : *totals) {
    if (!in_scope(row)) continue;
    Json out = Json{{"node_id", row["node_id"]}, {"network_id", *network}, {"alias", row["alias"]}};
    out.update(counts_only(row));
    // The map stays empty when windows are off, so the field is then absent. A node found in a
    // window but not in totals shows up only in the top-level lists, for example with
    // since_hours=24 and usage three days old.
    auto found = windows.find(row["node_id"].get<std::string>());
    if (found != windows.end()) out["windows"] = found->second;
    nodes.push_back(std::move(out));
  }
  Json body{{"network_id", *network},
            {"since_hours", since_hours},
            {"node_id", node.value_or("")},
            {"nodes", std::move(nodes)}};
  if (scope->whole_network) {
    body["scope"] = Json{{"level", "network"}};
  } else {
    // Counts the granted nodes, not the rows: three grants of which one has usage give 3 beside a
    // single entry in nodes.
    body["scope"] = Json{{"level", "scoped"}, {"visible_node_count", scope->nodes.size()}};
  }
  if (with_windows) body["windows"] = std::move(top_windows);
  // The breakdown needs a node; without one the flag is ignored. The node was checked against the
  // scope above, so these rows need no in_scope.
  if (node && flag(req, "include_breakdown")) {
    auto models = store.token_usage_totals(*network, since_hours, node, true);
    if (!models) return reply_internal(res, models.error());
    body["by_model"] = models.release_value();
  }
  // A scoped reader's series are of one granted node only.
  if (flag(req, "include_series") && (node || scope->whole_network)) {
    // The last argument selects hourly (false) or daily (true) points. An unset node asks for the
    // whole network, which the condition above allows only to readers of all of it. since_hours
    // plays no part here.
    auto hourly = store.token_usage_series(*network, node, false);
    if (!hourly) return reply_internal(res, hourly.error());
    auto daily = store.token_usage_series(*network, node, true);
    if (!daily) return reply_internal(res, daily.error());
    body["hourly_24h"] = hourly.release_value();
    body["daily_30d"] = daily.release_value();
  }
  reply_ok(res, std::move(body));
}

// True for a non-negative integer, or for an absent field that is not required. 3.0 and "3" fail
// the type test. An unsigned value beyond the int64_t range turns negative in the conversion and
// fails too: 18446744073709551615 becomes -1.
bool count_field(const nlohmann::json& row, const char* key, bool required) {
  if (!row.contains(key)) return !required;
  const auto& v = row[key];
  return v.is_number_integer() && v.get<int64_t>() >= 0;
}

void handle_standin_usage(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object()) return reply_error(res, 400, "body must be an object");
  auto wanted = optional_string_field(*body, "network_id");
  if (!wanted) return reply_error(res, 400, wanted.error());
  auto network = target_network(ctx, *who, *wanted, res);
  if (!network) return;
  // Without "rows" the list is empty, so a request can change just the windows setting.
  const auto rows = body->value("rows", nlohmann::json::array());
  if (!rows.is_array()) return reply_error(res, 400, "rows must be a list");
  // All rows are checked before any is stored, so one bad row leaves the usage untouched.
  for (const auto& row : rows) {
    // The order matters: presence and type are tested before a value is read, as get would throw
    // on a wrong type. hours_ago must stay below 24 * 60 = 1440, so 1439 is the oldest hour
    // accepted, just under 60 days.
    bool ok = row.is_object() && row.contains("node_id") && row["node_id"].is_string() &&
              !row["node_id"].get<std::string>().empty() && row.contains("model") &&
              row["model"].is_string() && count_field(row, "hours_ago", true) &&
              row["hours_ago"].get<int64_t>() < 24 * 60 && count_field(row, "input_tokens", true) &&
              count_field(row, "output_tokens", true) &&
              count_field(row, "cache_read_tokens", false) && count_field(row, "turns", false) &&
              (!row.contains("alias") || row["alias"].is_string()) &&
              (!row.contains("cost_usd") ||
               (row["cost_usd"].is_number() && row["cost_usd"].get<double>() >= 0));
    if (!ok) return reply_error(res, 400, "invalid usage row");
  }
  // The rows go through text to become the Json type handed to the store.
  auto added = ctx.store.load()->add_token_usage(*network, Json::parse(rows.dump()));
  if (!added) return reply_internal(res, added.error());
  // Reached only once the rows are stored. A missing or non-boolean "windows" keeps the earlier
  // setting, and repeating the same value changes nothing.
  if (body->contains("windows") && (*body)["windows"].is_boolean()) {
    std::lock_guard lock(windowless_mutex);
    if ((*body)["windows"].get<bool>()) {
      windowless_networks.erase(*network);
    } else {
      windowless_networks.insert(*network);
    }
  }
  reply_ok(res, Json{{"network_id", *network}, {"rows", rows.size()}});
}

}  // namespace

void add_usage_routes(httplib::Server& http, HubContext& ctx) {
  // The handlers hold ctx by reference, so it must outlive the server.
  http.Get("/api/token-usage", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_usage(ctx, req, res);
  });
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/token-usage",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_standin_usage(ctx, req, res);
            });
}

}  // namespace tessiva
