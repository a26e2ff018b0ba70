// The one-click Codex install on a daemon's machine (POST and GET
// /api/nodes/{daemon}/runtime-install[/{rid}]). A start answers a request
// in "installing"; each read moves it on, to "verifying" and then to
// "succeeded" (the daemon's Codex readiness becomes "ready", or
// "not_logged_in") or "failed". Daemon test fields steer it:
// `standin_install` "no_request_id", "stay_installing", "forbidden" (403)
// or "unsupported" (501); `standin_install_error` the code it fails with;
// `standin_install_login` true to end signed out.
#include "route_helpers.h"
#include "routes.h"

#include <atomic>
#include <map>
#include <mutex>

namespace tessiva {

namespace {

// Plays a runtime install that moves forward by being read, with no real work behind it. A start
// stores a request in one process-wide table under a mutex; each later read raises that request's
// count, and state_of turns the count and the daemon's test fields into the reported state. Both
// handlers first pass daemon_for, which settles whether the caller may see the daemon. The read
// that reaches success also writes the outcome into the daemon's own fields, where other parts of
// the hub can find it.
struct InstallRequest {
  std::string request_id;
  std::string daemon_id;
  // Stays 0 until the first GET.
  int reads = 0;
};

// The lock guards by_id, which several request threads may use at once. Entries are not removed,
// so a finished request can still be read.
struct InstallRequests {
  std::mutex lock;
  std::map<std::string, InstallRequest> by_id;
};

// Built on first use, which C++ makes thread-safe for a local static.
InstallRequests& requests() {
  static InstallRequests r;
  return r;
}

// The daemon and its knobs, once the caller may see it; none after answering.
std::optional<Json> daemon_for(HubContext& ctx, const Principal& who, const std::string& daemon_id,
                               httplib::Response& res) {
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  auto home = ctx.store.load()->node_network(daemon_id);
  if (!home) {
    reply_internal(res, home.error());
    return std::nullopt;
  }
  // An unknown daemon and one in a network the caller cannot see get the same 404.
  if (!*home || !contains(*networks, **home)) {
    reply_json(res, 404, Json{{"ok", false}, {"error", "daemon_not_found"}});
    return std::nullopt;
  }
  auto fields = ctx.store.load()->node_fields(daemon_id);
  if (!fields) {
    reply_internal(res, fields.error());
    return std::nullopt;
  }
  // The refusal knobs are looked at after the visibility check, so an outsider gets the 404 even
  // for a daemon set to "forbidden".
  const std::string knob = fields->value("standin_install", std::string());
  if (knob == "forbidden") {
    reply_json(res, 403, Json{{"ok", false}, {"error", "forbidden"}});
    return std::nullopt;
  }
  if (knob == "unsupported") {
    reply_error(res, 501, "not implemented");
    return std::nullopt;
  }
  return *fields;
}

// Count 0 gives "installing", 1 "verifying", 2 and above the end state. Since GET counts before
// asking, 0 shows up only in the reply to a start. An error code takes effect at 2, so a failing
// install still passes through "verifying".
Json state_of(const InstallRequest& request, const Json& fields) {
  Json reply{{"ok", true}, {"request_id", request.request_id}};
  const std::string error = fields.value("standin_install_error", std::string());
  if (fields.value("standin_install", std::string()) == "stay_installing" || request.reads == 0) {
    reply["state"] = "installing";
    reply["stage"] = "download";
  } else if (request.reads == 1) {
    reply["state"] = "verifying";
    reply["stage"] = "verify";
  } else if (!error.empty()) {
    reply["state"] = "failed";
    reply["error_code"] = error;
  } else {
    reply["state"] = "succeeded";
    reply["version"] = "0.41.0";
  }
  return reply;
}

void handle_post(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto segments = raw_segments_after(req, "/api/nodes/");
  if (segments.size() != 2) return reply_error(res, 404, "not found");
  auto body = read_json_body(req, res);
  if (!body) return;
  auto fields = daemon_for(ctx, *who, segments[0], res);
  if (!fields) return;
  const std::string action = body->value("action", std::string());
  // Shared by both kinds of id, so a recheck may get "rck_1" and the next start "rti_2". Atomic
  // because handlers can run on several threads.
  static std::atomic<int> counter{0};
  // The host measures again at once; the list shows what it found.
  if (action == "recheck") {
    return reply_ok(res, Json{{"ok", true},
                              {"request_id", "rck_" + std::to_string(++counter)},
                              {"state", "succeeded"}});
  }
  if (action != "start" || body->value("runtime", std::string()) != "codex") {
    return reply_json(res, 400, Json{{"ok", false}, {"error_code", "unsupported_runtime"}});
  }
  // Answers without an id and stores no request, so a client can be tested against a reply it
  // cannot follow up.
  if (fields->value("standin_install", std::string()) == "no_request_id") {
    return reply_ok(res, Json{{"ok", true}});
  }
  InstallRequest request{"rti_" + std::to_string(++counter), segments[0], 0};
  {
    std::lock_guard guard(requests().lock);
    requests().by_id[request.request_id] = request;
  }
  reply_ok(res, state_of(request, *fields));
}

void handle_get(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto segments = raw_segments_after(req, "/api/nodes/");
  if (segments.size() != 3) return reply_error(res, 404, "not found");
  auto fields = daemon_for(ctx, *who, segments[0], res);
  if (!fields) return;
  // A copy taken under the lock, so the slower work below runs without holding it.
  InstallRequest request;
  {
    std::lock_guard guard(requests().lock);
    auto it = requests().by_id.find(segments[2]);
    // The daemon must match as well, so an id cannot be read through another daemon's path.
    if (it == requests().by_id.end() || it->second.daemon_id != segments[0]) {
      return reply_json(res, 404, Json{{"ok", false}, {"error", "request_not_found"}});
    }
    request = it->second;
    ++it->second.reads;
  }
  // Each read is one step further, as a daemon reporting its progress.
  ++request.reads;
  Json reply = state_of(request, *fields);
  if (reply["state"] == "succeeded") {
    // Starts from the present readiness so that entries of other runtimes survive the write.
    Json readiness = fields->value("runtime_readiness", Json::object());
    if (!readiness.is_object()) readiness = Json::object();
    const bool signed_out = fields->value("standin_install_login", false) == true;
    readiness["codex-app-server"] = Json{{"state", signed_out ? "not_logged_in" : "ready"},
                                         {"ok", !signed_out},
                                         {"version", "0.41.0"}};
    Json supported = fields->value("runtimes_supported", Json::array());
    // Adds the runtime only once, as every further read after success comes through here again. A
    // value that is not an array is written back as it was.
    if (supported.is_array() && std::find(supported.begin(), supported.end(),
                                          Json("codex-app-server")) == supported.end()) {
      supported.push_back("codex-app-server");
    }
    // Written before the reply, so a client that sees "succeeded" can read the new readiness at
    // once. If the write fails, the client gets an error instead.
    auto merged = ctx.store.load()->merge_node_fields(
        segments[0], Json{{"runtime_readiness", readiness}, {"runtimes_supported", supported}});
    if (!merged) return reply_internal(res, merged.error());
  }
  reply_ok(res, std::move(reply));
}

}  // namespace

// Each [^/]+ takes one path segment, which is why the handlers expect two segments for a start and
// three for a read.
void add_runtime_install_routes(httplib::Server& http, HubContext& ctx) {
  http.Post(
      R"(/api/nodes/[^/]+/runtime-install)",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_post(ctx, req, res); });
  http.Get(
      R"(/api/nodes/[^/]+/runtime-install/[^/]+)",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_get(ctx, req, res); });
}

}  // namespace tessiva
