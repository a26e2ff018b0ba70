// The REST side of Hub providers: a connectivity test (which probes only a
// loopback address, so a test run never reaches out of the machine), the
// daemons bound to a provider, pushing it to them, and guided setup with a
// canned plan.
#include "mcp_hub_providers.h"

#include "route_helpers.h"
#include "routes.h"

#include <regex>

namespace tessiva {

namespace {

// What provider_target hands to a handler once all its checks have passed. The record is held by
// value, so a handler works on the state read at the start of the request; its revision is the one
// compared, stored and reported later.
struct Target {
  Principal who;
  std::string network_id;
  std::string provider_id;
  Json record;
};

// The caller, the network and the provider the path names; none after answering.
std::optional<Target> provider_target(HubContext& ctx, const httplib::Request& req,
                                      httplib::Response& res, const std::string& route) {
  // The rest of the path must be exactly two parts, the provider id and the action:
  // /api/providers/p1/test gives "p1" and "test". The route argument makes each handler accept its
  // own action and no other.
  auto segments = raw_segments_after(req, "/api/providers/");
  if (segments.size() != 2 || segments[1] != route) {
    reply_error(res, 404, "not_found");
    return std::nullopt;
  }
  auto who = authenticate(ctx, req, res);
  if (!who) return std::nullopt;
  // The role below is looked up by user_id, so a token that does not stand for a user is turned
  // away first.
  if (who->kind != TokenKind::user) {
    reply_error(res, 403, "user_token_required");
    return std::nullopt;
  }
  auto wanted = raw_query_value(req, "network_id");
  // "?network_id=" counts the same as leaving the parameter out; target_network then gets no name
  // and has to settle the network itself.
  if (wanted && wanted->empty()) wanted.reset();
  auto network = target_network(ctx, *who, wanted, res);
  if (!network) return std::nullopt;
  auto role = ctx.store.load()->member_role(*network, who->user_id);
  // Two layers are unpacked here. An empty outer result is a failed lookup and answers as an
  // internal error; an empty role inside a good result means the user has none in this network and
  // falls to the owner test below.
  if (!role) {
    reply_internal(res, role.error());
    return std::nullopt;
  }
  // Comparing whole optionals lets "no role" and "some other role" take the same 403 branch,
  // without dereferencing an empty one.
  if (*role != std::optional<std::string>("owner")) {
    reply_error(res, 403, "provider_admin_required");
    return std::nullopt;
  }
  // The provider is looked up after the role check, so a caller who is not an owner gets the same
  // 403 whether or not the id exists.
  auto record = hub_provider_record(ctx, *network, segments[0]);
  if (!record) {
    reply_error(res, 404, "hub_provider_not_found");
    return std::nullopt;
  }
  return Target{*who, *network, segments[0], *record};
}

// The record's main protocol uses baseUrl; any other is looked up in the optional "endpoints"
// object. An empty string means the provider has no address for that protocol, and handle_test
// turns that into a 400.
std::string endpoint_for(const Json& record, const std::string& protocol) {
  if (record.value("protocol", "") == protocol) return record.value("baseUrl", "");
  if (record.contains("endpoints") && record["endpoints"].is_object()) {
    return record["endpoints"].value(protocol, "");
  }
  return "";
}

void handle_test(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  auto target = provider_target(ctx, req, res, "test");
  if (!target) return;
  // A body without "protocol" tests the provider's main one.
  const std::string protocol = body->value("protocol", target->record.value("protocol", ""));
  const std::string endpoint = endpoint_for(target->record, protocol);
  if (endpoint.empty()) return reply_error(res, 400, "protocol_not_configured");
  static const std::regex loopback(
      R"(^(https?)://(127\.0\.0\.1|localhost|\[::1\])(:([0-9]{1,5}))?(/.*)?$)");
  std::smatch m;
  // The probe starts out as the answer for an endpoint that may not be contacted. If the branch
  // below is not taken, this stands and verification stays "not_checked".
  Json probe{{"protocol", protocol},
             {"reachable", false},
             {"endpoint", endpoint},
             {"http_status", nullptr},
             {"reason", "probe_not_allowed"}};
  std::string verification = "not_checked";
  const int64_t started = now_ms();
  // The pattern also matches https, but only plain http goes on to the probe. The match results
  // point into endpoint, which therefore has to stay alive and unchanged while m is used.
  if (std::regex_match(endpoint, m, loopback) && m[1] == "http") {
    const int port = m[4].matched ? std::stoi(m[4].str()) : 80;
    // The brackets around ::1 belong to URL syntax, so the client gets the bare address. A URL
    // without a port falls back to 80.
    httplib::Client client(m[2].str() == "[::1]" ? "::1" : m[2].str(), port);
    // The handler waits for the probe inside the request, so both timeouts are kept at two
    // seconds.
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(2, 0);
    const std::string path = (m[5].matched ? m[5].str() : std::string()) + "/models";
    auto reply = client.Get(path.c_str());
    // Any HTTP response counts as reachable, whatever its status. A 404 gives reachable true,
    // reason "http_error" and verification "failed"; a 200 gives a null reason and "verified".
    if (reply) {
      probe["reachable"] = true;
      probe["http_status"] = reply->status;
      probe["reason"] = reply->status < 400 ? Json(nullptr) : Json("http_error");
      verification = reply->status < 400 ? "verified" : "failed";
    } else {
      // A read error is reported as "timeout"; every other transport error, a refused connection
      // for instance, becomes "unreachable".
      probe["reason"] = reply.error() == httplib::Error::Read ? "timeout" : "unreachable";
      verification = "failed";
    }
  }
  const bool timed_out = probe["reason"] == "timeout";
  const int64_t latency = now_ms() - started;
  // The stored verification describes the main protocol, so testing another endpoint answers the
  // caller but leaves the record alone. The revision passed is the one read before the probe ran.
  // Latency is stored for a verified result only, while the reply below always carries it.
  if (protocol == target->record.value("protocol", "")) {
    record_hub_provider_verification(
        ctx, target->network_id, target->provider_id, target->record["revision"].get<int64_t>(),
        Json{{"verification", verification},
             {"verified_at", verification == "not_checked" ? Json(nullptr) : Json(now_ms())},
             {"verification_message", timed_out ? Json("probe timeout") : Json(nullptr)},
             {"verification_latency_ms",
              verification == "verified" ? Json(latency) : Json(nullptr)}});
  }
  reply_ok(res,
           Json{{"network_id", target->network_id},
                {"provider_id", target->provider_id},
                {"revision", target->record["revision"]},
                {"verification", verification},
                {"verified_at", verification == "not_checked" ? Json(nullptr) : Json(now_ms())},
                {"verification_message", timed_out ? Json("probe timeout") : Json(nullptr)},
                {"verification_latency_ms", latency},
                {"probe", std::move(probe)}});
}

void handle_bindings(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto target = provider_target(ctx, req, res, "bindings");
  if (!target) return;
  const int64_t revision = target->record["revision"];
  // A record without an "enabled" field counts as enabled, here and in handle_sync.
  const bool enabled = target->record.value("enabled", true);
  Json bindings = Json::array();
  int in_sync = 0;
  for (const auto& b : hub_provider_bindings(ctx, target->network_id, target->provider_id)) {
    // Disabled is tested first and wins over the revision. With the provider at revision 7, a
    // binding at 7 is "in_sync" and one at 6 "outdated"; once the provider is disabled both read
    // "disabled_upstream" and the in_sync count is 0.
    const std::string drift = !enabled                          ? "disabled_upstream"
                              : b.provider_revision == revision ? "in_sync"
                                                                : "outdated";
    if (drift == "in_sync") ++in_sync;
    const bool v2 = b.kind == "opencode-v2";
    // online, status and the null fields are fixed values here. What varies is the id, the kind,
    // the alias (the node id when empty), the two revisions and the drift.
    bindings.push_back(Json{{"target_id", b.daemon_node_id},
                            {"target_kind", v2 ? "node" : "daemon"},
                            {"runtime", v2 ? "opencode-v2" : "codex-tui"},
                            {"alias", b.alias.empty() ? b.daemon_node_id : b.alias},
                            {"online", true},
                            {"provider_revision", revision},
                            {"applied_revision", b.provider_revision},
                            {"applied_at", nullptr},
                            {"status", "applied"},
                            {"last_error", nullptr},
                            {"last_request_id", nullptr},
                            {"last_attempted_at", nullptr},
                            {"drift", drift}});
  }
  // Taken before the array is moved into the reply; the summary is built after that move and would
  // otherwise count an emptied array.
  const size_t total = bindings.size();
  reply_ok(res, Json{{"network_id", target->network_id},
                     {"provider_id", target->provider_id},
                     {"bindings", std::move(bindings)},
                     {"summary", Json{{"total", total}, {"in_sync", in_sync}}}});
}

void handle_sync(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  auto target = provider_target(ctx, req, res, "sync");
  if (!target) return;
  // Refused before any binding is marked, so a disabled provider leaves the bindings as they were.
  if (!target->record.value("enabled", true)) return reply_error(res, 409, "hub_provider_disabled");
  Json results = Json::array();
  for (const auto& b : hub_provider_bindings(ctx, target->network_id, target->provider_id)) {
    // Without a targetIds array every binding is synced. An empty array selects none, and an id
    // that matches no binding simply has no entry in the results.
    if (body->contains("targetIds") && (*body)["targetIds"].is_array()) {
      const Json& ids = (*body)["targetIds"];
      if (std::find(ids.begin(), ids.end(), Json(b.daemon_node_id)) == ids.end()) continue;
    }
    // Marking the binding with the record's revision is all the pushing done here; it is the same
    // number handle_bindings compares for drift.
    mark_hub_provider_synced(ctx, target->network_id, target->provider_id, b.daemon_node_id,
                             target->record["revision"].get<int64_t>());
    const bool v2 = b.kind == "opencode-v2";
    results.push_back(Json{{"ok", true},
                           {"targetId", b.daemon_node_id},
                           {"targetKind", v2 ? "node" : "daemon"},
                           {"runtime", v2 ? "opencode-v2" : "codex-tui"},
                           {"status", "applied"}});
  }
  reply_ok(res, Json{{"results", std::move(results)}});
}

void handle_guided_setup(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  auto target = provider_target(ctx, req, res, "guided-setup");
  if (!target) return;
  // The caller must send the revision it was looking at, so a setup based on an outdated record
  // ends in a conflict. The values are compared as JSON: the string "3" does not equal the number
  // 3. The contains test comes first because at() throws on a missing key.
  if (!body->contains("revision") || Json(body->at("revision")) != target->record["revision"]) {
    return reply_error(res, 409, "revision_conflict");
  }
  const std::string model = body->value("model", "");
  // If the record has no "models", this access yields null, which iterates as an empty range, so
  // every model name is refused as unknown.
  const Json& models = target->record["models"];
  if (std::find(models.begin(), models.end(), Json(model)) == models.end()) {
    return reply_error(res, 400, "unknown_model");
  }
  const std::string kind = body->value("kind", "");
  if (kind != "plan" && kind != "draft") return reply_error(res, 400, "invalid_kind");
  // The plan is sent as a string of serialised JSON, not as a nested object, so the client has to
  // parse "text" a second time. A draft is plain prose.
  reply_ok(res,
           Json{{"network_id", target->network_id},
                {"provider_id", target->provider_id},
                {"revision", target->record["revision"]},
                {"model", model},
                // A plan is the JSON the guide's prompt asks the model for.
                {"text", kind == "plan"
                             ? Json{{"title", "配置团队模型"},
                                    {"steps", {"选定节点", "填写模型与密钥引用", "保存并测试"}}}
                                   .dump()
                             : std::string("已按步骤起草配置，请核对后保存。")}});
}

}  // namespace

// The handlers keep a reference to ctx, so the context must outlive the server. Each pattern
// allows exactly one path segment for the provider id.
void add_provider_routes(httplib::Server& http, HubContext& ctx) {
  http.Post(
      R"(/api/providers/[^/]+/test)",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_test(ctx, req, res); });
  http.Get(R"(/api/providers/[^/]+/bindings)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_bindings(ctx, req, res);
           });
  http.Post(
      R"(/api/providers/[^/]+/sync)",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_sync(ctx, req, res); });
  http.Post(R"(/api/providers/[^/]+/guided-setup)",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_guided_setup(ctx, req, res);
            });
}

}  // namespace tessiva
