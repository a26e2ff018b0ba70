// Access rules, event streams, host supervisors and nodes against a running
// stand-in with the test publishing route enabled.
#include "common/base64.h"
#include "common/sha256.h"
#include "route_helpers.h"
#include "standin_faults.h"
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;
using testing::StreamReader;
using testing::TessivaOptions;
using testing::TessivaProcess;

TEST_F(Routes, RefusesBadCredentialsWith401AndWrongRightsWith403) {
  std::string node = node_token("worker");
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"no header", {}, 401},
      {"bare Bearer", {{"Authorization", "Bearer "}}, 401},
      {"unknown token", {{"Authorization", "Bearer utsv_unknown"}}, 401},
      {"other scheme", {{"Authorization", "Basic " + user_}}, 401},
      {"lower-case scheme", {{"Authorization", "bearer " + user_}}, 200},
      {"node token on the token list", bearer(node), 403},
  };
  for (const auto& c : cases) {
    auto reply = send("GET", "/api/auth/tokens", c.headers);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_FALSE(reply.value.is_discarded()) << c.what;
  }
  EXPECT_EQ(get("/api/status?network_id=" + other_network_, user_).status, 403);
  EXPECT_EQ(send("GET", "/health", {{"Host", "attacker.example"}}).status, 421);
  EXPECT_EQ(send("POST", "/api/auth/login", {}, "{\"username\":\"a\",\"username\":\"b\"}").status,
            400);
  httplib::Client client("127.0.0.1", hub_->port());
  EXPECT_EQ(client.Post("/api/auth/login", "{}", "text/plain")->status, 415);
}

// Reads narrow to a named network and writes land in one; a network the
// caller is not in is refused either way, and only a write without one falls
// back to the personal network.
TEST_F(Routes, ANamedNetworkMustBeTheCallersOwn) {
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    json body;
    int status;
  };
  const Case cases[] = {
      {"tasks of a foreign network", "GET", "/api/tasks?network_id=" + other_network_, {}, 403},
      {"supervisors of a foreign network",
       "GET",
       "/api/host-supervisors?network_id=" + other_network_,
       {},
       403},
      {"supervisors of our network",
       "GET",
       "/api/host-supervisors?network_id=" + network_,
       {},
       200},
      {"task to a foreign network", "POST", "/api/task",
       json{{"alias", "w"}, {"task", "t"}, {"network_id", other_network_}}, 403},
      {"task to an empty network id", "POST", "/api/task",
       json{{"alias", "w"}, {"task", "t"}, {"network_id", ""}}, 200},
      {"task to our network", "POST", "/api/task",
       json{{"alias", "w"}, {"task", "t"}, {"network_id", network_}}, 200},
      {"supervisor in a foreign network", "POST", "/api/host-supervisors/register",
       json{{"name", "d"}, {"network_id", other_network_}}, 403},
      {"supervisor with an empty network id", "POST", "/api/host-supervisors/register",
       json{{"name", "d"}, {"network_id", ""}}, 403},
      {"supervisor in our network", "POST", "/api/host-supervisors/register",
       json{{"name", "d"}, {"network_id", network_}}, 200},
  };
  for (const auto& c : cases) {
    auto reply = std::string(c.method) == "GET" ? get(c.path, user_) : post(c.path, user_, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
  }
  auto tasks = get("/api/tasks", user_).value["tasks"];
  EXPECT_EQ(tasks.size(), 2u);
  auto registered = post("/api/host-supervisors/register", user_, json{{"name", "e"}});
  EXPECT_EQ(registered.value["network_id"], network_);
}

TEST_F(Routes, AuthenticatedReadsCarryAStrongTagAndAnswer304ToIt) {
  httplib::Client client("127.0.0.1", hub_->port());
  auto first = client.Get("/api/auth/me", bearer(user_));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  std::string etag = first->get_header_value("ETag");
  EXPECT_EQ(etag, "\"" + ravo::sha256_hex(first->body).substr(0, 32) + "\"");
  struct Case {
    const char* what;
    std::string if_none_match;
    int status;
  };
  const Case cases[] = {
      {"its own tag", etag, 304},
      {"a list holding it", "\"other\", " + etag, 304},
      {"any tag", "*", 304},
      {"another tag", "\"other\"", 200},
  };
  for (const auto& c : cases) {
    httplib::Headers headers = bearer(user_);
    headers.emplace("If-None-Match", c.if_none_match);
    auto reply = client.Get("/api/auth/me", headers);
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->status, c.status) << c.what;
    EXPECT_EQ(reply->get_header_value("ETag"), etag) << c.what;
    if (c.status == 304) {
      EXPECT_TRUE(reply->body.empty()) << c.what;
    }
  }
  // Unauthenticated and refused reads are never tagged.
  EXPECT_FALSE(client.Get("/health")->has_header("ETag"));
  httplib::Headers unknown{{"Authorization", "Bearer utsv_unknown"}, {"If-None-Match", "*"}};
  auto refused = client.Get("/api/auth/me", unknown);
  EXPECT_EQ(refused->status, 401);
  EXPECT_FALSE(refused->has_header("ETag"));
}

TEST(HttpDate, IsTheFixedFormWhateverTheLocale) {
  EXPECT_EQ(http_date(784111777000), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(http_date(1767225599999), "Wed, 31 Dec 2025 23:59:59 GMT");
}

// Clients take their clock offset from the Date of any reply, refused ones
// and unchanged ones included.
TEST_F(Routes, EveryJsonReplyCarriesADateAndItsCharset) {
  httplib::Client client("127.0.0.1", hub_->port());
  auto me = client.Get("/api/auth/me", bearer(user_));
  ASSERT_TRUE(me);
  httplib::Headers again = bearer(user_);
  again.emplace("If-None-Match", me->get_header_value("ETag"));
  struct Case {
    const char* what;
    httplib::Result reply;
    int status;
  };
  Case cases[] = {
      {"a read", client.Get("/api/auth/me", bearer(user_)), 200},
      {"an unchanged read", client.Get("/api/auth/me", again), 304},
      {"no credential", client.Get("/api/status"), 401},
      {"no route", client.Get("/api/nowhere", bearer(user_)), 404},
      {"health", client.Get("/health"), 200},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.reply) << c.what;
    EXPECT_EQ(c.reply->status, c.status) << c.what;
    std::string date = c.reply->get_header_value("Date");
    EXPECT_TRUE(date.ends_with(" GMT") && date.size() == 29) << c.what << ": " << date;
    EXPECT_EQ(c.reply->get_header_value_count("Date"), 1u) << c.what;
    if (c.status != 304) {
      EXPECT_EQ(c.reply->get_header_value("Content-Type"), "application/json; charset=utf-8")
          << c.what;
    }
  }
}

TEST_F(Routes, ReportStatusIsAcceptedOnlyForTheTokensOwnNode) {
  std::string node = node_token("worker");
  node_token("neighbour");
  EXPECT_NE(report(node, "worker", network_).find(R"("isError":false)"), std::string::npos);
  EXPECT_NE(report(node, "neighbour", network_).find("alias_mismatch"), std::string::npos);
  EXPECT_NE(report(node, "worker", other_network_).find("network_mismatch"), std::string::npos);
  EXPECT_NE(report(user_, "worker", network_).find("network_token_required"), std::string::npos);
  EXPECT_EQ(get("/mcp", user_).status, 405);
  EXPECT_EQ(post("/mcp", "", json::object()).status, 401);
}

TEST_F(Routes, ListsNodesWithTheirConfigPathAndFilters) {
  node_token("worker", "/home/a/.ravo/worker/config.json");
  auto nodes = get("/api/nodes?light=1", user_);
  ASSERT_EQ(nodes.value["nodes"].size(), 1u);
  EXPECT_EQ(nodes.value["nodes"][0]["config_path"], "/home/a/.ravo/worker/config.json");
  std::string id = nodes.value["nodes"][0]["node_id"];
  EXPECT_EQ(get("/api/nodes?node_id=" + id, user_).value["nodes"].size(), 1u);
  EXPECT_EQ(get("/api/nodes?node_id=unknown", user_).value["nodes"], json::array());
  EXPECT_EQ(get("/api/nodes?network_id=" + other_network_, user_).status, 403);
  EXPECT_EQ(get("/api/nodes", "").status, 401);
  EXPECT_EQ(post("/api/auth/node-token", user_,
                 json{{"network_id", network_}, {"node_name", "x"}, {"config_path", "relative"}})
                .status,
            400);
}

TEST_F(Routes, StreamsDeliverConnectedFirstThenEventsAndEndCleanly) {
  StreamReader stream(hub_->port(), "/events/network/" + network_, user_);
  ASSERT_TRUE(stream.wait_for("\n\n"));
  EXPECT_EQ(stream.body().rfind(R"(data: {"type":"connected","stream":"network","network_id":")" +
                                    network_ + "\"}\n\n",
                                0),
            0u);
  auto published =
      post("/api/standin/events", user_,
           json{{"stream", "network"}, {"network_id", network_}, {"event", {{"type", "x"}}}});
  EXPECT_EQ(published.value["delivered"], 1);
  EXPECT_TRUE(stream.wait_for("data: {\"type\":\"x\"}\n\n"));
  std::string raw = "data: a\r\n\r\n: comment\n\xff\n";
  post(
      "/api/standin/events", user_,
      json{{"stream", "network"}, {"network_id", network_}, {"raw_b64", ravo::base64_encode(raw)}});
  EXPECT_TRUE(stream.wait_for(raw));
  post("/api/task", user_, json{{"alias", "worker"}, {"task", "do it"}});
  EXPECT_TRUE(stream.wait_for("\"type\":\"new_task\""));
  post("/api/standin/events", user_,
       json{{"stream", "network"}, {"network_id", network_}, {"close", true}});
  EXPECT_TRUE(stream.wait_ended(3000));
  EXPECT_EQ(stream.status(), 200);

  EXPECT_EQ(get("/events/network/" + other_network_, user_).status, 403);
  EXPECT_EQ(get("/events/users/me?network_id=", user_).status, 400);
}

TEST_F(Routes, ARevokedTokenEndsItsStream) {
  auto login =
      post("/api/auth/login", "", json{{"username", "alice"}, {"password", "alice-password"}});
  std::string token = login.value["token"];
  StreamReader stream(hub_->port(), "/events/users/me?network_id=" + network_, token);
  ASSERT_TRUE(stream.wait_for("\"stream\":\"user\""));
  auto tokens = get("/api/auth/tokens", user_).value["tokens"];
  httplib::Client client("127.0.0.1", hub_->port());
  client.Delete(("/api/auth/tokens/" + tokens.back()["token_id"].get<std::string>()).c_str(),
                bearer(user_));
  EXPECT_TRUE(stream.wait_ended(7000));
}

TEST_F(Routes, TheThirtyThirdStreamIsRefusedWhileHealthStillAnswers) {
  std::vector<std::unique_ptr<StreamReader>> streams;
  for (int i = 0; i < 32; ++i) {
    streams.push_back(
        std::make_unique<StreamReader>(hub_->port(), "/events/network/" + network_, user_));
  }
  for (auto& s : streams) ASSERT_TRUE(s->wait_for("connected"));
  EXPECT_EQ(get("/events/network/" + network_, user_).status, 503);
  EXPECT_EQ(get("/health", "").status, 200);
  post("/api/standin/events", user_,
       json{{"stream", "network"}, {"network_id", network_}, {"close", true}});
}

TEST_F(Routes, HostSupervisorsGoOnlineWithHeartbeatsAndReRegistrationRevokes) {
  json registration{
      {"name", "local-daemon"}, {"network_id", nullptr}, {"hostname", "box"}, {"version", "1.0.0"}};
  auto first = post("/api/host-supervisors/register", user_, registration);
  ASSERT_EQ(first.status, 200) << first.body;
  std::string daemon = first.value["daemon_node_id"];
  std::string token = first.value["token"];
  auto listed = get("/api/host-supervisors", user_).value["daemons"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["online"], false);
  EXPECT_FALSE(listed[0].contains("can_create_nodes"));
  EXPECT_EQ(listed[0]["create_nodes_blocked_reason"], "");

  EXPECT_EQ(post("/api/host-supervisors/heartbeat", user_, json{{"daemon_node_id", daemon}}).status,
            403);
  auto beat = post("/api/host-supervisors/heartbeat", token,
                   json{{"daemon_node_id", daemon},
                        {"version", "1.0.1"},
                        {"pid", 42},
                        {"can_create_nodes", true}});
  ASSERT_EQ(beat.status, 200) << beat.body;
  listed = get("/api/host-supervisors", user_).value["daemons"];
  EXPECT_EQ(listed[0]["online"], true);
  EXPECT_EQ(listed[0]["can_create_nodes"], true);
  auto sessions = get("/api/status", user_).value["sessions"];
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["alias"], "local-daemon");
  EXPECT_EQ(sessions[0]["status"], "online");
  EXPECT_EQ(sessions[0]["version"], "1.0.1");

  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(get("/api/host-supervisors", user_).value["daemons"][0]["online"], false);
  EXPECT_EQ(get("/api/status", user_).value["sessions"][0]["status"], "offline");

  auto second = post("/api/host-supervisors/register", user_, registration);
  ASSERT_EQ(second.status, 200);
  EXPECT_NE(second.value["daemon_node_id"], daemon);
  EXPECT_EQ(get("/api/auth/me", token).status, 401);
  EXPECT_EQ(get("/api/host-supervisors", user_).value["daemons"].size(), 1u);
}

TEST(StandinRequestLog, AToolCallIsLoggedByItsNameWithoutItsArguments) {
  StandinFaults faults;
  httplib::Request req;
  req.method = "POST";
  req.path = "/mcp";
  req.body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call",)"
             R"("params":{"name":"update_node_config","arguments":{"patch":{"secret":"s3"}}}})";
  faults.note_tool(faults.note_request(req, 1), req);
  req.body = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";
  faults.note_tool(faults.note_request(req, 2), req);
  auto log = faults.requests_json("");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["tool"], "update_node_config");
  EXPECT_EQ(log[0].dump().find("s3"), std::string::npos);
  EXPECT_FALSE(log[1].contains("tool"));
}

// A request's status arrives after others may have been logged, dropped past
// the cap or cleared; it must land on its own entry or nowhere.
TEST(StandinRequestLog, AStatusLandsOnItsOwnEntryAfterDropsAndClears) {
  StandinFaults faults;
  httplib::Request req;
  req.method = "GET";
  req.path = "/first";
  std::size_t first = faults.note_request(req, 1);
  req.path = "/other";
  for (int i = 0; i < 10000; ++i) faults.note_request(req, 2);
  req.path = "/last";
  std::size_t last = faults.note_request(req, 3);
  faults.note_status(first, 500);  // its entry is gone
  faults.note_status(last, 201);
  auto log = faults.requests_json("");
  ASSERT_EQ(log.size(), 10000u);
  EXPECT_EQ(log.front()["path"], "/other");
  EXPECT_TRUE(log.front()["status"].is_null());
  EXPECT_EQ(log.back()["path"], "/last");
  EXPECT_EQ(log.back()["status"], 201);

  StandinFaults cleared;
  req.path = "/before";
  std::size_t before = cleared.note_request(req, 1);
  cleared.clear_requests();
  req.path = "/after";
  std::size_t after = cleared.note_request(req, 2);
  cleared.note_status(before, 404);  // cleared before its answer
  log = cleared.requests_json("");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0]["status"].is_null());
  cleared.note_status(after, 200);
  EXPECT_EQ(cleared.requests_json("/after")[0]["status"], 200);
}

TEST(Knobs, UnknownKnobExits2AndDevOpenOnlyChangesTheSecurityWord) {
  ravo::testing::TempDir dir;
  TessivaOptions o;
  o.db_path = (dir / "hub.db").string();
  o.work_dir = dir.str();
  o.wait_ready = false;
  o.env = {{"TESSIVA_STANDIN_NO_SUCH_KNOB", "1"}};
  auto bad = TessivaProcess::start(o);
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ((*bad)->wait(std::chrono::seconds(5)), std::optional<int>(2));

  o.wait_ready = true;
  o.env = {{"TESSIVA_DEV_OPEN", "1"}, {"TESSIVA_AUTH_TOKEN", "secret-bypass"}};
  auto open = TessivaProcess::start(o);
  ASSERT_TRUE(open.ok()) << open.error();
  httplib::Client client("127.0.0.1", (*open)->port());
  EXPECT_EQ(json::parse(client.Get("/health")->body)["security"], "open");
  EXPECT_EQ(client.Get("/api/auth/me", httplib::Headers{{"Authorization", "Bearer secret-bypass"}})
                ->status,
            401);
  std::string log = (*open)->log();
  EXPECT_NE(log.find("TESSIVA_DEV_OPEN=present TESSIVA_AUTH_TOKEN=present"), std::string::npos);
  EXPECT_EQ(log.find("secret-bypass"), std::string::npos);
}

TEST(Knobs, CapabilitiesAreReportedAsGivenAndAMalformedListExits2) {
  ravo::testing::TempDir dir;
  TessivaOptions o;
  o.db_path = (dir / "hub.db").string();
  o.work_dir = dir.str();
  o.wait_ready = false;
  for (const char* bad : {"not json", R"({"a":1})"}) {
    o.env = {{"TESSIVA_STANDIN_CAPABILITIES", bad}};
    auto refused = TessivaProcess::start(o);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ((*refused)->wait(std::chrono::seconds(5)), std::optional<int>(2)) << bad;
  }
  o.wait_ready = true;
  o.env = {{"TESSIVA_STANDIN_CAPABILITIES", R"(["chat_groups",3])"}};
  auto hub = TessivaProcess::start(o);
  ASSERT_TRUE(hub.ok()) << hub.error();
  httplib::Client client("127.0.0.1", (*hub)->port());
  EXPECT_EQ(json::parse(client.Get("/health")->body)["capabilities"],
            json::parse(R"(["chat_groups",3])"));
}

TEST_F(Routes, FaultRulesAnswerOnlyRequestsTheRouteAcceptsAndTheLogCountsThem) {
  ASSERT_EQ(post("/api/standin/faults", user_,
                 json{{"path", "/api/auth/me"}, {"status", 503}, {"times", 2}})
                .status,
            200);
  EXPECT_EQ(post("/api/standin/faults", user_, json{{"path", "/x"}, {"path_prefix", "/y"}}).status,
            400);
  EXPECT_EQ(post("/api/standin/faults", "", json{{"path", "/x"}}).status, 401);
  httplib::Client client("127.0.0.1", hub_->port());
  client.Delete("/api/standin/requests", bearer(user_));
  // A refused caller keeps the route's own answer and leaves the rule in place.
  EXPECT_EQ(get("/api/auth/me", "utsv_unknown").status, 401);
  EXPECT_EQ(get("/api/auth/me", user_).status, 503);
  EXPECT_EQ(get("/api/auth/me", user_).status, 503);
  EXPECT_EQ(get("/api/auth/me", user_).status, 200);
  auto log = get("/api/standin/requests?path=/api/auth/me", user_).value["requests"];
  ASSERT_EQ(log.size(), 4u);
  std::vector<int> statuses;
  for (const auto& entry : log) statuses.push_back(entry["status"]);
  EXPECT_EQ(statuses, (std::vector<int>{401, 503, 503, 200}));

  // A dropped reply: headers, then the body breaks off.
  ASSERT_EQ(post("/api/standin/faults", user_,
                 json{{"method", "GET"}, {"path", "/api/nodes"}, {"drop", "after_headers"}})
                .status,
            200);
  auto dropped = client.Get(("/api/nodes?network_id=" + network_).c_str(), bearer(user_));
  EXPECT_FALSE(dropped && !dropped->body.empty() && dropped->status == 200);
}

// A passing rule only slows the request down: the route still answers it.
TEST_F(Routes, APassingFaultRuleDelaysTheRoutesOwnAnswer) {
  EXPECT_EQ(post("/api/standin/faults", user_, json{{"path", "/x"}, {"pass", true}}).status, 400);
  EXPECT_EQ(post("/api/standin/faults", user_,
                 json{{"path", "/x"}, {"pass", true}, {"delay_ms", 50}, {"status", 503}})
                .status,
            400);
  ASSERT_EQ(
      post("/api/standin/faults", user_,
           json{{"method", "GET"}, {"path", "/api/auth/me"}, {"pass", true}, {"delay_ms", 400}})
          .status,
      200);
  const auto started = std::chrono::steady_clock::now();
  auto me = get("/api/auth/me", user_);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
  EXPECT_EQ(me.status, 200);
  EXPECT_TRUE(me.value.contains("username") || me.value.contains("user"));
}

// A replacing reply can carry headers: a redirect names where it points.
TEST_F(Routes, AFaultRuleSetsTheHeadersOfItsReply) {
  EXPECT_EQ(
      post("/api/standin/faults", user_, json{{"path", "/mcp"}, {"headers", {{"Location", 1}}}})
          .status,
      400);
  EXPECT_EQ(post("/api/standin/faults", user_,
                 json{{"path", "/x"}, {"headers", {{"a", "b"}}}, {"rename_keys", {{"a", "b"}}}})
                .status,
            400);
  ASSERT_EQ(post("/api/standin/faults", user_,
                 json{{"method", "POST"},
                      {"path", "/mcp"},
                      {"status", 307},
                      {"headers", {{"Location", "http://127.0.0.1:1/mcp"}}}})
                .status,
            200);
  httplib::Client client("127.0.0.1", hub_->port());
  auto reply = client.Post("/mcp", bearer(user_),
                           R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "application/json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 307);
  EXPECT_EQ(reply->get_header_value("Location"), "http://127.0.0.1:1/mcp");
}

// A stalled body: the headers and the first byte go out at once and the rest
// only after the rule's delay, so a client sees a reply that has started but
// is not complete.
TEST_F(Routes, AStalledReplyBodyStartsAtOnceAndEndsAfterItsDelay) {
  EXPECT_EQ(post("/api/standin/faults", user_,
                 json{{"path", "/x"}, {"drop", "after_headers"}, {"body_delay_ms", 100}})
                .status,
            400);
  const std::string late = R"({"ok":true,"late":1})";
  ASSERT_EQ(post("/api/standin/faults", user_,
                 json{{"method", "GET"},
                      {"path", "/api/nodes"},
                      {"body_delay_ms", 600},
                      {"body_text", late}})
                .status,
            200);
  using Clock = std::chrono::steady_clock;
  std::vector<std::pair<Clock::time_point, std::string>> pieces;
  httplib::Client client("127.0.0.1", hub_->port());
  auto reply = client.Get(("/api/nodes?network_id=" + network_).c_str(), bearer(user_),
                          [&](const httplib::Response&) {
                            pieces.emplace_back(Clock::now(), "");
                            return true;
                          },
                          [&](const char* data, size_t size) {
                            pieces.emplace_back(Clock::now(), std::string(data, size));
                            return true;
                          });
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  ASSERT_EQ(pieces.size(), 3u);
  std::string body;
  for (const auto& piece : pieces) body += piece.second;
  EXPECT_EQ(body, late);
  EXPECT_EQ(pieces[1].second, "{");
  // Between the pieces, not from the start: a body sent whole after the delay
  // shows no gap however slow the machine.
  EXPECT_GE(pieces[2].first - pieces[1].first, std::chrono::milliseconds(300));
}

TEST_F(Routes, AnUnknownOrRevokedTokenIsReportedAsExpired) {
  auto unknown = get("/api/auth/me", "utsv_unknown");
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(
      unknown.value,
      json::parse(
          R"({"ok":false,"error":"token_expired","message":"missing or invalid bearer token"})"));
  EXPECT_EQ(get("/api/auth/me", "").value["error"], "missing or invalid bearer token");
}

TEST_F(Routes, LoginAcceptsAClientLabelWithinItsLimits) {
  struct Case {
    const char* what;
    json label;
    int status;
  };
  const Case cases[] = {
      {"a plain label", "Ravo on host", 200},
      {"200 characters", std::string(200, 'x'), 200},
      {"201 characters", std::string(201, 'x'), 400},
      {"a line break", "a\nb", 400},
      {"not text", 3, 400},
  };
  for (const auto& c : cases) {
    auto reply = post(
        "/api/auth/login", "",
        json{{"username", "alice"}, {"password", "alice-password"}, {"client_label", c.label}});
    EXPECT_EQ(reply.status, c.status) << c.what;
  }
}

TEST_F(Routes, EchoReportsWhatArrivedAndJsonRoutesKeepTheirOneMebibyteLimit) {
  httplib::Client client("127.0.0.1", hub_->port());
  std::string big(5u << 20, 'x');
  auto echoed = client.Post("/api/standin/echo", httplib::Headers{{"Cookie", "a=1"}}, big,
                            "application/octet-stream");
  ASSERT_TRUE(echoed);
  auto value = json::parse(echoed->body);
  EXPECT_EQ(value["bytes"], big.size());
  EXPECT_EQ(value["sha256"], ravo::sha256_hex(big));
  EXPECT_EQ(value["authorization"], "absent");
  EXPECT_EQ(value["cookie"], "present");
  EXPECT_EQ(client.Get("/api/standin/echo?status=418")->status, 418);
  EXPECT_EQ(
      client.Get("/api/standin/echo", httplib::Headers{{"Authorization", "Bearer utsv_unknown"}})
          ->status,
      401);
  auto moved = client.Get("/api/standin/echo?redirect=http%3A%2F%2F127.0.0.1%3A1%2Fx&code=307");
  EXPECT_EQ(moved->status, 307);
  EXPECT_EQ(moved->get_header_value("Location"), "http://127.0.0.1:1/x");
  std::string json_body = "{\"username\":\"" + std::string(2u << 20, 'a') + "\"}";
  EXPECT_EQ(client.Post("/api/auth/login", json_body, "application/json")->status, 400);
}

TEST(Knobs, McpRepliesCanComeAsOneEventStreamMessage) {
  ravo::testing::TempDir dir;
  TessivaOptions o;
  o.db_path = (dir / "hub.db").string();
  o.work_dir = dir.str();
  o.env = {{"TESSIVA_STANDIN_MCP_REPLY", "sse"}};
  auto hub = TessivaProcess::start(o);
  ASSERT_TRUE(hub.ok()) << hub.error();
  httplib::Client client("127.0.0.1", (*hub)->port());
  auto registered = json::parse(client
                                    .Post("/api/auth/register",
                                          R"({"username":"alice","password":"alice-password"})",
                                          "application/json")
                                    ->body);
  httplib::Headers auth{{"Authorization", "Bearer " + registered["token"].get<std::string>()}};
  auto reply = client.Post("/mcp", auth, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
                           "application/json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->get_header_value("Content-Type"), "text/event-stream");
  ASSERT_EQ(reply->body.rfind("event: message\ndata: {", 0), 0u) << reply->body;
  EXPECT_EQ(reply->body.substr(reply->body.size() - 2), "\n\n");
  auto message = json::parse(reply->body.substr(reply->body.find("data: ") + 6));
  EXPECT_EQ(message["jsonrpc"], "2.0");
}

TEST_F(Routes, MessagesAreListedNewestFirstSinceACursorAndAcknowledgedByIdOrSender) {
  auto put = post("/api/standin/messages", user_,
                  json{{"scope", "agent"},
                       {"network_id", network_},
                       {"rows",
                        {{{"message_id", "a1"},
                          {"from", "bot"},
                          {"content", "one"},
                          {"created_at", "2026-03-10T10:00:00Z"}},
                         {{"message_id", "a2"},
                          {"from", "bot"},
                          {"content", "two"},
                          {"created_at", "2026-03-10 11:00:00"}},
                         {{"message_id", "a3"},
                          {"from", "other"},
                          {"content", "three"},
                          {"created_at", "2026-03-10 11:00:00"}}}}});
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(post("/api/standin/messages", other_user_,
                 json{{"scope", "agent"}, {"network_id", network_}, {"rows", json::array()}})
                .status,
            403);
  auto all = get("/api/messages?limit=10", user_).value;
  std::vector<std::string> order;
  for (const auto& m : all["messages"]) order.push_back(m["id"]);
  EXPECT_EQ(order, (std::vector<std::string>{"a3", "a2", "a1"}));
  EXPECT_EQ(all["unread"], 3);
  EXPECT_EQ(
      get("/api/messages?limit=10&since=2026-03-10T11:00:00.000Z", user_).value["messages"].size(),
      2u);
  EXPECT_EQ(get("/api/messages?limit=x", user_).status, 400);
  EXPECT_TRUE(get("/api/messages?limit=10", other_user_).value["messages"].empty());
  // An edited row replaces the stored one.
  post("/api/standin/messages", user_,
       json{{"scope", "agent"},
            {"network_id", network_},
            {"rows",
             {{{"message_id", "a1"},
               {"from", "bot"},
               {"content", "edited"},
               {"created_at", "2026-03-10 10:00:00"}}}}});
  EXPECT_EQ(get("/api/messages?limit=1&since=2026-03-10 09:00:00", user_).value["messages"].size(),
            1u);

  post(
      "/api/standin/messages", user_,
      json{{"scope", "user"},
           {"network_id", network_},
           {"rows", {{{"message_id", "u1"}, {"from", "bot"}, {"content", "hi"}, {"title", "t"}}}}});
  auto person = get("/api/messages?scope=user&limit=5&network_id=" + network_, user_).value;
  ASSERT_EQ(person["messages"].size(), 1u);
  EXPECT_EQ(person["messages"][0]["from_session"], "bot");
  EXPECT_EQ(person["unread_by_agent"]["bot"], 1);
  EXPECT_EQ(get("/api/messages?scope=user&limit=5&network_id=" + other_network_, user_).status,
            403);

  json too_many = json::array();
  for (int i = 0; i < 501; ++i) too_many.push_back("m" + std::to_string(i));
  struct Case {
    const char* what;
    json body;
    int status;
    json acked;
  };
  const Case cases[] = {
      {"both", json{{"message_ids", {"u1"}}, {"agent", "bot"}}, 400, nullptr},
      {"neither", json::object(), 400, nullptr},
      {"501 ids", json{{"message_ids", too_many}}, 400, nullptr},
      {"by id", json{{"message_ids", {"u1", "zzz"}}}, 200, 1},
      {"by sender", json{{"agent", "bot"}}, 200, 2},
  };
  for (const auto& c : cases) {
    auto reply = post("/api/messages/ack", user_, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << reply.body;
    if (!c.acked.is_null()) {
      EXPECT_EQ(reply.value["acked"], c.acked) << c.what;
    }
  }
  EXPECT_EQ(post("/api/messages/ack", user_, json{{"message_ids", too_many}}).value["error"],
            "too many message ids");
}

// Older Hubs and Hubs that refuse one form of a request: a body rule answers
// only the requests whose JSON body has its key, so the other form still
// reaches the route; a renaming rule changes the route's own reply.
TEST_F(Routes, BodyRulesPickRequestsByTheirBodyAndRenamingRulesRewriteTheReply) {
  post("/api/standin/messages", user_,
       json{{"scope", "user"},
            {"network_id", network_},
            {"rows",
             {{{"message_id", "u1"}, {"from", "bot"}, {"content", "a"}},
              {{"message_id", "u2"}, {"from", "bot"}, {"content", "b"}}}}});
  const json bad_rules[] = {
      json{{"path", "/x"}, {"body_has_key", 3}},
      json{{"path", "/x"}, {"rename_keys", json::object()}},
      json{{"path", "/x"}, {"rename_keys", {{"a", 1}}}},
      json{{"path", "/x"}, {"rename_keys", {{"a", "b"}}}, {"status", 500}},
  };
  for (const auto& rule : bad_rules)
    EXPECT_EQ(post("/api/standin/faults", user_, rule).status, 400) << rule.dump();
  ASSERT_EQ(post("/api/standin/faults", user_,
                 json{{"path", "/api/messages/ack"}, {"body_has_key", "agent"}, {"status", 400}})
                .status,
            200);
  EXPECT_EQ(post("/api/messages/ack", user_, json{{"message_ids", {"u1"}}}).value["acked"], 1);
  EXPECT_EQ(post("/api/messages/ack", user_, json{{"agent", "bot"}}).status, 400);
  // Used once: the next request by sender reaches the route.
  EXPECT_EQ(post("/api/messages/ack", user_, json{{"agent", "bot"}}).value["acked"], 1);

  ASSERT_EQ(post("/api/standin/faults", user_,
                 json{{"path", "/api/messages"},
                      {"rename_keys", {{"unread_by_agent", "x_unread_by_agent"}}},
                      {"times", 0}})
                .status,
            200);
  std::string path = "/api/messages?scope=user&limit=5&network_id=" + network_;
  for (int round = 0; round < 2; ++round) {
    auto renamed = get(path, user_);
    ASSERT_EQ(renamed.status, 200);
    EXPECT_FALSE(renamed.value.contains("unread_by_agent")) << renamed.body;
    EXPECT_EQ(renamed.value["x_unread_by_agent"], json::object()) << renamed.body;
    EXPECT_EQ(renamed.value["messages"].size(), 2u);
  }
  // A caller the route refuses keeps the route's own answer.
  EXPECT_EQ(get(path, "utsv_unknown").status, 401);
}

TEST_F(Routes, NodeRowsNameTheirRole) {
  node_token("worker");
  ASSERT_EQ(
      post("/api/host-supervisors/register", user_, json{{"name", "d"}, {"network_id", network_}})
          .status,
      200);
  auto nodes = get("/api/nodes?network_id=" + network_, user_).value["nodes"];
  std::map<std::string, std::string> roles;
  for (const auto& n : nodes) roles[n["alias"]] = n["role"];
  EXPECT_EQ(roles,
            (std::map<std::string, std::string>{{"d", "host_supervisor"}, {"worker", "agent"}}));
}

TEST_F(Routes, VersionProbeAnswersTextToASignedInCaller) {
  EXPECT_EQ(get("/api/version", "").status, 401);
  httplib::Client client("127.0.0.1", hub_->port());
  auto reply = client.Get("/api/version", bearer(user_));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply->body.rfind("Tessiva MCP Server v", 0), 0u) << reply->body;
}

// A faulted POST is answered before its body is read; the next request on a
// kept-alive connection must still reach its route.
TEST_F(Routes, AConnectionReusedAfterAFaultedPostServesTheNextRequest) {
  ASSERT_EQ(post("/api/standin/faults", user_,
                 json{{"method", "POST"}, {"path", "/api/auth/node-token"}, {"status", 409}})
                .status,
            200);
  httplib::Client client("127.0.0.1", hub_->port());
  client.set_keep_alive(true);
  const std::string body = json{{"network_id", network_}, {"node_name", "after-fault"}}.dump();
  auto faulted = client.Post("/api/auth/node-token", bearer(user_), body, "application/json");
  ASSERT_TRUE(faulted);
  EXPECT_EQ(faulted->status, 409);
  auto next = client.Post("/api/auth/node-token", bearer(user_), body, "application/json");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200) << next->body;
}

}  // namespace
}  // namespace tessiva
