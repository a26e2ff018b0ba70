/*
 * Serves a two-step exchange: one tool files a request for a node and hands back an id, the other
 * turns that id into the catalogue held in the node's fields. Requests are kept in a process-wide
 * map behind a mutex, so an id is known only to the process that issued it. Both steps check the
 * caller's membership in the node's network. The second step answers pending until the request has
 * been read back as many times as the node's fields ask.
 */
#include "mcp_opencode_catalog.h"

#include "route_helpers.h"

#include "common/uuid.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace tessiva {

namespace {

constexpr const char* kRead = "read_opencode_catalog";
constexpr const char* kGet = "get_opencode_catalog";

struct Asked {
  std::string node_id;
  std::string network_id;
  // Counts the read-backs that found this request, including one then refused for lack of
  // membership.
  int64_t reads = 0;
};

struct State {
  std::mutex lock;
  std::map<std::string, Asked> requests;
};

// The static is built on first use, which C++ makes thread-safe, and is then shared by the request
// threads.
State& state() {
  static State s;
  return s;
}

ToolAnswer answer(const Json& body) { return ToolAnswer{compact_json(body), false}; }
// A refusal is an ordinary answer with the error in its JSON body; the true flag is kept for
// internal failures.
ToolAnswer refusal(std::string_view code) { return answer(Json{{"ok", false}, {"error", code}}); }

// A missing or non-string argument reads as empty, so callers need only one test for both.
std::string text_arg(const Json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t integer_field(const Json& fields, const char* name, int64_t fallback) {
  auto it = fields.find(name);
  return it != fields.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}

// The caller must be a member of the node's network.
std::optional<std::string> member_network(HubContext& ctx, const Principal& who,
                                          const std::string& node_id, ToolAnswer& refused) {
  HubStore& store = *ctx.store.load();
  auto home = store.node_network(node_id);
  // An empty outer result and an empty inner one lead to the same refusal, so the caller cannot
  // tell them apart.
  if (!home || !*home) {
    refused = refusal("node_not_found");
    return std::nullopt;
  }
  auto role = store.member_role(**home, who.user_id);
  if (!role || !*role) {
    refused = refusal("permission_denied");
    return std::nullopt;
  }
  return **home;
}

}  // namespace

bool is_opencode_catalog_tool(const std::string& tool) { return tool == kRead || tool == kGet; }

Json opencode_catalog_tool_list() {
  Json read_props{{"daemon_node_id", Json{{"type", "string"}}},
                  {"node_id", Json{{"type", "string"}}},
                  {"network_id", Json{{"type", "string"}}}};
  Json get_props{{"request_id", Json{{"type", "string"}}},
                 {"network_id", Json{{"type", "string"}}}};
  return Json::array(
      {Json{{"name", kRead},
            {"description", "Ask a node's daemon for its OpenCode model catalogue"},
            {"inputSchema", Json{{"type", "object"}, {"properties", std::move(read_props)}}}},
       Json{{"name", kGet},
            {"description", "Read an OpenCode catalogue request back"},
            {"inputSchema", Json{{"type", "object"}, {"properties", std::move(get_props)}}}}});
}

ToolAnswer opencode_catalog_call(HubContext& ctx, const Principal& who, const std::string& tool,
                                 const Json& args) {
  if (!args.is_object()) return refusal("invalid_arguments");
  if (who.kind != TokenKind::user) return refusal("user_token_required");
  ToolAnswer refused;
  if (tool == kRead) {
    const std::string node_id = text_arg(args, "node_id");
    if (node_id.empty() || text_arg(args, "daemon_node_id").empty()) {
      return refusal("node_id_required");
    }
    auto network = member_network(ctx, who, node_id, refused);
    if (!network) return refused;
    auto request_id = ravo::random_uuid_v4();
    if (!request_id) return ToolAnswer{"internal_error: no request id", true};
    State& s = state();
    std::lock_guard guard(s.lock);
    s.requests["occ_" + *request_id] = Asked{node_id, *network, 0};
    return answer(Json{{"ok", true}, {"request_id", "occ_" + *request_id}, {"status", "pending"}});
  }
  const std::string request_id = text_arg(args, "request_id");
  Asked asked;
  {
    // The lock covers only the map access. It is released before the store calls and the sleep
    // below, so a delayed read-back does not hold up other requests.
    State& s = state();
    std::lock_guard guard(s.lock);
    auto found = s.requests.find(request_id);
    if (found == s.requests.end()) return refusal("request_not_found");
    // Copied before the increment, so asked.reads is the number of earlier read-backs. With
    // standin_catalog_pending_reads at 2, the first two calls see 0 and 1 and get pending; the
    // third sees 2 and gets the catalogue.
    asked = found->second;
    ++found->second.reads;
  }
  // Membership is looked up afresh, so a person who left the network after asking is refused here.
  auto network = member_network(ctx, who, asked.node_id, refused);
  if (!network) return refused;
  auto fields = ctx.store.load()->node_fields(asked.node_id);
  if (!fields) return ToolAnswer{"internal_error: storage failure", true};
  // An absent or non-integer field means no delay, and a negative one is skipped as well.
  const int64_t delay = integer_field(*fields, "standin_catalog_delay_ms", 0);
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (asked.reads < integer_field(*fields, "standin_catalog_pending_reads", 0)) {
    return answer(Json{{"ok", true}, {"request_id", request_id}, {"status", "pending"}});
  }
  // A node without the field still yields a ready snapshot, with both lists empty.
  Json snapshot = fields->value("opencode_catalog",
                                Json{{"providers", Json::array()}, {"models", Json::array()}});
  return answer(Json{{"ok", true},
                     {"request_id", request_id},
                     {"status", "ready"},
                     {"snapshot", std::move(snapshot)}});
}

}  // namespace tessiva
