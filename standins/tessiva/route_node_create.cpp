// Node creation: the `create_node` tool, the read-back of create requests
// (GET /api/node-create-requests), and test routes that seed a daemon with
// what it reports (online, readiness, its working-directory root) and set a
// create request's status.
#include "department_heads.h"
#include "mcp_hub_providers.h"
#include "mcp_node_create.h"
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tessiva {

namespace {

// One create request, held from the moment create_node_call accepts it. Only row goes back to
// clients; the other fields stay here as the input advance needs to build the node later.
struct CreateRequest {
  Json row;  // the fields a client reads
  std::string network_id;
  std::string daemon_node_id;
  Json spec;
  std::optional<std::string> department_id;  // where the new node is placed
};

// by_id is keyed by the request id, which starts with "ncr_". Hold lock for the whole time an
// entry is read or changed, since reads change entries too.
struct Requests {
  std::mutex lock;
  std::map<std::string, CreateRequest> by_id;
};

// One table for the whole process, built on first use and kept only in memory, so requests do not
// outlive a restart. It hands out the table unlocked; the caller takes the lock.
Requests& requests() {
  static Requests r;
  return r;
}

// Builds an answer such as {"ok":false,"error":"runtime_required","field":"runtime"}. The false
// flag sets a refusal apart from the storage and id failures in create_node_call, which pass true.
ToolAnswer refusal(std::string_view code, std::optional<std::string_view> field = std::nullopt) {
  Json reply{{"ok", false}, {"error", code}};
  if (field) reply["field"] = *field;
  return ToolAnswer{compact_json(reply), false};
}

// A missing key and a value that is not a string both come back as "", so callers need just one
// emptiness test.
std::string text_of(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, and a plain char may be negative for
  // bytes above 127, hence the cast. The loop works on single bytes, so it does not fold
  // multi-byte letters.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The daemon as the list shows it: its row with its reported fields over it.
std::optional<Json> find_daemon(HubContext& ctx, const std::string& network_id,
                                const std::string& daemon_id) {
  auto daemons = ctx.store.load()->list_daemons({network_id});
  // A failed listing gives the same empty result as an unknown id, so create_node_call answers
  // daemon_not_found for both.
  if (!daemons) return std::nullopt;
  for (auto& daemon : *daemons) {
    if (daemon.value("daemon_node_id", "") != daemon_id) continue;
    auto fields = ctx.store.load()->node_fields(daemon_id);
    if (fields) {
      // Reported fields win over the row: a seeded "online": true is what create_node_call sees,
      // whatever the row held. If the fields cannot be loaded, the bare row is used.
      for (auto& [key, value] : fields->items()) daemon[key] = value;
    }
    return daemon;
  }
  return std::nullopt;
}

// What a daemon refuses of a working directory before it creates anything.
std::optional<std::string_view> workdir_refusal(const std::string& workdir) {
  // Only the home directory itself is refused here; "~/work" passes this test and the ones below.
  if (workdir == "~" || workdir == "~/") return "workdir_is_home";
  if (workdir == "/" || workdir.rfind("/etc", 0) == 0 || workdir.rfind("/usr", 0) == 0) {
    return "workdir_is_system_dir";
  }
  // front() needs a non-empty string, which the caller ensures. A relative path such as "work/app"
  // ends up refused here.
  if (workdir.front() != '/' && workdir.front() != '~') return "workdir_invalid";
  return std::nullopt;
}

// One read moves a request one step, as the daemon would between two looks.
void advance(HubContext& ctx, CreateRequest& request) {
  const std::string status = text_of(request.row, "status");
  if (status == "delivered") {
    request.row["status"] = "started";
    return;
  }
  if (status != "started") return;
  HubStore& store = *ctx.store.load();
  const std::string name = text_of(request.spec, "name");
  // Looking the node up by name makes a retry reuse the node that an earlier, half-finished
  // attempt left behind.
  auto node = store.find_or_create_node(request.network_id, name, std::nullopt);
  if (!node) return;
  // The caller may have sent any JSON as flags. The is_object test further down matters because
  // value() throws on anything but an object.
  Json flags = request.spec.value("flags", Json::object());
  Json fields{{"daemon_node_id", request.daemon_node_id},
              {"managed", "created"},
              {"flags", flags},
              {"config_revision", 1},
              {"config_update_capable", true}};
  if (request.department_id) fields["department_id"] = *request.department_id;
  // Kept where a test can read what the daemon was asked for.
  if (request.spec.contains("git_worktree")) fields["git_worktree"] = request.spec["git_worktree"];
  // An OpenCode node asked for as V2 is one, as far as its provider route goes.
  if (flags.is_object() && flags.value("opencodeGeneration", "") == "v2")
    fields["opencode_generation"] = "v2";
  auto merged = store.merge_node_fields(node->node_id, fields);
  if (!merged) return;
  Json session{{"node_id", node->node_id},
               {"runtime", text_of(request.spec, "runtime")},
               {"daemon_node_id", request.daemon_node_id}};
  if (request.spec.contains("model")) session["model"] = request.spec["model"];
  if (request.spec.contains("workdir")) session["project_dir"] = request.spec["workdir"];
  // A failed write leaves the request where it was; the next read tries again.
  if (!store.put_session(request.network_id, name, "idle", std::nullopt, session)) return;
  // Set only after the node, its fields and its session are stored, so a client that sees
  // "succeeded" can rely on child_node_id.
  request.row["status"] = "succeeded";
  request.row["child_node_id"] = node->node_id;
  // Seconds turned into milliseconds, for example 1700000000 into 1700000000000. The cast comes
  // before the multiplication so that the product is computed in 64 bits.
  request.row["launch_verified_at"] = static_cast<int64_t>(std::time(nullptr)) * 1000;
}

void handle_read(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto request_id = raw_query_value(req, "request_id").value_or("");
  if (request_id.empty()) return reply_error(res, 400, "request_id is required");
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  std::lock_guard guard(requests().lock);
  auto it = requests().by_id.find(request_id);
  // The end test must come first, as the second half dereferences the iterator. A request in a
  // network the caller cannot see gets the same 404 as an unknown id, so its existence is not
  // revealed.
  if (it == requests().by_id.end() || !contains(*networks, it->second.network_id)) {
    return reply_error(res, 404, "request_not_found");
  }
  // Advancing before replying means the client gets the status after the step; "delivered" is
  // therefore never the answer to a read of a new request.
  advance(ctx, it->second);
  reply_ok(res, Json{{"request", it->second.row}});
}

void handle_set_request(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  const std::string request_id = raw_path_after(req, "/api/standin/create-requests/");
  std::lock_guard guard(requests().lock);
  auto it = requests().by_id.find(request_id);
  if (it == requests().by_id.end()) return reply_error(res, 404, "request_not_found");
  // Only these two keys are copied and other body keys are ignored. The value is stored as sent
  // and the reply does not advance it; setting "started" makes the next read try to create the
  // node.
  for (const char* key : {"status", "error"}) {
    if (body->contains(key)) it->second.row[key] = (*body)[key];
  }
  reply_ok(res, Json{{"request", it->second.row}});
}

// A daemon of the caller's network with the fields it would report.
void handle_seed_daemon(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto name = string_field(*body, "name");
  if (!name) return reply_error(res, 400, name.error());
  auto network_id = optional_string_field(*body, "network_id");
  auto hostname = optional_string_field(*body, "hostname");
  if (!network_id) return reply_error(res, 400, network_id.error());
  if (!hostname) return reply_error(res, 400, hostname.error());
  auto network = target_network(ctx, *who, *network_id, res);
  if (!network) return;
  auto registered = ctx.store.load()->register_daemon(
      DaemonRegistration{who->user_id, *network, *name, *hostname, std::nullopt, "2.5.0"});
  if (!registered) return reply_internal(res, registered.error());
  // With no "fields" key this is an empty object and only the alias is merged. An explicit null is
  // not an object and gets the 400 below.
  Json fields = body->value("fields", Json::object());
  if (!fields.is_object()) return reply_error(res, 400, "fields must be an object");
  // Written after the caller's fields are taken, so name replaces any alias given among them.
  fields["alias"] = *name;
  auto merged = ctx.store.load()->merge_node_fields(registered->first, fields);
  if (!merged) return reply_internal(res, merged.error());
  reply_ok(res, Json{{"daemon_node_id", registered->first}, {"network_id", *network}});
}

// Why the caller may not place a new node in `id`, if they may not: the
// network's managers place it anywhere, others only in a department they
// lead (or one below it) or belong to.
ravo::Result<std::optional<std::string_view>> department_refusal(HubStore& store,
                                                                 const std::string& network_id,
                                                                 const std::string& user_id,
                                                                 const std::string& id) {
  // The result has three outcomes: an error when storage fails, an empty optional when placement
  // is allowed, and a code when it is refused.
  auto rows = TRY(store.department_rows(network_id));
  auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == id; });
  // Tested before the roles, so a manager also gets department_not_found for an unknown id.
  if (row == rows.end()) return std::optional<std::string_view>("department_not_found");
  auto role = TRY(store.member_role(network_id, user_id));
  auto hub_role = TRY(store.hub_role(user_id));
  // Either an owner or admin role in this network or an admin role on the hub is enough.
  bool manages = role == "owner" || role == "admin" || hub_role == "admin";
  bool member = std::find(row->members.begin(), row->members.end(), user_id) != row->members.end();
  if (manages || member || leads_department(rows, id, user_id)) {
    return std::optional<std::string_view>();
  }
  return std::optional<std::string_view>("department_scope_denied");
}

}  // namespace

// The schema leaves department_id optional and does not mention that node_spec needs a name and a
// runtime. create_node_call checks every argument itself, so a new argument has to be added in
// both places.
Json create_node_tool_entry() {
  return Json{{"name", kCreateNodeTool},
              {"description", "Ask a daemon to create a node"},
              {"inputSchema",
               Json{{"type", "object"},
                    {"properties", Json{{"daemon_node_id", Json{{"type", "string"}}},
                                        {"network_id", Json{{"type", "string"}}},
                                        {"node_spec", Json{{"type", "object"}}},
                                        {"department_id", Json{{"type", "string"}}}}},
                    {"required", Json::array({"daemon_node_id", "network_id", "node_spec"})}}}};
}

// The checks run in order and the first one that fails decides the code the client sees. Nothing
// is stored before they all pass, and even then only a request is recorded; the node appears when
// advance runs during later reads.
ToolAnswer create_node_call(HubContext& ctx, const Principal& who, const Json& args) {
  if (who.kind != TokenKind::user) return refusal("user_token_required");
  if (!args.is_object()) return refusal("invalid_arguments");
  const std::string daemon_id = text_of(args, "daemon_node_id");
  const std::string network_id = text_of(args, "network_id");
  if (daemon_id.empty()) return refusal("daemon_node_id_required", "daemon_node_id");
  if (network_id.empty()) return refusal("network_id_required", "network_id");
  HubStore& store = *ctx.store.load();
  auto networks = store.networks_of(who.user_id);
  if (!networks) return ToolAnswer{"internal_error: storage failure", true};
  // Membership is checked before the daemon is looked up, so an outsider gets access_denied
  // whether or not the daemon exists.
  if (!contains(*networks, network_id)) return refusal("access_denied");
  auto daemon = find_daemon(ctx, network_id, daemon_id);
  if (!daemon) return refusal("daemon_not_found", "daemon_node_id");
  // The defaults differ on purpose of the test: a daemon that reports no "online" counts as
  // offline, while one that reports no "can_create_nodes" counts as able to create.
  if (daemon->value("online", false) != true) return refusal("daemon_offline");
  if (daemon->value("can_create_nodes", true) == false) return refusal("daemon_cannot_create");
  // A missing node_spec becomes null here and fails the object test on the next line.
  Json spec = args.value("node_spec", Json());
  if (!spec.is_object()) return refusal("invalid_node_spec", "node_spec");
  const std::string name = text_of(spec, "name");
  const std::string runtime = text_of(spec, "runtime");
  // A length of 64 passes and 65 is refused, as counted by utf8_length rather than in bytes.
  if (name.empty() || utf8_length(name) > 64 || has_control_characters(name)) {
    return refusal("invalid_node_name", "name");
  }
  if (runtime.empty()) return refusal("runtime_required", "runtime");
  auto nodes = store.list_nodes({network_id}, std::nullopt);
  if (!nodes) return ToolAnswer{"internal_error: storage failure", true};
  for (const auto& node : *nodes) {
    // Case is ignored, so "Builder" conflicts with an existing "builder" in the same network.
    if (lower(node.value("alias", "")) == lower(name)) return refusal("node_name_conflict", "name");
  }
  // A runtime the daemon reports as unusable is refused as the daemon would.
  Json readiness = daemon->value("runtime_readiness", Json::object());
  // A runtime the daemon says nothing about passes, and so does any state other than the three
  // named below.
  if (readiness.is_object() && readiness.contains(runtime) && readiness[runtime].is_object()) {
    const std::string state = text_of(readiness[runtime], "state");
    if (state == "missing_cli" || state == "not_logged_in" || state == "no_network") {
      return refusal("runtime_not_ready", "runtime");
    }
  }
  // A daemon starts a Codex node on one of its own provider entries only.
  if (auto flags = spec.find("flags");
      flags != spec.end() && flags->is_object() && flags->contains("daemonProvider")) {
    // The mere presence of daemonProvider triggers this check, even with a null value. Flags
    // without that key pass for any runtime.
    if (runtime != "codex-app-server" ||
        !daemon_provider_usable(ctx, network_id, daemon_id, (*flags)["daemonProvider"])) {
      return refusal("invalid_daemon_provider_create", "flags");
    }
  }
  const std::string workdir = text_of(spec, "workdir");
  // A missing, empty or non-string workdir skips the check, which also keeps the empty string away
  // from workdir_refusal.
  if (!workdir.empty()) {
    if (auto refused = workdir_refusal(workdir)) return refusal(*refused, "workdir");
  }
  std::optional<std::string> department;
  // Null, "" and a missing key all mean no department; a number or an object is refused.
  if (auto it = args.find("department_id"); it != args.end() && !it->is_null()) {
    if (!it->is_string()) return refusal("invalid_department_id", "department_id");
    if (!it->get<std::string>().empty()) {
      auto refused = department_refusal(store, network_id, who.user_id, it->get<std::string>());
      if (!refused) return ToolAnswer{"internal_error: storage failure", true};
      // Two layers are unwrapped: the line above ruled out a storage error, *refused asks whether
      // there is a refusal, and **refused is its code.
      if (*refused) return refusal(**refused, "department_id");
      department = it->get<std::string>();
    }
  }
  // A branch the daemon's repository already has, as the daemon would refuse it.
  if (auto wt = spec.find("git_worktree"); wt != spec.end() && wt->is_object()) {
    const std::string branch = text_of(*wt, "branch");
    // With ["main"] reported, asking for branch "main" is refused and "feature" passes. An empty
    // branch name is not checked.
    Json taken = daemon->value("git_branches_taken", Json::array());
    if (!branch.empty() && taken.is_array() &&
        std::find(taken.begin(), taken.end(), Json(branch)) != taken.end()) {
      return refusal("git_worktree_branch_exists", "git_worktree");
    }
  }
  // An older Hub that accepts the creation but gives nothing to follow it by.
  if (daemon->value("create_without_request_id", false) == true) {
    return ToolAnswer{compact_json(Json{{"ok", true}}), false};
  }
  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return ToolAnswer{"internal_error: no request id", true};
  const std::string request_id = "ncr_" + *uuid;
  {
    // The inner block releases the lock before the answer is built.
    std::lock_guard guard(requests().lock);
    Json row{{"request_id", request_id}, {"status", "delivered"}, {"daemon_node_id", daemon_id},
             {"child_name", name},       {"runtime", runtime},    {"network_id", network_id}};
    // Starts as "delivered", the state from which advance takes its first step. The department has
    // already been checked and is applied when the node is made.
    requests().by_id[request_id] = CreateRequest{row, network_id, daemon_id, spec, department};
  }
  return ToolAnswer{compact_json(Json{{"ok", true}, {"request_id", request_id}}), false};
}

// The handlers keep a reference to ctx, so it must outlive the server.
void add_node_create_routes(httplib::Server& http, HubContext& ctx) {
  http.Get(
      "/api/node-create-requests",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_read(ctx, req, res); });
  // Reading requests is always available; the two routes below, which seed daemons and overwrite
  // statuses, exist only when the test_api knob is on.
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/daemons", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_seed_daemon(ctx, req, res);
  });
  // The pattern takes exactly one non-empty path segment as the request id; handle_set_request
  // cuts it out of the path again.
  http.Post(R"(/api/standin/create-requests/[^/]+)",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_set_request(ctx, req, res);
            });
}

}  // namespace tessiva
