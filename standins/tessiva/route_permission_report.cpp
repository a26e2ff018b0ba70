// The numbers behind the network's permission report: what the Hub blocked,
// or would have blocked, per node in the past days. A real Hub counts them
// from its refusals; here a test seeds them, and the report route reads them.
#include "route_helpers.h"
#include "routes.h"

#include <map>
#include <mutex>

namespace tessiva {

namespace {

struct Seeded {
  std::mutex lock;
  std::map<std::string, Json> by_network;  // {mode, nodes: {node_id: counts}}
};

Seeded& seeded() {
  static Seeded s;
  return s;
}

void handle_seed(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network = string_field(*body, "network_id");
  if (!network) return reply_error(res, 400, network.error());
  if (!body->contains("nodes") || !(*body)["nodes"].is_object()) {
    return reply_error(res, 400, "nodes must be an object");
  }
  Json entry{{"mode", body->value("mode", std::string("enforce"))},
             {"nodes", Json::parse((*body)["nodes"].dump())}};
  std::lock_guard guard(seeded().lock);
  seeded().by_network[*network] = std::move(entry);
  reply_ok(res, Json::object());
}

}  // namespace

Json permission_report_counts(const std::string& network_id) {
  std::lock_guard guard(seeded().lock);
  auto found = seeded().by_network.find(network_id);
  if (found == seeded().by_network.end()) {
    return Json{{"mode", "enforce"}, {"nodes", Json::object()}};
  }
  return found->second;
}

void add_permission_report_routes(httplib::Server& http, HubContext& ctx) {
  if (!ctx.settings.knobs.test_api) return;
  http.Post(
      "/api/standin/permission-report",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_seed(ctx, req, res); });
}

}  // namespace tessiva
