// PUT /api/secrets/{key} {value}: storing or replacing a vault value. Only
// the network owner writes values; the value is kept as its hash and length,
// never echoed, never logged. A Hub without a master key refuses, and so
// does a value that equals some key's description (the description would
// then give the value away).
#include "api_token.h"
#include "route_helpers.h"
#include "routes.h"
#include "secret_vault.h"

#include <chrono>
#include <regex>

namespace tessiva {

namespace {

// Counted in bytes, as std::string::size does: 16384 bytes pass, 16385 do not, and multi-byte
// characters use up more than one.
constexpr size_t kMaxValue = 16384;

// 1 to 64 characters, the first a capital letter: "API_KEY2" passes, "2KEY" and "api_key" do not.
// The expression is static so that it is built once.
bool valid_key_name(const std::string& key) {
  static const std::regex form(R"(^[A-Z][A-Z0-9_]{0,63}$)");
  return std::regex_match(key, form);
}

void handle_put(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto segments = raw_segments_after(req, "/api/secrets/");
  if (segments.size() != 1) return reply_error(res, 404, "not_found");
  const std::string& key = segments[0];
  auto body = read_json_body(req, res);
  if (!body) return;
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  // Other token kinds get past authenticate and are turned away here with an error of their own.
  if (who->kind != TokenKind::user) return reply_error(res, 403, "user_token_required");
  std::optional<std::string> wanted = raw_query_value(req, "network_id");
  if (wanted && wanted->empty()) wanted.reset();
  auto network = target_network(ctx, *who, wanted, res);
  if (!network) return;
  auto role = ctx.store.load()->member_role(*network, who->user_id);
  if (!role) return reply_internal(res, role.error());
  // Compared as optionals, so a caller with no role in the network fails just like one with
  // another role.
  if (*role != std::optional<std::string>("owner"))
    return reply_error(res, 403, "secret_owner_only");
  // Checked after the role, so someone who is not the owner gets the 403 whatever the key or
  // value.
  if (!valid_key_name(key)) return reply_error(res, 400, "invalid_secret_key");
  auto value = string_field(*body, "value");
  if (!value || value->empty() || value->size() > kMaxValue || has_control_characters(*value))
    return reply_error(res, 400, "invalid_secret_value");
  if (ctx.settings.knobs.vault_key_absent) return reply_error(res, 409, "vault_master_key_missing");
  VaultState& state = vault_state(ctx);
  // Held to the end: the description check, the write and the audit record form one step, and
  // entry stays valid throughout.
  std::lock_guard lock(state.mutex);
  auto& network_keys = state.keys[*network];
  // Looks at all keys of the network, including the one being written.
  for (const auto& [name, entry] : network_keys) {
    if (entry.description && *entry.description == *value)
      return reply_error(res, 409, "value_matches_description");
  }
  // Must be asked before network_keys[key], which creates the entry and would make each write look
  // like a replacement.
  const bool replaced = network_keys.contains(key);
  VaultEntry& entry = network_keys[key];
  entry.sha256 = token_hash(*value);
  entry.length = value->size();
  // A new entry keeps its initial version; only a replacement counts up. The description is left
  // as it was.
  if (replaced) ++entry.version;
  entry.updated_at = iso_time(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
  state.audit.push_back(Json{{"network_id", *network},
                             {"key", key},
                             {"action", replaced ? "replace" : "create"},
                             {"actor", who->username},
                             {"at", entry.updated_at}});
  reply_ok(res, Json{{"key", key}, {"version", entry.version}, {"created", !replaced}});
}

}  // namespace

void add_vault_write_routes(httplib::Server& http, HubContext& ctx) {
  http.Put(R"(/api/secrets/[^/]+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_put(ctx, req, res);
  });
}

}  // namespace tessiva
