// Session-source requests of managed source nodes: forking a session into an
// independent child node, the directory of servers, projects and sessions a
// source node offers, and creating a node from a project or session of it.
// Each is a request read back by id; the simulated node answers on the
// second read, so a client sees the request in progress first.
#include "context_state.h"
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <map>
#include <mutex>

namespace tessiva {

namespace {

// Simulates a source node's answers to three kinds of request. handle_post validates the fields,
// settles the caller's network and stores the request; handle_get looks it up by id, kind and
// network and builds the answer from the number of earlier reads. The ids of children and of
// snapshot entries are cut from the request id, so repeated reads agree without anything more
// being stored. Both maps sit behind one mutex, held from the lookup to the reply.
struct SourceRequest {
  std::string kind;  // "fork", "directory", "project_create"
  std::string network_id;
  Json fields;
  int reads = 0;
};

// Every id in intents must be a key of requests, because the repeat path in handle_post reads it
// with at(), which throws on a missing key.
struct SourceState {
  std::mutex mutex;
  std::map<std::string, SourceRequest> requests;
  std::map<std::string, std::string> intents;  // network + "\n" + intent → request id
};

SourceState& state_of(const HubContext& ctx) { return context_state<SourceState>(ctx); }

// The query's network_id wins over the body's. An empty one counts as not given and is reset, so
// target_network gets either a non-empty value or nullopt.
std::optional<std::string> caller_network(HubContext& ctx, const httplib::Request& req,
                                          httplib::Response& res, const std::optional<Json>& body) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return std::nullopt;
  std::optional<std::string> wanted = raw_query_value(req, "network_id");
  if ((!wanted || wanted->empty()) && body && body->contains("network_id") &&
      (*body)["network_id"].is_string()) {
    wanted = (*body)["network_id"].get<std::string>();
  }
  if (wanted && wanted->empty()) wanted.reset();
  return target_network(ctx, *who, wanted, res);
}

// Expects the count from before the current read: it is 0 in the first POST reply and in the first
// GET, and 1 in the second GET, the first to carry the child ids. The expiry is worked out at each
// call, ten minutes (600000 ms) ahead, so it moves with every read.
Json fork_receipt(const std::string& id, const SourceRequest& r) {
  Json out = r.fields;
  out["request_id"] = id;
  out["mode"] = "fork_independent";
  out["status"] = r.reads == 0 ? "evidence_pending" : "registration_confirmed";
  out["expires_at"] = now_ms() + 600000;
  if (r.reads > 0) {
    out["child_node_id"] = "child-" + id.substr(id.size() - 8);
    out["child_session_id"] = "ses_child" + id.substr(id.size() - 8);
  }
  return out;
}

// The id is srcdir_ plus a UUID, so substr(7) drops the seven-character prefix and leaves the
// whole UUID, while the last 12 characters are its final group.
Json directory_snapshot(const std::string& id, bool with_projects) {
  const std::string tail = id.substr(id.size() - 12);
  Json snapshot{{"snapshot_id", "snap_" + tail},
                {"expires_at", now_ms() + 600000},
                {"selection_expires_at", now_ms() + 300000},
                {"lease_kind", "selection"},
                {"completeness", "complete"},
                {"servers", Json::array({Json{{"server_id", "osrv_" + id.substr(7)},
                                              {"title", "本机 OpenCode"}}})},
                {"projects", Json::array()},
                {"sessions", Json::array()}};
  if (with_projects) {
    snapshot["projects"].push_back(Json{{"project_id", "oprj_" + tail},
                                        {"server_id", "osrv_" + id.substr(7)},
                                        {"title", "desktop"}});
    snapshot["sessions"].push_back(Json{{"session_id", "oses_" + tail},
                                        {"project_id", "oprj_" + tail},
                                        {"title", "重构设置页"},
                                        {"activity", "running"}});
  }
  return snapshot;
}

void handle_post(HubContext& ctx, const httplib::Request& req, httplib::Response& res,
                 const std::string& kind) {
  // The body is parsed before the caller is authenticated because caller_network may need the
  // network_id in it.
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network = caller_network(ctx, req, res, *body);
  if (!network) return;
  static const std::map<std::string, std::vector<std::string>> kRequired = {
      {"fork", {"source_node_id", "session_id", "child_name", "intent_id"}},
      {"directory", {"source_node_id", "daemon_node_id"}},
      {"project_create", {"selection_scope", "snapshot_id", "child_name", "intent_id"}}};
  Json fields = Json::object();
  // The first field that is absent, not a string or empty names the error, e.g.
  // invalid_child_name. at() relies on kind being one of the three literals the routes pass.
  for (const auto& name : kRequired.at(kind)) {
    if (!body->contains(name) || !(*body)[name].is_string() ||
        (*body)[name].get<std::string>().empty()) {
      return reply_error(res, 400, "invalid_" + name);
    }
    fields[name] = (*body)[name];
  }
  for (const char* optional : {"server_id", "selection_scope", "project_id"}) {
    if (body->contains(optional)) fields[optional] = (*body)[optional];
  }
  if (kind == "project_create" && body->contains("session_id"))
    fields["session_id"] = (*body)["session_id"];
  // Equal answers mean that both or neither were given; exactly one of the two must be there.
  if (kind == "project_create" && fields.contains("project_id") == fields.contains("session_id")) {
    return reply_error(res, 400, "project_or_session_required");
  }
  if (kind == "fork" && body->value("mode", "") != "fork_independent")
    return reply_error(res, 400, "invalid_mode");
  fields["network_id"] = *network;
  SourceState& state = state_of(ctx);
  // Held to the end, so the intent lookup and the insert are one step and two posts with the same
  // intent can't both create a request.
  std::lock_guard lock(state.mutex);
  // A directory request never copies intent_id into its fields, so it skips this block and each
  // post makes a new request.
  if (fields.contains("intent_id")) {
    auto seen = state.intents.find(*network + "\n" + fields["intent_id"].get<std::string>());
    if (seen != state.intents.end()) {
      const SourceRequest& before = state.requests.at(seen->second);
      // The kind needs no check of its own: fork fields always hold source_node_id and
      // project_create fields never do, so an intent reused across kinds differs here and gets the
      // 409.
      if (before.fields != fields) {
        return reply_json(
            res, 409, Json{{"ok", false}, {"error", "intent_reused"}, {"reason", "intent_reused"}});
      }
      Json again = kind == "fork" ? fork_receipt(seen->second, before)
                                  : Json{{"request_id", seen->second}, {"status", "pending"}};
      again["ok"] = true;
      return reply_json(res, 200, again);
    }
  }
  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return reply_internal(res, uuid.error());
  const std::string id = (kind == "fork"        ? "srcfork_"
                          : kind == "directory" ? "srcdir_"
                                                : "srcnew_") +
                         *uuid;
  state.requests[id] = SourceRequest{kind, *network, fields, 0};
  if (fields.contains("intent_id"))
    state.intents[*network + "\n" + fields["intent_id"].get<std::string>()] = id;
  if (kind == "fork") return reply_ok(res, fork_receipt(id, state.requests[id]));
  reply_ok(res,
           Json{{"request_id", id},
                {"status", "pending"},
                {"session_creation", kind == "project_create" ? Json("queued") : Json(nullptr)}});
}

void handle_get(HubContext& ctx, const httplib::Request& req, httplib::Response& res,
                const std::string& kind, const std::string& prefix) {
  auto segments = raw_segments_after(req, prefix);
  if (segments.size() != 1) return reply_error(res, 404, "not_found");
  auto network = caller_network(ctx, req, res, std::nullopt);
  if (!network) return;
  SourceState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  auto it = state.requests.find(segments[0]);
  if (it == state.requests.end() || it->second.kind != kind || it->second.network_id != *network) {
    return reply_error(res, 404, "request_not_found");
  }
  SourceRequest& r = it->second;
  // Taken before the increment below: the first read finds 0 and shows progress, the second finds
  // 1 and answers. A lookup refused above doesn't count as a read.
  const bool answered = r.reads > 0;
  Json reply;
  if (kind == "fork") {
    reply = fork_receipt(it->first, r);
  } else if (kind == "directory") {
    reply = Json{{"request_id", it->first}, {"status", answered ? "ready" : "claimed"}};
    // Projects and sessions appear only if the directory request named a server_id; without it the
    // snapshot lists just the server.
    if (answered) reply["snapshot"] = directory_snapshot(it->first, r.fields.contains("server_id"));
  } else {
    reply = Json{{"request_id", it->first},
                 {"status", answered ? "done" : "pending"},
                 {"session_creation", answered ? "created" : "queued"}};
    if (answered) reply["child_node_id"] = "child-" + it->first.substr(it->first.size() - 8);
  }
  ++r.reads;
  reply_ok(res, std::move(reply));
}

}  // namespace

void add_session_source_routes(httplib::Server& http, HubContext& ctx) {
  constexpr const char* kBase = "/api/node-session-control/source";
  http.Post(kBase, [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_post(ctx, req, res, "fork");
  });
  http.Post(std::string(kBase) + "/directory",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_post(ctx, req, res, "directory");
            });
  http.Post(std::string(kBase) + "/project-create",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_post(ctx, req, res, "project_create");
            });
  http.Get(std::string(kBase) + "/directory/[^/]+",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_get(ctx, req, res, "directory", "/api/node-session-control/source/directory/");
           });
  http.Get(std::string(kBase) + "/project-create/[^/]+", [&ctx](const httplib::Request& req,
                                                                httplib::Response& res) {
    handle_get(ctx, req, res, "project_create", "/api/node-session-control/source/project-create/");
  });
  // The [^/]+ stops at a slash, so this pattern doesn't take the two longer paths above; an id of
  // another kind sent here fails the kind check and gets a 404.
  http.Get(std::string(kBase) + "/[^/]+",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_get(ctx, req, res, "fork", "/api/node-session-control/source/");
           });
}

}  // namespace tessiva
