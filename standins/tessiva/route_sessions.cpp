// The signed-in sessions of a user (the user-kind tokens with the client
// that holds each): the list, signing one out, signing out all the others,
// and a test route that dates a token.
#include "route_helpers.h"
#include "routes.h"

namespace tessiva {

namespace {

// Serves a user's login sessions straight from the store: each handler authenticates, checks its
// input, makes one store call and turns the outcome into a reply. No state is kept here. Store
// results are checked for an error first, which becomes an internal reply, and where the value can
// still say that nothing matched, that is checked second.
void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto sessions = ctx.store.load()->list_login_sessions(*who);
  if (!sessions) return reply_internal(res, sessions.error());
  // The timeout is optional; when unset it is sent as null, not left out.
  const auto& idle = ctx.settings.knobs.idle_timeout_days;
  reply_ok(res, Json{{"sessions", sessions.release_value()},
                     {"idle_timeout_days", idle ? Json(*idle) : Json(nullptr)}});
}

void handle_revoke(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto segments = raw_segments_after(req, "/api/auth/sessions/");
  // The route's .+ also takes paths with more slashes, so a/b arrives as two segments and is
  // refused here, with the same answer an unknown session gets.
  if (segments.size() != 1 || segments[0].empty()) {
    return reply_error(res, 404, "session not found");
  }
  auto revoked = ctx.store.load()->revoke_login_session(*who, segments[0]);
  if (!revoked) return reply_internal(res, revoked.error());
  if (!*revoked) return reply_error(res, 404, "session not found");
  reply_ok(res, Json{{"revoked", 1}});
}

void handle_revoke_others(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  // Clients send "{}"; an empty body means the same.
  if (!req.body.empty() && !read_json_body(req, res)) return;
  auto revoked = ctx.store.load()->revoke_other_login_sessions(*who);
  if (!revoked) return reply_internal(res, revoked.error());
  reply_ok(res, Json{{"revoked", *revoked}});
}

void handle_token_times(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto token_id = string_field(*body, "token_id");
  if (!token_id) return reply_error(res, 400, token_id.error());
  // Both times may be absent and then go to the store as nullopt; only a field that fails to read
  // gets the 400.
  auto created_at = optional_string_field(*body, "created_at");
  if (!created_at) return reply_error(res, 400, created_at.error());
  auto last_used_at = optional_string_field(*body, "last_used_at");
  if (!last_used_at) return reply_error(res, 400, last_used_at.error());
  auto set = ctx.store.load()->set_token_times(*who, *token_id, *created_at, *last_used_at);
  if (!set) return reply_internal(res, set.error());
  // False covers both an unknown token and a time that can't be read, hence one message for the
  // two.
  if (!*set) return reply_error(res, 400, "unknown token or unreadable time");
  reply_ok(res, Json::object());
}

}  // namespace

void add_session_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/auth/sessions", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_list(ctx, req, res);
  });
  // Registered before the one-session pattern, which would also match it.
  http.Post("/api/auth/sessions/revoke-others",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_revoke_others(ctx, req, res);
            });
  http.Delete(R"(/api/auth/sessions/.+)",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_revoke(ctx, req, res);
              });
  // Everything registered below this line exists only with the test API on, so public routes
  // belong above it.
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/token-times",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_token_times(ctx, req, res);
            });
}

}  // namespace tessiva
