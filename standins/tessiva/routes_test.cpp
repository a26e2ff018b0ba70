// Access rules, event streams, host supervisors and nodes against a running
// stand-in with the test publishing route enabled.
#include "common/base64.h"
#include "testing/temp_dir.h"
#include "testing/tessiva_process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <thread>

namespace tessiva {
namespace {

using nlohmann::json;
using testing::TessivaOptions;
using testing::TessivaProcess;

struct Reply {
  int status = 0;
  std::string body;
  json value;
};

class Routes : public ::testing::Test {
 protected:
  void SetUp() override {
    TessivaOptions o;
    o.db_path = (dir_ / "hub.db").string();
    o.work_dir = dir_.str();
    o.env = {{"TESSIVA_STANDIN_TEST_API", "1"}, {"TESSIVA_STANDIN_ONLINE_WINDOW_MS", "300"}};
    auto hub = TessivaProcess::start(o);
    ASSERT_TRUE(hub.ok()) << hub.error();
    hub_ = hub.release_value();
    auto registered = post("/api/auth/register", "", json{{"username", "alice"}, {"password", "alice-password"}});
    ASSERT_EQ(registered.status, 200);
    user_ = registered.value["token"];
    network_ = registered.value["network_id"];
    auto other = post("/api/auth/register", "", json{{"username", "bob"}, {"password", "bob-password"}});
    other_user_ = other.value["token"];
    other_network_ = other.value["network_id"];
  }

  Reply send(const std::string& method, const std::string& path, const httplib::Headers& headers,
             const std::string& body = "") {
    httplib::Client client("127.0.0.1", hub_->port());
    client.set_read_timeout(10, 0);
    auto result = method == "GET" ? client.Get(path.c_str(), headers)
                                  : client.Post(path.c_str(), headers, body, "application/json");
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.value = json::parse(reply.body, nullptr, false);
    return reply;
  }
  static httplib::Headers bearer(const std::string& token) {
    return token.empty() ? httplib::Headers{} : httplib::Headers{{"Authorization", "Bearer " + token}};
  }
  Reply get(const std::string& path, const std::string& token) { return send("GET", path, bearer(token)); }
  Reply post(const std::string& path, const std::string& token, const json& body) {
    return send("POST", path, bearer(token), body.dump());
  }
  std::string node_token(const std::string& name, const std::string& config_path = "") {
    json body{{"network_id", network_}, {"node_name", name}};
    if (!config_path.empty()) body["config_path"] = config_path;
    return post("/api/auth/node-token", user_, body).value["token"];
  }
  std::string report(const std::string& token, const std::string& alias, const std::string& network) {
    json call{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
              {"params", {{"name", "report_status"},
                          {"arguments", {{"alias", alias}, {"network_id", network}, {"status", "online"}}}}}};
    return post("/mcp", token, call).body;
  }

  ravo::testing::TempDir dir_;
  std::unique_ptr<TessivaProcess> hub_;
  std::string user_, network_, other_user_, other_network_;
};

// Reads a stream on its own thread, collecting the body as it arrives.
class StreamReader {
 public:
  StreamReader(int port, std::string path, std::string token) {
    thread_ = std::thread([=, this] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(20, 0);
      auto result = client.Get(path.c_str(), httplib::Headers{{"Authorization", "Bearer " + token}},
                               [this](const char* data, size_t n) {
                                 std::lock_guard<std::mutex> g(mutex_);
                                 body_.append(data, n);
                                 return !stop_;
                               });
      if (result) status_ = result->status;
      ended_ = true;
    });
  }
  ~StreamReader() {
    stop_ = true;
    thread_.join();
  }
  bool wait_for(const std::string& text, int ms = 5000) {
    for (int i = 0; i < ms / 10; ++i) {
      if (body().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool wait_ended(int ms) {
    for (int i = 0; i < ms / 10 && !ended_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ended_;
  }
  std::string body() {
    std::lock_guard<std::mutex> g(mutex_);
    return body_;
  }
  int status() const { return status_; }

 private:
  std::mutex mutex_;
  std::string body_;
  std::atomic<bool> stop_{false}, ended_{false};
  std::atomic<int> status_{0};
  std::thread thread_;
};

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
  EXPECT_EQ(send("POST", "/api/auth/login", {}, "{\"username\":\"a\",\"username\":\"b\"}").status, 400);
  httplib::Client client("127.0.0.1", hub_->port());
  EXPECT_EQ(client.Post("/api/auth/login", "{}", "text/plain")->status, 415);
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
  auto published = post("/api/standin/events", user_,
                        json{{"stream", "network"}, {"network_id", network_}, {"event", {{"type", "x"}}}});
  EXPECT_EQ(published.value["delivered"], 1);
  EXPECT_TRUE(stream.wait_for("data: {\"type\":\"x\"}\n\n"));
  std::string raw = "data: a\r\n\r\n: comment\n\xff\n";
  post("/api/standin/events", user_,
       json{{"stream", "network"}, {"network_id", network_}, {"raw_b64", ravo::base64_encode(raw)}});
  EXPECT_TRUE(stream.wait_for(raw));
  post("/api/task", user_, json{{"alias", "worker"}, {"task", "do it"}});
  EXPECT_TRUE(stream.wait_for("\"type\":\"new_task\""));
  post("/api/standin/events", user_, json{{"stream", "network"}, {"network_id", network_}, {"close", true}});
  EXPECT_TRUE(stream.wait_ended(3000));
  EXPECT_EQ(stream.status(), 200);

  EXPECT_EQ(get("/events/network/" + other_network_, user_).status, 403);
  EXPECT_EQ(get("/events/users/me?network_id=", user_).status, 400);
}

TEST_F(Routes, ARevokedTokenEndsItsStream) {
  auto login = post("/api/auth/login", "", json{{"username", "alice"}, {"password", "alice-password"}});
  std::string token = login.value["token"];
  StreamReader stream(hub_->port(), "/events/users/me?network_id=" + network_, token);
  ASSERT_TRUE(stream.wait_for("\"stream\":\"user\""));
  auto tokens = get("/api/auth/tokens", user_).value["tokens"];
  httplib::Client client("127.0.0.1", hub_->port());
  client.Delete(("/api/auth/tokens/" + tokens.back()["token_id"].get<std::string>()).c_str(), bearer(user_));
  EXPECT_TRUE(stream.wait_ended(7000));
}

TEST_F(Routes, TheThirtyThirdStreamIsRefusedWhileHealthStillAnswers) {
  std::vector<std::unique_ptr<StreamReader>> streams;
  for (int i = 0; i < 32; ++i) {
    streams.push_back(std::make_unique<StreamReader>(hub_->port(), "/events/network/" + network_, user_));
  }
  for (auto& s : streams) ASSERT_TRUE(s->wait_for("connected"));
  EXPECT_EQ(get("/events/network/" + network_, user_).status, 503);
  EXPECT_EQ(get("/health", "").status, 200);
  post("/api/standin/events", user_, json{{"stream", "network"}, {"network_id", network_}, {"close", true}});
}

TEST_F(Routes, HostSupervisorsGoOnlineWithHeartbeatsAndReRegistrationRevokes) {
  json registration{{"name", "local-daemon"}, {"network_id", nullptr}, {"hostname", "box"}, {"version", "1.0.0"}};
  auto first = post("/api/host-supervisors/register", user_, registration);
  ASSERT_EQ(first.status, 200) << first.body;
  std::string daemon = first.value["daemon_node_id"];
  std::string token = first.value["token"];
  auto listed = get("/api/host-supervisors", user_).value["daemons"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["online"], false);
  EXPECT_FALSE(listed[0].contains("can_create_nodes"));
  EXPECT_EQ(listed[0]["create_nodes_blocked_reason"], "");

  EXPECT_EQ(post("/api/host-supervisors/heartbeat", user_, json{{"daemon_node_id", daemon}}).status, 403);
  auto beat = post("/api/host-supervisors/heartbeat", token,
                   json{{"daemon_node_id", daemon}, {"version", "1.0.1"}, {"pid", 42}, {"can_create_nodes", true}});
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
  EXPECT_EQ(client.Get("/api/auth/me", httplib::Headers{{"Authorization", "Bearer secret-bypass"}})->status, 401);
  std::string log = (*open)->log();
  EXPECT_NE(log.find("TESSIVA_DEV_OPEN=present TESSIVA_AUTH_TOKEN=present"), std::string::npos);
  EXPECT_EQ(log.find("secret-bypass"), std::string::npos);
}

}  // namespace
}  // namespace tessiva
