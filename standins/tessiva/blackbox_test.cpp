// The built binary from outside: what the supervisor and the self-tests rely
// on, over loopback HTTP.
#include "testing/temp_dir.h"
#include "testing/tessiva_process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace tessiva {
namespace {

using nlohmann::json;
using testing::TessivaOptions;
using testing::TessivaProcess;

constexpr const char* kPassword = "blackbox-password-0001";

struct Reply {
  int status = 0;
  std::string body;
  json value;
};

Reply call(int port, const std::string& method, const std::string& path,
           const std::optional<std::string>& token = std::nullopt,
           const std::optional<json>& body = std::nullopt) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10, 0);
  httplib::Headers headers;
  if (token) headers.emplace("Authorization", "Bearer " + *token);
  httplib::Result result =
      method == "GET" ? client.Get(path.c_str(), headers)
      : method == "DELETE"
          ? client.Delete(path.c_str(), headers)
          : client.Post(path.c_str(), headers, body ? body->dump() : "", "application/json");
  Reply reply;
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  reply.value = json::parse(reply.body, nullptr, false);
  return reply;
}

json credentials() { return json{{"username", "smoke-admin"}, {"password", kPassword}}; }

class BlackBox : public ::testing::Test {
 protected:
  TessivaOptions options(int port = 0) {
    TessivaOptions o;
    o.db_path = (dir_ / "hub.db").string();
    o.uploads_dir = (dir_ / "uploads").string();
    o.work_dir = dir_.str();
    o.port = port;
    return o;
  }
  std::unique_ptr<TessivaProcess> start(TessivaOptions o) {
    auto child = TessivaProcess::start(o);
    EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error());
    return child.ok() ? child.release_value() : nullptr;
  }
  ravo::testing::TempDir dir_;
};

TEST_F(BlackBox, ServesTheContractStopsOnSigtermAndKeepsEverythingOverARestart) {
  auto hub = start(options());
  ASSERT_TRUE(hub);
  int port = hub->port();

  auto health = call(port, "GET", "/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(
      health.body,
      R"({"ok":true,"version":"0.9.0-preview.128","api_version":"v3","security":"secured","capabilities":[]})");

  auto registered = call(port, "POST", "/api/auth/register", std::nullopt, credentials());
  ASSERT_EQ(registered.status, 200) << registered.body;
  std::string network_id = registered.value["network_id"];
  auto taken = call(port, "POST", "/api/auth/register", std::nullopt, credentials());
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.value["error"], "username already exists");

  auto login1 = call(port, "POST", "/api/auth/login", std::nullopt, credentials());
  auto login2 = call(port, "POST", "/api/auth/login", std::nullopt, credentials());
  ASSERT_EQ(login1.status, 200);
  ASSERT_EQ(login2.status, 200);
  std::string token = login1.value["token"];
  EXPECT_NE(token, login2.value["token"].get<std::string>());
  EXPECT_EQ(token.rfind("utsv_", 0), 0u);
  EXPECT_EQ(token.size(), 5u + 43u);
  EXPECT_EQ(login1.value["network_id"], network_id);
  auto wrong = call(port, "POST", "/api/auth/login", std::nullopt,
                    json{{"username", "smoke-admin"}, {"password", "not-the-password"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.value["error"], "invalid username or password");

  auto me = call(port, "GET", "/api/auth/me", token);
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.value["username"], "smoke-admin");
  EXPECT_EQ(me.value["network_id"], network_id);
  EXPECT_EQ(me.value["token_kind"], "user");

  auto tokens = call(port, "GET", "/api/auth/tokens", token);
  ASSERT_EQ(tokens.status, 200);
  ASSERT_EQ(tokens.value["tokens"].size(), 3u);
  EXPECT_EQ(tokens.value["tokens"][0]["name"], "user-login");
  EXPECT_TRUE(tokens.value["tokens"][0]["token_id"].is_string());
  EXPECT_EQ(tokens.body.find(token), std::string::npos);

  // The second login's token is revoked: it is refused at once.
  std::string doomed = login2.value["token"];
  std::string doomed_id = tokens.value["tokens"][2]["token_id"];
  EXPECT_EQ(call(port, "DELETE", "/api/auth/tokens/" + doomed_id, token).status, 200);
  EXPECT_EQ(call(port, "GET", "/api/auth/me", doomed).status, 401);
  EXPECT_EQ(call(port, "DELETE", "/api/auth/tokens/" + doomed_id, token).status, 404);

  auto node = call(port, "POST", "/api/auth/node-token", token,
                   json{{"network_id", network_id}, {"node_name", "packaged-smoke-node"}});
  ASSERT_EQ(node.status, 200) << node.body;
  std::string node_token = node.value["token"];
  EXPECT_EQ(node_token.rfind("ntsv_", 0), 0u);

  json report{{"jsonrpc", "2.0"},
              {"id", 7},
              {"method", "tools/call"},
              {"params",
               {{"name", "report_status"},
                {"arguments",
                 {{"alias", "packaged-smoke-node"},
                  {"network_id", network_id},
                  {"status", "online"},
                  {"agent", "smoke"}}}}}};
  auto reported = call(port, "POST", "/mcp", node_token, report);
  ASSERT_EQ(reported.status, 200);
  EXPECT_NE(reported.body.find(R"("isError":false)"), std::string::npos) << reported.body;
  EXPECT_EQ(reported.value["id"], 7);
  auto refused = call(port, "POST", "/mcp", token, report);
  EXPECT_NE(refused.body.find(R"("isError":true)"), std::string::npos);
  EXPECT_EQ(refused.value["result"]["content"][0]["text"].get<std::string>().rfind(
                "network_token_required", 0),
            0u);

  auto status = call(port, "GET", "/api/status", token);
  ASSERT_EQ(status.status, 200);
  ASSERT_EQ(status.value["sessions"].size(), 1u);
  EXPECT_EQ(status.value["sessions"][0]["alias"], "packaged-smoke-node");
  EXPECT_EQ(status.value["sessions"][0]["status"], "online");

  auto task = call(
      port, "POST", "/api/task", token,
      json{{"alias", "packaged-smoke-node"}, {"task", "say hello"}, {"network_id", network_id}});
  ASSERT_EQ(task.status, 200) << task.body;
  auto tasks = call(port, "GET", "/api/tasks?network_id=", token);
  ASSERT_EQ(tasks.status, 200);
  ASSERT_EQ(tasks.value["tasks"].size(), 1u);
  EXPECT_EQ(tasks.value["tasks"][0]["task_id"], task.value["task_id"]);
  EXPECT_EQ(tasks.value["tasks"][0]["from_name"], "smoke-admin");
  EXPECT_EQ(tasks.value["tasks"][0]["status"], "queued");

  // SIGTERM with an open stream and an idle keep-alive connection.
  std::atomic<bool> stream_ended{false};
  std::thread stream([&] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    client.Get(("/events/network/" + network_id).c_str(),
               httplib::Headers{{"Authorization", "Bearer " + token}},
               [](const char*, size_t) { return true; });
    stream_ended = true;
  });
  httplib::Client idle("127.0.0.1", port);
  idle.set_keep_alive(true);
  ASSERT_TRUE(idle.Get("/health"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto before = std::chrono::steady_clock::now();
  hub->term();
  // Not held until the stream's 10 s read timeout.
  auto code = hub->wait(std::chrono::seconds(6));
  EXPECT_EQ(code, std::optional<int>(0)) << hub->log();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(6));
  stream.join();
  EXPECT_TRUE(stream_ended);
  std::string log = hub->log();
  EXPECT_NE(log.find("stopped"), std::string::npos);

  // Same port, same database: everything is still there.
  auto again = start(options(port));
  ASSERT_TRUE(again);
  EXPECT_EQ(call(port, "GET", "/api/auth/me", token).status, 200);
  EXPECT_EQ(call(port, "GET", "/api/auth/me", node_token).status, 200);
  EXPECT_EQ(call(port, "GET", "/api/auth/me", doomed).status, 401);
  EXPECT_EQ(call(port, "GET", "/api/status", token).value["sessions"].size(), 1u);
  EXPECT_EQ(call(port, "GET", "/api/tasks", token).value["tasks"].size(), 1u);
  again->term();
  EXPECT_EQ(again->wait(std::chrono::seconds(2)), std::optional<int>(0));

  for (const std::string& secret :
       {std::string(kPassword), token, node_token, doomed, std::string("scrypt$")}) {
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(again->log().find(secret), std::string::npos);
  }
}

TEST_F(BlackBox, RestartsOnTheSamePortRightAfterSigkillWithTokensKept) {
  auto hub = start(options());
  ASSERT_TRUE(hub);
  int port = hub->port();
  auto registered = call(port, "POST", "/api/auth/register", std::nullopt, credentials());
  ASSERT_EQ(registered.status, 200);
  std::string token = registered.value["token"];

  std::atomic<bool> posting{true};
  std::vector<std::string> answered;
  std::thread poster([&] {
    while (posting) {
      auto task = call(port, "POST", "/api/task", token, json{{"alias", "n"}, {"task", "t"}});
      if (task.status == 200) answered.push_back(task.value["task_id"]);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  hub->kill();
  EXPECT_EQ(hub->wait(std::chrono::seconds(2)), std::optional<int>(128 + SIGKILL));
  posting = false;
  poster.join();

  auto again = start(options(port));
  ASSERT_TRUE(again);
  EXPECT_EQ(call(port, "GET", "/api/auth/me", token).status, 200);
  auto tasks = call(port, "GET", "/api/tasks", token);
  std::set<std::string> listed;
  for (const auto& t : tasks.value["tasks"]) listed.insert(t["task_id"].get<std::string>());
  for (const auto& id : answered) EXPECT_TRUE(listed.count(id)) << id;
}

TEST_F(BlackBox, ASecondHubOnTheSamePortExits98WithoutCreatingItsDatabase) {
  auto hub = start(options());
  ASSERT_TRUE(hub);
  TessivaOptions second = options(hub->port());
  second.db_path = (dir_ / "second.db").string();
  second.wait_ready = false;
  auto other = TessivaProcess::start(second);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ((*other)->wait(std::chrono::seconds(5)), std::optional<int>(98));
  EXPECT_NE((*other)->log().find("fatal: cannot listen on 127.0.0.1:"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "second.db"));
}

TEST_F(BlackBox, UploadsMayReachTheBodyLimitWhileJsonBodiesStopAt1MiB) {
  auto hub = start(options());
  ASSERT_TRUE(hub);
  int port = hub->port();
  auto registered = call(port, "POST", "/api/auth/register", std::nullopt, credentials());
  ASSERT_EQ(registered.status, 200) << registered.body;
  std::string token = registered.value["token"];

  json big{{"username", "smoke-admin"}, {"password", std::string((1u << 20) + 1, 'p')}};
  EXPECT_EQ(call(port, "POST", "/api/auth/login", std::nullopt, big).status, 413);

  // A PNG header of 1 x 1 padded to the size; the Hub reads only the header.
  auto png = [](size_t size) {
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29);
    bytes.resize(size, '\0');
    return bytes;
  };
  auto upload = [&](size_t size) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    httplib::MultipartFormDataItems items{{"file", png(size), "avatar.png", "image/png"}};
    auto result = client.Post("/api/auth/me/avatar/upload",
                              httplib::Headers{{"Authorization", "Bearer " + token}}, items);
    return result ? result->status : 0;
  };
  EXPECT_EQ(upload(8u << 20), 200);
  // Over the picture limit but inside the body limit: the route refuses it.
  EXPECT_EQ(upload((8u << 20) + 1), 400);
  // Past the body limit (13 MiB and 64 KiB for chat files, 16 MiB under the
  // test API) the server refuses before any route reads it.
  EXPECT_EQ(upload(17u << 20), 413);
}

}  // namespace
}  // namespace tessiva
