// Device sign-ins of a node's runtimes (Codex and Grok), as the Hub relays
// them: a start becomes a request the node answers with its device code, a
// start naming a login reports that login as the node sees it, and a cancel
// ends it. The node's side is played here: the first read of a pending start
// is the node answering with its challenge, and a test route finishes the
// login as if the user had authorised it in the browser.
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <map>
#include <mutex>

namespace tessiva {

namespace {

// The providers' own device pages, the same constants the desktop checks
// them against.
constexpr const char* kCodexPage = "https://auth.openai.com/codex/device";
constexpr const char* kGrokPage = "https://accounts.x.ai/device";
constexpr const char* kUserCode = "ABCD-1234";
// 900,000 ms. The time runs from the first read of a start request, where handle_read sets
// expires_at, not from the start itself.
constexpr int64_t kChallengeLifeMs = 15 * 60 * 1000;

// handle_command fills this by position, so a field added or moved here must be moved there too.
struct Login {
  std::string login_id;
  std::string node_id;
  std::string runtime;  // "codex" or "grok"
  std::string status;   // starting, awaiting_user, authenticated, cancelled, failed, expired
  std::string account;
  // Both texts stay empty until handle_finish sets them; view_of leaves an empty one out of the
  // reply.
  std::string error;
  // Milliseconds, 0 until a challenge exists; looked at only while the status is awaiting_user.
  int64_t expires_at = 0;
  // The request that created the login, handed to a second starter in the 409 reply so it can
  // follow the login already under way.
  std::string start_request;
};

// Several requests may point at one login: the start that created it, and one more for each later
// start or cancel that named it.
struct Request {
  std::string login_id;
  std::string node_id;
  // False only for a request that created a login; the first read turns it true and moves the
  // login on.
  bool done = false;
};

// The lock guards both maps. Neither map is ever erased from here, and a request is stored only
// for a login that is stored too, so looking up a request's login always finds one.
struct State {
  std::mutex lock;
  std::map<std::string, Login> logins;      // by login id
  std::map<std::string, Request> requests;  // by request id
};

// A function-local static: built once on first use, even with several server threads, and shared
// by every handler in the process.
State& state() {
  static State s;
  return s;
}

// An open login blocks another start for the same node and runtime, and is the only kind a cancel
// changes.
bool open_status(const std::string& status) {
  return status == "starting" || status == "awaiting_user";
}

Json view_of(const Login& login) {
  Json view{{"loginId", login.login_id}, {"status", login.status}};
  if (login.status == "awaiting_user") {
    // Grok's page carries the code in its query, ending in ?user_code=ABCD-1234; the Codex page
    // stays bare and the user types the code.
    std::string page =
        login.runtime == "codex" ? kCodexPage : std::string(kGrokPage) + "?user_code=" + kUserCode;
    view["challenge"] = Json{{"loginId", login.login_id},
                             {"verificationUrl", page},
                             {"userCode", kUserCode},
                             {"expiresAt", login.expires_at}};
  }
  if (!login.account.empty()) view["account"] = login.account;
  if (!login.error.empty()) view["error"] = login.error;
  return view;
}

// A challenge past its time is expired, as the node would report it.
void age(Login& login) {
  // No timer expires a login, so callers run this under the lock before they trust the status.
  // With expires_at 1,900,000 a look at 1,899,999 still finds it waiting and one at 1,900,000
  // finds it expired.
  if (login.status == "awaiting_user" && now_ms() >= login.expires_at) login.status = "expired";
}

// "done" speaks of the request, not the login: a start that names a login still in "starting" gets
// a done request whose result says "starting".
Json done_reply(const std::string& request_id, const Login& login) {
  return Json{
      {"ok", true}, {"request_id", request_id}, {"status", "done"}, {"result", view_of(login)}};
}

struct Target {
  std::string node_id;
  std::string runtime;
  std::string request_id;  // the read's request, empty for a command
};

// /api/nodes/{node}/{runtime}-login[/{rid}], the node visible to the caller.
std::optional<Target> login_target(HubContext& ctx, const Principal& who,
                                   const httplib::Request& req, httplib::Response& res) {
  auto segments = raw_segments_after(req, "/api/nodes/");
  // The route pattern's node part may itself match slashes, so the shape is checked again here
  // before any segment is used.
  if (segments.size() < 2 || segments.size() > 3 ||
      (segments[1] != "codex-login" && segments[1] != "grok-login")) {
    reply_error(res, 404, "not_found");
    return std::nullopt;
  }
  // The runtime is the text before the dash: "codex-login" gives "codex", "grok-login" gives
  // "grok". It becomes part of node field names in handle_finish.
  Target target{segments[0], segments[1].substr(0, segments[1].find('-')),
                segments.size() == 3 ? segments[2] : ""};
  auto network = ctx.store.load()->node_network(target.node_id);
  // Two layers: a failed result is a store error, while a good result holding nothing means the
  // node is unknown.
  if (!network) {
    reply_internal(res, network.error());
    return std::nullopt;
  }
  if (!*network) {
    reply_error(res, 404, "node_not_found");
    return std::nullopt;
  }
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  if (!contains(*networks, **network)) {
    reply_error(res, 403, "permission_denied");
    return std::nullopt;
  }
  return target;
}

std::optional<Principal> member(HubContext& ctx, const httplib::Request& req,
                                httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return std::nullopt;
  if (who->kind != TokenKind::user) {
    reply_error(res, 403, "user_token_required");
    return std::nullopt;
  }
  return who;
}

// Settles the caller, the target and the body before taking the lock, then either acts on the
// login named in the body or creates a new one.
void handle_command(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = member(ctx, req, res);
  if (!who) return;
  auto target = login_target(ctx, *who, req, res);
  if (!target) return;
  // Commands and reads share one route pattern, so a POST that carries a request id arrives here
  // and is turned away.
  if (!target->request_id.empty()) return reply_error(res, 404, "not_found");
  auto body = read_json_body(req, res);
  if (!body) return;
  auto action = string_field(*body, "action");
  if (!action || (*action != "start" && *action != "cancel")) {
    return reply_error(res, 400, "invalid_action");
  }
  auto login_id = optional_string_field(*body, "login_id");
  if (!login_id) return reply_error(res, 400, login_id.error());
  auto request_id = ravo::random_uuid_v4();
  if (!request_id) return reply_internal(res, request_id.error());

  State& s = state();
  std::lock_guard guard(s.lock);
  // A blank login_id counts as none given, so a start with "" creates a new login.
  if (*login_id && !(*login_id)->empty()) {
    // A login of another node or runtime is answered just like a missing one; the refusal is in
    // the body's ok field.
    auto found = s.logins.find(**login_id);
    if (found == s.logins.end() || found->second.node_id != target->node_id ||
        found->second.runtime != target->runtime) {
      return reply_ok(res, Json{{"ok", false}, {"error", "login_not_found"}});
    }
    Login& login = found->second;
    // Ageing comes first so that cancelling a challenge already past its time leaves it "expired"
    // and reports cancelled false.
    age(login);
    if (*action == "cancel" && open_status(login.status)) login.status = "cancelled";
    // Stored as done, so reading this request later reports the login without moving a "starting"
    // one on to its challenge.
    s.requests[*request_id] = Request{login.login_id, target->node_id, true};
    Json reply = done_reply(*request_id, login);
    // Judged by the resulting status, so cancelling twice says true both times, while cancelling
    // an authenticated login says false.
    if (*action == "cancel") reply["cancelled"] = login.status == "cancelled";
    return reply_ok(res, std::move(reply));
  }
  if (*action == "cancel") return reply_error(res, 400, "login_id_required");
  // One open login per node and runtime; Codex and Grok on the same node don't block each other.
  // Each login is aged before the test, or an expired challenge would go on blocking new starts.
  for (auto& [id, login] : s.logins) {
    age(login);
    if (login.node_id == target->node_id && login.runtime == target->runtime &&
        open_status(login.status)) {
      return reply_json(
          res, 409,
          Json{{"ok", false}, {"error", "login_in_progress"}, {"request_id", login.start_request}});
    }
  }
  auto login_uuid = ravo::random_uuid_v4();
  if (!login_uuid) return reply_internal(res, login_uuid.error());
  Login login{"lg-" + login_uuid->substr(0, 12),
              target->node_id,
              target->runtime,
              "starting",
              "",
              "",
              0,
              *request_id};
  s.requests[*request_id] = Request{login.login_id, target->node_id, false};
  // std::move is just a cast here, so the key is still read from login_id before the assignment
  // takes the contents.
  s.logins[login.login_id] = std::move(login);
  reply_json(res, 202, Json{{"ok", true}, {"pending", true}, {"request_id", *request_id}});
}

void handle_read(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = member(ctx, req, res);
  if (!who) return;
  auto target = login_target(ctx, *who, req, res);
  if (!target) return;
  if (target->request_id.empty()) return reply_error(res, 404, "not_found");
  State& s = state();
  std::lock_guard guard(s.lock);
  auto found = s.requests.find(target->request_id);
  // A request made for another node is reported as not found, even when the caller may see both
  // nodes.
  if (found == s.requests.end() || found->second.node_id != target->node_id) {
    return reply_error(res, 404, "request_not_found");
  }
  Login& login = s.logins[found->second.login_id];
  // The node answers the start with its device code.
  if (!found->second.done) {
    found->second.done = true;
    // A cancel or the finish route may have changed the login before this first read; then its
    // status stands and no challenge is made.
    if (login.status == "starting") {
      login.status = "awaiting_user";
      login.expires_at = now_ms() + kChallengeLifeMs;
    }
  }
  age(login);
  reply_ok(res, done_reply(found->first, login));
}

// Test-only: the user finished (or failed) in the browser; an authorised
// login also shows on the node, as its next status report would.
void handle_finish(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  std::string request_id = raw_path_after(req, "/api/standin/logins/");
  Json node_fields;
  std::string node_id;
  {
    // The lock covers this block alone. What the node update needs is copied out, so the store is
    // written with the logins unlocked.
    State& s = state();
    std::lock_guard guard(s.lock);
    auto found = s.requests.find(request_id);
    if (found == s.requests.end()) return reply_error(res, 404, "request_not_found");
    Login& login = s.logins[found->second.login_id];
    // Looks without touching: it neither ages the login nor counts as the read that brings the
    // challenge.
    if (req.method == "GET") return reply_ok(res, Json{{"login", view_of(login)}});
    auto body = read_json_body(req, res);
    if (!body) return;
    auto status = string_field(*body, "status");
    if (!status) return reply_error(res, 400, status.error());
    auto account = optional_string_field(*body, "account");
    if (!account) return reply_error(res, 400, account.error());
    auto error = optional_string_field(*body, "error");
    if (!error) return reply_error(res, 400, error.error());
    auto expires_in = optional_integer_field(*body, "expires_in_ms");
    if (!expires_in) return reply_error(res, 400, expires_in.error());
    // Every field has been read by now, so a malformed body leaves the login as it was.
    login.status = *status;
    login.account = account->value_or("");
    login.error = error->value_or("");
    // A given lifetime overrides the status and puts the login back to waiting. With 0 or a
    // negative number the next age() expires it, so a test needn't wait 15 minutes.
    if (*expires_in) {
      login.status = "awaiting_user";
      login.expires_at = now_ms() + **expires_in;
    }
    if (login.status == "authenticated") {
      node_id = login.node_id;
      node_fields = Json{{login.runtime + "_login_state", "logged_in"},
                         {login.runtime + "_account", login.account}};
    }
  }
  if (!node_id.empty()) {
    auto saved = ctx.store.load()->merge_node_fields(node_id, node_fields);
    if (!saved) return reply_internal(res, saved.error());
  }
  reply_ok(res, Json::object());
}

}  // namespace

// The handlers keep a reference to ctx, so it must outlive the server.
void add_runtime_login_routes(httplib::Server& http, HubContext& ctx) {
  const char* path = R"(/api/nodes/.+/(codex|grok)-login(/[^/]+)?)";
  http.Post(path, [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_command(ctx, req, res);
  });
  http.Get(path, [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_read(ctx, req, res);
  });
  // Everything registered below this line exists only when the test API is on.
  if (!ctx.settings.knobs.test_api) return;
  auto finish = [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_finish(ctx, req, res);
  };
  http.Post(R"(/api/standin/logins/[^/]+)", finish);
  http.Get(R"(/api/standin/logins/[^/]+)", finish);
}

}  // namespace tessiva
