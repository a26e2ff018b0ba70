// The session control of OpenCode nodes (POST /api/node-session-control and
// the read of one request): the Hub queues a state read or a background
// request for the node's bridge; a request reads "pending" once, then
// "done" with the node's session state. Node test fields steer it:
// `standin_session_state` (the state the node reports), and
// `standin_session_control` "already_idle", "expired" or "missing" (no such
// endpoint on this Hub: 404).
#include "route_helpers.h"
#include "routes.h"

#include <chrono>
#include <map>
#include <mutex>
#include <random>

namespace tessiva {

namespace {

// Stands in for the queue between the Hub and a node's bridge. A POST checks the caller, the body
// and the node, files a request under a fresh id and answers "pending"; a GET finds the request by
// that id, counts the read and makes up the answer from that count and the node's current test
// fields. Nothing runs in the background, so a request moves along only by being read. The request
// map is a function static shared by the whole process and guarded by its own mutex, and no entry
// is removed from it.
struct ControlRequest {
  std::string request_id;
  std::string network_id;
  std::string node_id;
  std::string operation;
  int reads = 0;
};

struct ControlRequests {
  std::mutex lock;
  std::map<std::string, ControlRequest> by_id;
};

ControlRequests& requests() {
  static ControlRequests r;
  return r;
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Builds an id such as bg_1700000000000_ followed by 12 random characters; every operation but
// "background" gets the sc_ prefix. The generator is one static for all threads and changes with
// each draw, so the lock has to cover the whole loop.
std::string request_id_for(const std::string& operation) {
  static std::mt19937_64 random{std::random_device{}()};
  static std::mutex lock;
  std::lock_guard guard(lock);
  static constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tail;
  for (int i = 0; i < 12; ++i) tail += kChars[random() % kChars.size()];
  return (operation == "background" ? "bg_" : "sc_") + std::to_string(now_ms()) + "_" + tail;
}

// A seeded object is returned untouched, and active then counts for nothing. Otherwise active sets
// both flags, and the binding id takes at most the first 20 characters of the node id.
Json session_state(const Json& fields, const std::string& node_id, bool active) {
  auto seeded = fields.find("standin_session_state");
  if (seeded != fields.end() && seeded->is_object()) return *seeded;
  return Json{{"session_id", "ses_standin"},
              {"binding_id", "bind_" + node_id.substr(0, std::min<size_t>(node_id.size(), 20))},
              {"supported", true},
              {"active", active},
              {"can_request_background", active},
              {"observed_at", now_ms()}};
}

// The node and its knobs, once the caller may act on it.
std::optional<Json> node_for(HubContext& ctx, const Principal& who, const std::string& network_id,
                             const std::string& node_id, httplib::Response& res) {
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  if (!contains(*networks, network_id)) {
    reply_json(res, 403, Json{{"ok", false}, {"error", "permission_denied"}});
    return std::nullopt;
  }
  // An empty home means an unknown node; it gets the same 404 as a node of another network, so the
  // answer doesn't tell the two apart.
  auto home = ctx.store.load()->node_network(node_id);
  if (!home) {
    reply_internal(res, home.error());
    return std::nullopt;
  }
  if (!*home || **home != network_id) {
    reply_json(res, 404, Json{{"ok", false}, {"error", "node_not_found"}});
    return std::nullopt;
  }
  auto fields = ctx.store.load()->node_fields(node_id);
  if (!fields) {
    reply_internal(res, fields.error());
    return std::nullopt;
  }
  if (fields->value("standin_session_control", std::string()) == "missing") {
    reply_error(res, 404, "not found");
    return std::nullopt;
  }
  return *fields;
}

void handle_enqueue(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  const std::string network_id = body->value("network_id", std::string());
  const std::string node_id = body->value("node_id", std::string());
  const std::string operation = body->value("operation", std::string());
  if (network_id.empty() || node_id.empty() ||
      (operation != "state" && operation != "background")) {
    return reply_json(res, 400, Json{{"ok", false}, {"error", "invalid_request"}});
  }
  if (operation == "background") {
    // On this mutable Json, operator[] adds a missing key as null, so an absent id fails is_string
    // just like one of the wrong type.
    auto expected = body->find("expected");
    if (expected == body->end() || !expected->is_object() ||
        !(*expected)["session_id"].is_string() || !(*expected)["binding_id"].is_string()) {
      return reply_json(res, 400, Json{{"ok", false}, {"error", "expected_required"}});
    }
  }
  auto fields = node_for(ctx, *who, network_id, node_id, res);
  if (!fields) return;
  ControlRequest request{request_id_for(operation), network_id, node_id, operation, 0};
  {
    std::lock_guard guard(requests().lock);
    requests().by_id[request.request_id] = request;
  }
  reply_ok(res, Json{{"ok", true}, {"request_id", request.request_id}, {"status", "pending"}});
}

void handle_read(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto segments = raw_segments_after(req, "/api/node-session-control/");
  if (segments.size() != 1) return reply_error(res, 404, "not found");
  const std::string network_id = raw_query_value(req, "network_id").value_or("");
  ControlRequest request;
  {
    // An unknown id and an id queued for another network get the same 404. The request is copied
    // with the count before this read, then the stored count goes up, so the first read sees 0 and
    // the next sees 1. The block frees the lock before node_for goes to the store.
    std::lock_guard guard(requests().lock);
    auto it = requests().by_id.find(segments[0]);
    if (it == requests().by_id.end() || it->second.network_id != network_id) {
      return reply_json(res, 404, Json{{"ok", false}, {"error", "request_not_found"}});
    }
    request = it->second;
    ++it->second.reads;
  }
  auto fields = node_for(ctx, *who, network_id, request.node_id, res);
  if (!fields) return;
  // The knob is read afresh on each read, so a test can change the outcome between two of them;
  // "expired" shows from the second read on.
  const std::string knob = fields->value("standin_session_control", std::string());
  Json reply{{"ok", true}, {"request_id", request.request_id}};
  if (request.reads == 0) {
    reply["status"] = "pending";
  } else if (knob == "expired") {
    reply["status"] = "expired";
  } else {
    const bool idle = knob == "already_idle";
    // Active comes out true only for a plain state request; a background request gives false, and
    // "already_idle" gives false for both.
    Json result{
        {"state", session_state(*fields, request.node_id, !idle && request.operation == "state")}};
    if (request.operation == "background")
      result["outcome"] = idle ? "already_idle" : "request_processed";
    reply["status"] = "done";
    reply["result"] = std::move(result);
  }
  reply_ok(res, std::move(reply));
}

}  // namespace

void add_session_control_routes(httplib::Server& http, HubContext& ctx) {
  http.Post("/api/node-session-control",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_enqueue(ctx, req, res);
            });
  http.Get(
      R"(/api/node-session-control/[^/]+)",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_read(ctx, req, res); });
}

}  // namespace tessiva
