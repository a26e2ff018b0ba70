// Sign-up, sign-in and tokens: register, login, me, the token list and its
// revocation, and node tokens.
#include "log.h"
#include "password_hash.h"

#include "department_heads.h"
#include "route_helpers.h"
#include "routes.h"
#include "weak_passwords.h"
#include <algorithm>

namespace tessiva {

namespace {

// What both register and login read from the body. `display_name` is empty when none was sent;
// `client_label` stays unset, so the two cases remain distinct for the label.
struct Credentials {
  std::string username;
  std::string password;
  std::string display_name;
  std::optional<std::string> client_label;
};

// `checked`: registration refuses a name or password the Hub would not
// create; a login only needs the two texts, so that any wrong password is a
// plain 401.
std::optional<Credentials> read_credentials(const httplib::Request& req, httplib::Response& res,
                                            bool checked) {
  // Wherever this function returns nothing, the error reply is already in `res`, so the handlers
  // just return and must not write another.
  auto body = read_json_body(req, res);
  if (!body) return std::nullopt;
  auto username = string_field(*body, "username");
  auto password = string_field(*body, "password");
  auto display_name = optional_string_field(*body, "display_name");
  // The first failure wins: a body lacking both name and password reports the name. The loop has
  // to finish before the values are dereferenced below, since a failed field holds an error and no
  // value.
  for (const std::string* error :
       {username ? nullptr : &username.error(), password ? nullptr : &password.error(),
        display_name ? nullptr : &display_name.error()}) {
    if (error != nullptr) {
      reply_error(res, 400, *error);
      return std::nullopt;
    }
  }
  Credentials out{*username, *password, display_name->value_or(""), std::nullopt};
  if (checked && !valid_username(out.username)) {
    reply_error(res, 400, "invalid username");
    return std::nullopt;
  }
  if (checked && !valid_password(out.password)) {
    reply_error(res, 400, "invalid password");
    return std::nullopt;
  }
  // Not tied to `checked`, so a login with an overlong display name is refused too, although login
  // does not use it.
  if (utf8_length(out.display_name) > 200) {
    reply_error(res, 400, "invalid display_name");
    return std::nullopt;
  }
  // The client's name for itself, kept beside the token for the sign-in list.
  auto client_label = optional_string_field(*body, "client_label");
  // Collects a wrong type, an overlong text and a control character into one flag, so that they
  // share a single error text.
  bool label_ok = client_label.ok();
  if (label_ok && client_label->has_value()) {
    const std::string& label = **client_label;
    label_ok = utf8_length(label) <= 200 && std::none_of(label.begin(), label.end(), [](char c) {
                 // Where `char` is signed, the bytes of non-ASCII letters are negative: 0xC3 would
                 // be -61, fall below 0x20 and get the label refused.
                 auto u = static_cast<unsigned char>(c);
                 return u < 0x20 || u == 0x7f;
               });
  }
  if (!label_ok) {
    reply_error(res, 400, "invalid client_label");
    return std::nullopt;
  }
  out.client_label = *client_label;
  return out;
}

// The misbehaviours tests ask for; true when one answered.
bool apply_bootstrap_fault(BootstrapFault fault, bool login, httplib::Response& res) {
  // Both handlers call this before they read the body, so a fault answers even a malformed
  // request, and no account or token is created.
  switch (fault) {
    case BootstrapFault::none: return false;
    case BootstrapFault::conflict:
      // The same setting takes the shape that fits the route: a refused sign-in, or a name already
      // taken.
      if (login) {
        reply_json(res, 401, Json{{"ok", false}});
      } else {
        reply_error(res, 409, "username already exists");
      }
      return true;
    case BootstrapFault::server_error: reply_json(res, 500, Json{{"ok", false}}); return true;
    case BootstrapFault::badjson:
      // The body is plain text and not JSON, for clients that try to parse every reply.
      res.status = 500;
      res.set_content("internal server error", "text/plain");
      return true;
    // Claims success but has no token, so a client that checks just the status or `ok` would go on
    // without one.
    case BootstrapFault::notoken: reply_json(res, 200, Json{{"ok", true}}); return true;
    case BootstrapFault::okfalse: reply_json(res, 200, Json{{"ok", false}}); return true;
  }
  return false;
}

// The client behind a new sign-in token, and whether its password is one the
// user is asked to change.
ravo::Result<void> remember_sign_in(HubContext& ctx, const std::string& token_id,
                                    const std::string& user_id, const Credentials& credentials,
                                    const httplib::Request& req) {
  // Loaded once so that both writes go to the same store, even if the pointer in `ctx` changes
  // between them.
  HubStore& store = *ctx.store.load();
  TRY(store.note_token_client(token_id, credentials.client_label, user_agent_of(req)));
  // Written at every sign-in with either value, so a strong password clears a mark left by a weak
  // one. It has to happen here, while the plain password is at hand; the account keeps just a
  // hash.
  return store.set_must_change_password(user_id, is_weak_password(credentials.password));
}

void handle_register(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (apply_bootstrap_fault(ctx.settings.knobs.register_fault, false, res)) return;
  auto credentials = read_credentials(req, res, true);
  if (!credentials) return;
  // The hash is made before the store is asked about the name, so a taken name costs as much work
  // as a free one.
  auto hash = hash_password(credentials->password);
  if (!hash) return reply_internal(res, hash.error());
  auto created =
      ctx.store.load()->register_account(credentials->username, credentials->display_name, *hash);
  if (!created) return reply_internal(res, created.error());
  // Two layers: a failed result is an internal error, while a successful but empty one means that
  // the name is taken.
  if (!*created) return reply_error(res, 409, "username already exists");
  // The first star opens the result, the second the optional inside it; both were checked above.
  const auto& [account, token] = **created;
  note_request_token(token.token_id);
  if (auto noted = remember_sign_in(ctx, token.token_id, account.user_id, *credentials, req);
      !noted) {
    return reply_internal(res, noted.error());
  }
  reply_ok(res, Json{{"token", token.token},
                     {"network_id", account.network_id},
                     {"user_id", account.user_id}});
}

void handle_login(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (apply_bootstrap_fault(ctx.settings.knobs.login_fault, true, res)) return;
  auto credentials = read_credentials(req, res, false);
  if (!credentials) return;
  HubStore& store = *ctx.store.load();
  auto account = store.find_account(credentials->username);
  if (!account) return reply_internal(res, account.error());
  if (!*account) {
    // An unknown name spends a password check as well and gets the same 401 text as a wrong
    // password, so the reply does not tell which names exist.
    spend_dummy_password_check(credentials->password);
    return reply_error(res, 401, "invalid username or password");
  }
  switch (check_password(credentials->password, (*account)->password_hash)) {
    case PasswordCheck::match: break;
    // A stored hash that cannot be checked is a server matter, so it goes to the log; the client
    // sees the ordinary refusal.
    case PasswordCheck::unsupported:
      log_error("unsupported password hash parameters");
      return reply_error(res, 401, "invalid username or password");
    case PasswordCheck::mismatch: return reply_error(res, 401, "invalid username or password");
  }
  // A sign-in token is bound to neither a network nor a node, hence the two empty arguments;
  // `handle_node_token` fills both.
  auto token = store.issue_token((*account)->user_id, TokenKind::user, std::nullopt, std::nullopt,
                                 "user-login");
  if (!token) return reply_internal(res, token.error());
  note_request_token(token->token_id);
  if (auto noted = remember_sign_in(ctx, token->token_id, (*account)->user_id, *credentials, req);
      !noted) {
    return reply_internal(res, noted.error());
  }
  // Registration sends no `must_change_password`. The value here comes from the same check that
  // `remember_sign_in` has just stored.
  reply_ok(res, Json{{"token", token->token},
                     {"network_id", (*account)->network_id},
                     {"user_id", (*account)->user_id},
                     {"must_change_password", is_weak_password(credentials->password)}});
}

void handle_me(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  HubStore& store = *ctx.store.load();
  // A result around an optional: the lookup can fail, or succeed for a user without a personal
  // network. The single and double stars below follow those layers.
  auto personal = store.personal_network(who->user_id);
  if (!personal) return reply_internal(res, personal.error());
  // A network bound to the token wins over the personal one. With neither, both network fields of
  // the reply are null.
  std::optional<std::string> network = who->network_id ? who->network_id : *personal;
  auto rows = store.network_rows(who->user_id);
  if (!rows) return reply_internal(res, rows.error());
  auto role = store.hub_role(who->user_id);
  if (!role) return reply_internal(res, role.error());
  auto avatar = store.avatar_url(who->user_id);
  if (!avatar) return reply_internal(res, avatar.error());
  Json networks = Json::array();
  for (const NetworkRow& row : *rows) {
    // The personal network is shown under a fixed name whatever its row holds; other networks keep
    // their own.
    bool own = *personal && row.network_id == **personal;
    networks.push_back(Json{
        {"network_id", row.network_id},
        {"name", own ? "Personal" : row.name},
        {"agent_access", row.agent_access},
        {"member_role", row.role},
        {"managed_department_ids", managed_department_ids(store, row.network_id, who->user_id)}});
  }
  // The user's id and names appear both at the top level and under `user`, and `network_id` equals
  // `current_network`. A change to one has to be made to its twin, or clients reading different
  // fields will disagree.
  reply_ok(res, Json{{"user_id", who->user_id},
                     {"username", who->username},
                     {"display_name", who->display_name},
                     {"network_id", network ? Json(*network) : Json(nullptr)},
                     {"token_kind", token_kind_name(who->kind)},
                     {"user", Json{{"user_id", who->user_id},
                                   {"username", who->username},
                                   {"display_name", who->display_name},
                                   {"role", *role},
                                   {"avatar_url", *avatar ? Json(**avatar) : Json(nullptr)}}},
                     {"current_network", network ? Json(*network) : Json(nullptr)},
                     {"networks", std::move(networks)}});
}

void handle_list_tokens(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto tokens = ctx.store.load()->list_tokens(who->user_id);
  if (!tokens) return reply_internal(res, tokens.error());
  reply_ok(res, Json{{"tokens", tokens.release_value()}});
}

void handle_revoke_token(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  // The route's pattern asks for at least one character after the prefix, so a path that ends at
  // the slash does not get here.
  std::string token_id = raw_path_after(req, "/api/auth/tokens/");
  // Takes the caller along with the id, so the store can decide whether this user may revoke that
  // token. False becomes a 404.
  auto revoked = ctx.store.load()->revoke_token(*who, token_id);
  if (!revoked) return reply_internal(res, revoked.error());
  if (!*revoked) return reply_error(res, 404, "token not found");
  reply_ok(res, Json::object());
}

void handle_node_token(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  // Checks run from shape to content to access, and the store is written to after all of them. A
  // malformed body therefore gets 400 even when it names a network the caller cannot see.
  auto network_id = string_field(*body, "network_id");
  if (!network_id) return reply_error(res, 400, network_id.error());
  auto node_name = string_field(*body, "node_name");
  if (!node_name) return reply_error(res, 400, node_name.error());
  auto config_path = optional_string_field(*body, "config_path");
  if (!config_path) return reply_error(res, 400, config_path.error());
  // Accepts names of 1 to 128 characters; `node_name` must be present, and an empty text is
  // refused here.
  size_t name_length = utf8_length(*node_name);
  if (name_length == 0 || name_length > 128 || has_control_characters(*node_name)) {
    return reply_error(res, 400, "invalid node_name");
  }
  // Without a `config_path` there is nothing to check, and the empty optional is passed on to the
  // store.
  if (*config_path && !valid_config_path(**config_path)) {
    return reply_error(res, 400, "invalid config_path");
  }
  // An empty result means that the failure has been answered through `res`.
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  if (!contains(*networks, *network_id)) {
    return reply_error(res, 403, "forbidden");
  }
  HubStore& store = *ctx.store.load();
  // Asking again with the same name finds the node made earlier, so a node can hold several
  // tokens.
  auto node = store.find_or_create_node(*network_id, *node_name, *config_path);
  if (!node) return reply_internal(res, node.error());
  auto token = store.issue_token(who->user_id, TokenKind::node, *network_id, node->node_id,
                                 "node:" + *node_name);
  if (!token) return reply_internal(res, token.error());
  // Announced for a new node only; a repeated request just gets another token. Publishing after
  // the token is issued means that a failed request announces nothing.
  if (node->created) {
    Json event{{"type", "node_added"},
               {"node_id", node->node_id},
               {"alias", *node_name},
               {"network_id", *network_id}};
    ctx.events.publish(StreamKind::network, *network_id, std::nullopt,
                       EventHub::frame(compact_json(event)));
  }
  reply_ok(res,
           Json{{"token", token->token}, {"node_id", node->node_id}, {"network_id", *network_id}});
}

}  // namespace

// The handlers keep a reference to `ctx` and run for as long as the server does, so `ctx` must
// outlive `http`. The server may call them from several threads at once, so a handler keeps its
// own state in locals.
void add_account_routes(httplib::Server& http, HubContext& ctx) {
  http.Post("/api/auth/register", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_register(ctx, req, res);
  });
  http.Post("/api/auth/login", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_login(ctx, req, res);
  });
  http.Get("/api/auth/me", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_me(ctx, req, res);
  });
  http.Get("/api/auth/tokens", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_list_tokens(ctx, req, res);
  });
  // The path is a regular expression, as the token id is part of it; the handler cuts the id out
  // of the path itself and does not use a capture group.
  http.Delete(R"(/api/auth/tokens/.+)",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_revoke_token(ctx, req, res);
              });
  http.Post("/api/auth/node-token", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_node_token(ctx, req, res);
  });
}

}  // namespace tessiva
