// A signed-in user's password change. A wrong current password is a 400, not
// a 401: a client reads 401 as "signed out" and would drop the account.
#include "password_hash.h"
#include "route_helpers.h"
#include "routes.h"
#include "weak_passwords.h"

namespace tessiva {

namespace {

void handle_change_password(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto old_password = string_field(*body, "old_password");
  if (!old_password) return reply_error(res, 400, old_password.error());
  auto new_password = string_field(*body, "new_password");
  if (!new_password) return reply_error(res, 400, new_password.error());
  // The store is loaded once, so the hash that is checked and the password that is changed belong
  // to the same store even if ctx.store is swapped meanwhile.
  HubStore& store = *ctx.store.load();
  auto stored = store.password_hash(who->user_id);
  if (!stored) return reply_internal(res, stored.error());
  // Two layers: a lookup that failed is an internal error above, one that found no hash is
  // answered as unauthorized, and past this line **stored can be read.
  if (!*stored) return reply_unauthorized(res);
  // The length test, in bytes, comes first so that an oversized string is refused without ever
  // reaching the hash check.
  if (old_password->size() > 1024 ||
      check_password(*old_password, **stored) != PasswordCheck::match) {
    return reply_error(res, 400, "incorrect current password");
  }
  if (utf8_length(*new_password) < 8) {
    return reply_error(res, 400, "new password must be at least 8 characters");
  }
  if (!valid_password(*new_password)) return reply_error(res, 400, "invalid password");
  if (is_weak_password(*new_password)) return reply_error(res, 400, "new password is too common");
  // The current password has already matched the stored hash, so comparing the two plain strings
  // is enough to tell that nothing would change.
  if (*new_password == *old_password) {
    return reply_error(res, 400, "new password must differ from the current one");
  }
  auto hash = hash_password(*new_password);
  if (!hash) return reply_internal(res, hash.error());
  auto changed = store.change_password(*who, *hash, user_agent_of(req));
  if (!changed) return reply_internal(res, changed.error());
  note_request_token(changed->token.token_id);
  reply_ok(res, Json{{"token", changed->token.token}, {"revoked", changed->revoked}});
}

}  // namespace

void add_password_routes(httplib::Server& http, HubContext& ctx) {
  http.Post("/api/auth/password", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_change_password(ctx, req, res);
  });
}

}  // namespace tessiva
