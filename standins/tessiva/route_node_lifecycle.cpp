// The read-back of a node lifecycle request (GET /api/node-lifecycle-requests)
// and the test route that moves one along as its supervisor would.
#include "mcp_node_adopt.h"
#include "mcp_node_lifecycle.h"
#include "route_helpers.h"
#include "routes.h"

namespace tessiva {

namespace {

// An unknown id, a kind that differs and a request of another network share one reply, 200 with
// request set to null, so the client is not told which test failed. A missing query value is a 400
// instead.
void handle_read(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto kind = raw_query_value(req, "kind").value_or("");
  auto request_id = raw_query_value(req, "request_id").value_or("");
  auto network_id = raw_query_value(req, "network_id").value_or("");
  if (kind.empty() || request_id.empty() || network_id.empty()) {
    return reply_error(res, 400, "kind, request_id and network_id are required");
  }
  // An empty result means the refusal is already written to res, so the handler just returns.
  auto network = target_network(ctx, *who, network_id, res);
  if (!network) return;
  auto found = find_lifecycle_request(request_id);
  if (!found || found->kind != kind || found->network_id != *network) {
    return reply_ok(res, Json{{"request", nullptr}});
  }
  Json request{{"kind", found->kind}, {"request_id", found->request_id}, {"status", found->status}};
  if (!found->error.empty()) request["error"] = found->error;
  // Only the adopt kind reports node_id, so a client must not expect the field for other kinds.
  if (found->kind == "adopt") request["node_id"] = found->node_id;
  reply_ok(res, Json{{"request", std::move(request)}});
}

void handle_set(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto request_id = string_field(*body, "request_id");
  if (!request_id) return reply_error(res, 400, request_id.error());
  auto status = string_field(*body, "status");
  if (!status) return reply_error(res, 400, status.error());
  auto error = optional_string_field(*body, "error");
  if (!error) return reply_error(res, 400, error.error());
  // The status is stored before the adoption is settled, because settle_adoption works from the
  // record read back below and must see the new status.
  if (!set_lifecycle_request_status(*request_id, *status, error->value_or(""))) {
    return reply_error(res, 404, "request_not_found");
  }
  if (auto settled = find_lifecycle_request(*request_id)) {
    // Only success or failure counts here; the value in shown is not sent to the client.
    auto shown = settle_adoption(ctx, *settled);
    if (!shown) return reply_internal(res, shown.error());
  }
  reply_ok(res, Json::object());
}

}  // namespace

void add_node_lifecycle_routes(httplib::Server& http, HubContext& ctx) {
  http.Get(
      "/api/node-lifecycle-requests",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_read(ctx, req, res); });
  // The read route above is registered in either case; without the test_api knob the POST that
  // moves a request does not exist.
  if (!ctx.settings.knobs.test_api) return;
  http.Post(
      "/api/standin/lifecycle-requests",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_set(ctx, req, res); });
}

}  // namespace tessiva
