// GET /health: answered from atomics only, never the database or scrypt, so
// the supervisor's probe works during a migration and under load.
#include "route_helpers.h"
#include "routes.h"

#include <thread>

namespace tessiva {

void add_health_route(httplib::Server& http, HubContext& ctx) {
  http.Get("/health", [&ctx](const httplib::Request&, httplib::Response& res) {
    const Knobs& knobs = ctx.settings.knobs;
    // ready_after_ms holds back ok after the hub has become ready: ready at 10000 with 500 set, ok
    // turns true at 10500. Until then the status is still 200, with ok false in the body.
    bool ok = ctx.ready() && now_ms() >= ctx.ready_at_ms.load() + knobs.ready_after_ms;
    std::string version = knobs.report_version.value_or(ctx.settings.hub_version);
    std::string api_version = knobs.report_api_version.value_or(std::string(kApiVersion));
    std::string security =
        knobs.report_security.value_or(ctx.settings.dev_open ? "open" : "secured");
    // The capabilities text is parsed on each request and Json::parse throws on malformed text, so
    // the setting must hold valid JSON. Unset, it gives an empty list.
    Json body{
        {"ok", ok},
        {"version", version},
        {"api_version", api_version},
        {"security", security},
        {"capabilities", knobs.capabilities ? Json::parse(*knobs.capabilities) : Json::array()}};
    // Cases that break only alter the body and go on to the 200 at the end; those that return have
    // sent their own reply.
    switch (knobs.health) {
      case HealthFault::none: break;
      case HealthFault::notok: body["ok"] = false; break;
      case HealthFault::http503: reply_json(res, 503, body); return;
      case HealthFault::badjson: res.set_content("not json", "application/json"); return;
      case HealthFault::nook: body.erase("ok"); break;
      case HealthFault::noversion: body.erase("version"); break;
      // Put together as text because a Json object cannot hold the same key twice. dump() supplies
      // the quotes and escapes of each value.
      case HealthFault::dupkey:
        res.set_content(R"({"ok":true,"ok":false,"version":)" + Json(version).dump() +
                            R"(,"api_version":)" + Json(api_version).dump() + R"(,"security":)" +
                            Json(security).dump() + "}",
                        "application/json");
        return;
      case HealthFault::hang:
        while (!ctx.stopping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reply_error(res, 503, "stopping");
        return;
    }
    reply_json(res, 200, body);
  });

  // The version probe of older clients: the one reply that is not JSON.
  http.Get("/api/version", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // authenticate has already written the refusal.
    if (!authenticate(ctx, req, res)) return;
    res.status = 200;
    res.set_content("Tessiva MCP Server v" + ctx.settings.hub_version, "text/plain; charset=utf-8");
  });
}

}  // namespace tessiva
