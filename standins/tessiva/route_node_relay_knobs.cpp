/*
 * Keeps the switches with which a test makes the simulated relay refuse, purge, hold or lose its
 * long poll. handle_refusals writes them from a POST body, and the four query functions read them
 * while relay calls are served. They share one RelayKnobs behind a mutex that is held briefly in
 * each function, so a change applies from the next query on.
 */
#include "node_relay_knobs.h"

#include "context_state.h"
#include "route_helpers.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace tessiva {

namespace {

struct RelayKnobs {
  std::mutex mutex;
  // node id -> tool ("" for every tool) -> refusal code
  std::map<std::string, std::map<std::string, std::string>> refusals;
  // Membership is the flag: a node in the set has the behaviour on, and erasing its id turns it
  // off.
  std::set<std::string> purging;  // node ids
  std::set<std::string> holding;  // node ids
  std::optional<int> long_poll_status;
};

RelayKnobs& knobs_of(const HubContext& ctx) { return context_state<RelayKnobs>(ctx); }

// {node_id, tool?, error: code | null} sets or clears one node's refusal,
// {node_id, purge: bool} has its answers purged at once;
// {node_id, hold: bool} keeps its requests unanswered, or lets them go;
// {long_poll_status: 404 | 405 | 501 | null} breaks or mends the long poll.
void handle_refusals(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  RelayKnobs& knobs = knobs_of(ctx);
  // This part is applied before node_id is looked at, so it stays in force even if the node part
  // of the same body is refused.
  if (body->contains("long_poll_status")) {
    const auto& value = (*body)["long_poll_status"];
    if (value.is_null()) {
      std::lock_guard lock(knobs.mutex);
      knobs.long_poll_status.reset();
    } else {
      // A value that is no integer becomes 0, which the next check refuses together with the other
      // unsupported codes.
      const int status = value.is_number_integer() ? value.get<int>() : 0;
      if (status != 404 && status != 405 && status != 501)
        return reply_error(res, 400, "long_poll_status must be 404, 405, 501 or null");
      std::lock_guard lock(knobs.mutex);
      knobs.long_poll_status = status;
    }
  }
  if (body->contains("node_id")) {
    auto node_id = string_field(*body, "node_id");
    if (!node_id) return reply_error(res, 400, node_id.error());
    auto tool = optional_string_field(*body, "tool");
    if (!tool) return reply_error(res, 400, tool.error());
    // Both flags are checked before anything is stored for the node, so get<bool> below cannot
    // throw on a wrong type.
    for (const char* flag : {"purge", "hold"}) {
      if (body->contains(flag) && !(*body)[flag].is_boolean())
        return reply_error(res, 400, std::string(flag) + " must be true or false");
    }
    // A missing error and an explicit null both read as null here; flags_only below tells them
    // apart when a flag is sent.
    const auto error = body->value("error", Json());
    if (!error.is_null() && (!error.is_string() || error.get_ref<const std::string&>().empty()))
      return reply_error(res, 400, "error must be a refusal code or null");
    // Only a node of the caller's own networks.
    auto home = ctx.store.load()->node_network(*node_id);
    if (!home) return reply_internal(res, home.error());
    auto networks = visible_networks(ctx, *who, res);
    if (!networks) return;
    if (!*home || std::find(networks->begin(), networks->end(), **home) == networks->end())
      return reply_error(res, 404, "not_found");
    std::lock_guard lock(knobs.mutex);
    const bool flags_only = (body->contains("purge") || body->contains("hold")) &&
                            !body->contains("error");
    for (auto [flag, set] :
         {std::pair{"purge", &knobs.purging}, std::pair{"hold", &knobs.holding}}) {
      if (!body->contains(flag)) continue;
      if ((*body)[flag].get<bool>()) {
        set->insert(*node_id);
      } else {
        set->erase(*node_id);
      }
    }
    // Without this return a body like {node_id, hold: true} would go on with a null error and
    // clear the refusal for every tool.
    if (flags_only) return reply_ok(res, Json::object());
    auto& of_node = knobs.refusals[*node_id];
    if (error.is_null()) {
      // Clears exactly one key. With no tool that is the "" entry, and refusals set for single
      // tools remain.
      of_node.erase(tool->value_or(""));
    } else {
      of_node[tool->value_or("")] = error.get<std::string>();
    }
  }
  reply_ok(res, Json::object());
}

}  // namespace

std::optional<std::string> relay_refusal(const HubContext& ctx, const std::string& node_id,
                                         const std::string& tool) {
  RelayKnobs& knobs = knobs_of(ctx);
  std::lock_guard lock(knobs.mutex);
  auto node = knobs.refusals.find(node_id);
  if (node == knobs.refusals.end()) return std::nullopt;
  // The tool's own entry goes before the "" one. With "" set to "busy" and "read_node_file" set to
  // "gone", reading a file gives "gone" and listing files gives "busy".
  for (const std::string& key : {tool, std::string()}) {
    auto it = node->second.find(key);
    if (it != node->second.end()) return it->second;
  }
  return std::nullopt;
}

bool relay_purges_at_once(const HubContext& ctx, const std::string& node_id) {
  RelayKnobs& knobs = knobs_of(ctx);
  std::lock_guard lock(knobs.mutex);
  return knobs.purging.count(node_id) > 0;
}

bool relay_holds(const HubContext& ctx, const std::string& node_id) {
  RelayKnobs& knobs = knobs_of(ctx);
  std::lock_guard lock(knobs.mutex);
  return knobs.holding.count(node_id) > 0;
}

// An empty result means the long poll works as usual; otherwise it is the HTTP status to answer
// with.
std::optional<int> long_poll_refusal(const HubContext& ctx) {
  RelayKnobs& knobs = knobs_of(ctx);
  std::lock_guard lock(knobs.mutex);
  return knobs.long_poll_status;
}

void add_node_relay_knob_routes(httplib::Server& http, HubContext& ctx) {
  // With no route to set them, the knobs keep their empty defaults and the queries report no
  // refusal, purge or hold.
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/relay-refusals",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_refusals(ctx, req, res);
            });
}

}  // namespace tessiva
