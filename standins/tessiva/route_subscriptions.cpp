// The network's subscription accounts as a real Hub collects them from node
// heartbeats: a list per network, a delete that leaves a tombstone so a
// later report of the same account does not bring it back, and the test
// route that stands in for those reports.
#include "route_helpers.h"
#include "routes.h"

#include <map>
#include <mutex>
#include <set>

namespace tessiva {

namespace {

// State kept for one network. A seed replaces `accounts` as a whole but leaves `tombstones` alone,
// which is why the cleared ids live beside the list and are not simply erased from it.
struct NetworkAccounts {
  Json accounts = Json::array();
  // Account ids cleared by a delete. They are compared when the list is read, and nothing here
  // takes an id out again.
  std::set<std::string> tombstones;
  // A seeded reply sent as it is (a foreign network, duplicates, an HTML page).
  std::optional<Json> raw;
};

// Guards the map and everything inside its entries. The handlers work on references into the map,
// so they hold the lock until the reply is built.
std::mutex accounts_mutex;
std::map<std::string, NetworkAccounts> accounts_by_network;

// A hub admin may clear in any network; anyone else needs the owner or admin role in this one. A
// role lookup that fails or finds nothing counts as no.
bool may_clear(HubContext& ctx, const Principal& who, const std::string& network) {
  auto hub = ctx.store.load()->hub_role(who.user_id);
  if (hub && *hub == "admin") return true;
  auto role = ctx.store.load()->member_role(network, who.user_id);
  return role && *role && (**role == "owner" || **role == "admin");
}

// Builds a filtered copy and leaves the stored list untouched. A missing or empty `provider` means
// no filter, so `?provider=` lists the same accounts as no parameter.
Json visible_accounts(const NetworkAccounts& entry, const std::optional<std::string>& provider) {
  Json out = Json::array();
  for (const auto& account : entry.accounts) {
    std::string id = account.value("id", "");
    if (entry.tombstones.count(id)) continue;
    if (provider && !provider->empty() && account.value("provider", "") != *provider) continue;
    out.push_back(account);
  }
  return out;
}

void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto networks = scoped_networks(ctx, *who, req, res);
  if (!networks) return;
  // front() below needs at least one network.
  if (networks->empty()) return reply_error(res, 403, "forbidden");
  const std::string& network = networks->front();
  std::lock_guard lock(accounts_mutex);
  // A network that was never seeded gets an empty entry here, so it answers an empty list and not
  // a 404.
  auto& entry = accounts_by_network[network];
  // A raw reply bypasses both the tombstones and the provider filter. A JSON string goes out as an
  // HTML body, any other value as JSON.
  if (entry.raw) {
    if (entry.raw->is_string()) {
      res.status = 200;
      res.set_content(entry.raw->get<std::string>(), "text/html; charset=utf-8");
      return;
    }
    return reply_json(res, 200, *entry.raw);
  }
  reply_json(res, 200,
             Json{{"ok", true},
                  {"network_id", network},
                  {"accounts", visible_accounts(entry, raw_query_value(req, "provider"))}});
}

void handle_delete(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto networks = scoped_networks(ctx, *who, req, res);
  if (!networks) return;
  std::string id = raw_path_after(req, "/api/hub/subscription-accounts/");
  std::lock_guard lock(accounts_mutex);
  for (const auto& network : *networks) {
    auto& entry = accounts_by_network[network];
    for (const auto& account : entry.accounts) {
      // An id that is already tombstoned counts as absent, so deleting the same account twice in
      // one network answers 200 and then 404.
      if (account.value("id", "") != id || entry.tombstones.count(id)) continue;
      // The role is checked in the network that holds the account, so this has to wait for the
      // match. The first match decides and later networks are not tried.
      if (!may_clear(ctx, *who, network)) return reply_error(res, 403, "forbidden");
      entry.tombstones.insert(id);
      return reply_ok(res, Json{{"id", id}});
    }
  }
  reply_error(res, 404, "subscription_account_not_found");
}

void handle_seed(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network_id = optional_string_field(*body, "network_id");
  if (!network_id) return reply_error(res, 400, network_id.error());
  auto target = target_network(ctx, *who, *network_id, res);
  if (!target) return;
  std::lock_guard lock(accounts_mutex);
  auto& entry = accounts_by_network[*target];
  // Reports of a cleared account keep arriving; the tombstone hides them.
  if (body->contains("accounts")) {
    if (!(*body)["accounts"].is_array()) return reply_error(res, 400, "accounts must be an array");
    entry.accounts = (*body)["accounts"];
  }
  // Unlike `accounts`, which stay when the body leaves them out, `raw` lasts only until the next
  // seed: one without it, or with null, brings the ordinary list back.
  if (body->contains("raw") && !(*body)["raw"].is_null()) {
    entry.raw = (*body)["raw"];
  } else {
    entry.raw.reset();
  }
  reply_ok(res, Json{{"network_id", *target}});
}

}  // namespace

void add_subscription_routes(httplib::Server& http, HubContext& ctx) {
  http.Get(
      "/api/hub/subscription-accounts",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_list(ctx, req, res); });
  // The pattern takes exactly one non-empty path segment as the id.
  http.Delete(R"(/api/hub/subscription-accounts/[^/]+)",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_delete(ctx, req, res);
              });
  if (ctx.settings.knobs.test_api) {
    http.Post("/api/standin/subscription-accounts",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_seed(ctx, req, res);
              });
  }
}

}  // namespace tessiva
