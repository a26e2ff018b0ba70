/*
 * Plays the node's side of a sign-in by itself. The start and submit tools each store an already
 * finished LoginRequest and answer "pending" with its id; get_rules_file_result then reads the
 * outcome by that id. A submit must name an earlier start by both request id and login id, and an
 * accepted code also updates the node's fields in the store. Requests sit in one mutex-guarded map
 * shared by the whole process and last until it ends.
 */
#include "mcp_agy_login.h"

#include "common/uuid.h"
#include "route_helpers.h"

#include <map>
#include <mutex>

namespace tessiva {

namespace {

// Ten minutes, 600,000 ms, added to the current time for the expires_at the client is shown.
constexpr int64_t kLinkLifetimeMs = 10 * 60 * 1000;

// Filled by position in agy_login_call, so a change in field order must be made there too. An
// empty error means there is none to report.
struct LoginRequest {
  std::string network_id;
  std::string node_id;
  std::string op;
  std::string status;
  std::string error;
  Json content;  // null, or the text the node answered
  std::string login_id;
};

struct Requests {
  std::mutex lock;
  std::map<std::string, LoginRequest> by_id;
};

// Built on first use; the language makes that first call safe across threads. Take lock before
// touching by_id.
Requests& requests() {
  static Requests r;
  return r;
}

// A refusal is an ordinary answer whose JSON says ok is false, so the second field stays false.
// Internal errors set it to true.
ToolAnswer refusal(std::string_view code) {
  return ToolAnswer{compact_json(Json{{"ok", false}, {"error", code}}), false};
}

// A missing argument and one that is not a string both read as empty, leaving callers one case to
// test.
std::string text_arg(const Json& args, std::string_view name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The node the call names, by id or alias, in one of the caller's networks.
ravo::Result<std::optional<std::pair<std::string, std::string>>> named_node(HubContext& ctx,
                                                                            const Principal& who,
                                                                            const Json& args) {
  HubStore& store = *ctx.store.load();
  auto networks = TRY(store.networks_of(who.user_id));
  std::string network = text_arg(args, "network_id");
  std::string node_id = text_arg(args, "node_id");
  // An alias is looked up inside a network, so it counts only when network_id is given and node_id
  // is not.
  if (node_id.empty() && !network.empty()) {
    auto found = TRY(store.node_id_of(network, text_arg(args, "alias")));
    if (found) node_id = *found;
  }
  // An empty optional means no such node for this caller; an error Result means the store failed.
  // agy_login_call answers the two differently.
  if (node_id.empty()) return std::optional<std::pair<std::string, std::string>>();
  auto home = TRY(store.node_network(node_id));
  // An unknown node and one outside the caller's networks give the same empty result. A network_id
  // sent along with a node_id must also match the node's own network.
  if (!home || std::find(networks.begin(), networks.end(), *home) == networks.end() ||
      (!network.empty() && network != *home)) {
    return std::optional<std::pair<std::string, std::string>>();
  }
  return std::optional<std::pair<std::string, std::string>>(std::make_pair(*home, node_id));
}

// Takes the lock itself, and the mutex is not recursive, so callers must have released it.
ravo::Result<std::string> add_request(LoginRequest request) {
  std::string id = TRY(ravo::random_uuid_v4());
  std::lock_guard guard(requests().lock);
  requests().by_id.emplace(id, std::move(request));
  return id;
}

}  // namespace

// get_rules_file_result is claimed only if its request id is in this map; for other ids the answer
// is false and the call is not treated as a sign-in call.
bool is_agy_login_call(const std::string& tool, const Json& args) {
  if (tool == "start_agy_login" || tool == "submit_agy_login_code") return true;
  if (tool != "get_rules_file_result" || !args.is_object()) return false;
  std::lock_guard guard(requests().lock);
  return requests().by_id.contains(text_arg(args, "request_id"));
}

// The schemas type each property as a string and mark none as required; agy_login_call refuses
// what is missing.
Json agy_login_tool_list() {
  auto schema = [](std::initializer_list<const char*> names) {
    Json properties = Json::object();
    for (const char* n : names) properties[n] = Json{{"type", "string"}};
    return Json{{"type", "object"}, {"properties", std::move(properties)}};
  };
  return Json::array(
      {Json{{"name", "start_agy_login"},
            {"description", "Ask a node for an Antigravity sign-in link"},
            {"inputSchema", schema({"node_id", "alias", "network_id"})}},
       Json{{"name", "submit_agy_login_code"},
            {"description", "Hand a node the Antigravity authorisation code"},
            {"inputSchema", schema({"request_id", "login_id", "code", "network_id"})}}});
}

// Expects a tool that is_agy_login_call accepted: whatever is not one of the two names tested
// below is handled as a submit.
ToolAnswer agy_login_call(HubContext& ctx, const Principal& who, const std::string& tool,
                          const Json& args) {
  if (!args.is_object()) return refusal("invalid_arguments");
  if (who.kind != TokenKind::user) return refusal("user_token_required");
  if (tool == "get_rules_file_result") {
    std::lock_guard guard(requests().lock);
    auto it = requests().by_id.find(text_arg(args, "request_id"));
    if (it == requests().by_id.end()) return refusal("request_not_found");
    const LoginRequest& r = it->second;
    Json body{{"ok", true},
              {"request_id", it->first},
              {"op", r.op},
              {"status", r.status},
              {"content", r.content}};
    if (!r.error.empty()) body["error"] = r.error;
    return ToolAnswer{compact_json(body), false};
  }
  if (tool == "start_agy_login") {
    auto node = named_node(ctx, who, args);
    if (!node) return ToolAnswer{"internal_error: storage failure", true};
    if (!*node) return refusal("node_not_found");
    auto login_id = ravo::random_uuid_v4();
    if (!login_id) return ToolAnswer{"internal_error: " + login_id.error(), true};
    // The login id serves twice, as the link's state parameter and as the value the submit call
    // must repeat.
    Json session{{"url", "https://accounts.google.com/o/oauth2/v2/auth?client_id=standin&state=" +
                             *login_id},
                 {"login_id", *login_id},
                 {"expires_at", now_ms() + kLinkLifetimeMs}};
    // Stored as "done" at once, although the reply says "pending", so the first poll already finds
    // the link. The content is JSON text inside a string, which the client has to parse a second
    // time.
    auto id = add_request(LoginRequest{(*node)->first, (*node)->second, "agy_login_start", "done",
                                       "", Json(compact_json(session)), *login_id});
    if (!id) return ToolAnswer{"internal_error: " + id.error(), true};
    return ToolAnswer{compact_json(Json{{"ok", true}, {"request_id", *id}, {"status", "pending"}}),
                      false};
  }
  // submit_agy_login_code
  const std::string code = text_arg(args, "code");
  // The code picks the outcome: this one gives a script error before any lookup, "invalid-code"
  // gives a failed request, and other non-empty codes succeed.
  if (code == "alias-undefined") return ToolAnswer{"ReferenceError: alias is not defined", true};
  LoginRequest start;
  {
    std::lock_guard guard(requests().lock);
    auto it = requests().by_id.find(text_arg(args, "request_id"));
    if (it == requests().by_id.end() || it->second.op != "agy_login_start") {
      return refusal("login_request_not_found");
    }
    // Copied so that the lock is free before the store call and before add_request takes it again.
    start = it->second;
  }
  if (start.login_id != text_arg(args, "login_id")) return refusal("login_request_not_found");
  if (code.empty()) return refusal("invalid_login_code_payload");
  const bool valid = code != "invalid-code";
  if (valid) {
    // The node is updated before the request is recorded, so a client that reads "done" finds the
    // node already logged in.
    auto saved = ctx.store.load()->merge_node_fields(start.node_id,
                                                     Json{{"agy_login_state", "logged_in"},
                                                          {"agy_account", "dev***er@example.com"},
                                                          {"agy_login_capable", true}});
    if (!saved) return ToolAnswer{"internal_error: " + saved.error(), true};
  }
  // A rejected code still gets ok and "pending" in the reply; "failed" and invalid_code show only
  // when the new request id is polled.
  auto id = add_request(LoginRequest{start.network_id, start.node_id, "agy_login_submit",
                                     valid ? "done" : "failed", valid ? "" : "invalid_code",
                                     Json(nullptr), start.login_id});
  if (!id) return ToolAnswer{"internal_error: " + id.error(), true};
  return ToolAnswer{compact_json(Json{{"ok", true}, {"request_id", *id}, {"status", "pending"}}),
                    false};
}

}  // namespace tessiva
