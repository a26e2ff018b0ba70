// A running stand-in with the test routes enabled, two signed-up users (alice
// and bob, each with a personal network) and small request helpers; shared by
// the route suites.
#pragma once

#include "testing/temp_dir.h"
#include "testing/tessiva_process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <thread>

namespace tessiva::testing {

using nlohmann::json;

// What a request came back with. A status of 0 means that no HTTP response arrived, and the other
// fields then stay empty.
struct Reply {
  int status = 0;
  std::string body;
  json value;
  httplib::Headers headers;
};

// Each test gets its own directory, database and child process, since gtest builds a new fixture
// object per test. A derived fixture that overrides SetUp must call this one before it sends
// requests.
class Routes : public ::testing::Test {
 protected:
  void SetUp() override {
    TessivaOptions o;
    o.db_path = (dir_ / "hub.db").string();
    o.work_dir = dir_.str();
    o.env = {{"TESSIVA_STANDIN_TEST_API", "1"}, {"TESSIVA_STANDIN_ONLINE_WINDOW_MS", "300"}};
    // Appended last so that a derived fixture can override the two settings above:
    // TessivaProcess::start drops an earlier entry of the same name.
    o.env.insert(o.env.end(), extra_env_.begin(), extra_env_.end());
    auto hub = TessivaProcess::start(o);
    ASSERT_TRUE(hub.ok()) << hub.error();
    // start returns once the ready file has been read, so hub_->port() is the real port by the
    // time the first request goes out.
    hub_ = hub.release_value();
    auto registered =
        post("/api/auth/register", "", json{{"username", "alice"}, {"password", "alice-password"}});
    ASSERT_EQ(registered.status, 200);
    user_ = registered.value["token"];
    network_ = registered.value["network_id"];
    auto other =
        post("/api/auth/register", "", json{{"username", "bob"}, {"password", "bob-password"}});
    other_user_ = other.value["token"];
    other_network_ = other.value["network_id"];
  }

  // Opens a new client for each request, so no connection is shared between calls. A method name
  // that isn't matched here is sent as POST, and the body is ignored for GET and DELETE.
  Reply send(const std::string& method, const std::string& path, const httplib::Headers& headers,
             const std::string& body = "") {
    httplib::Client client("127.0.0.1", hub_->port());
    client.set_read_timeout(10, 0);
    httplib::Result result =
        method == "GET"      ? client.Get(path.c_str(), headers)
        : method == "PUT"    ? client.Put(path.c_str(), headers, body, "application/json")
        : method == "PATCH"  ? client.Patch(path.c_str(), headers, body, "application/json")
        : method == "DELETE" ? client.Delete(path.c_str(), headers)
                             : client.Post(path.c_str(), headers, body, "application/json");
    Reply reply;
    // A refused connection or a timeout gives status 0 instead of an exception, so the caller's
    // status check is what reports it.
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    // With exceptions turned off, a body that isn't JSON gives a discarded value. Look at status
    // or body before indexing into value for such a reply.
    reply.value = json::parse(reply.body, nullptr, false);
    reply.headers = result->headers;
    return reply;
  }
  // An empty token gives no header at all, which is how the suites send a request that isn't
  // signed in.
  static httplib::Headers bearer(const std::string& token) {
    return token.empty() ? httplib::Headers{}
                         : httplib::Headers{{"Authorization", "Bearer " + token}};
  }
  Reply get(const std::string& path, const std::string& token) {
    return send("GET", path, bearer(token));
  }
  Reply post(const std::string& path, const std::string& token, const json& body) {
    return send("POST", path, bearer(token), body.dump());
  }
  Reply put(const std::string& path, const std::string& token, const json& body) {
    return send("PUT", path, bearer(token), body.dump());
  }
  // Asks as alice for a token for a node in her network. The config_path key is left out when
  // empty, so the hub sees it as absent and not as an empty string.
  std::string node_token(const std::string& name, const std::string& config_path = "") {
    json body{{"network_id", network_}, {"node_name", name}};
    if (!config_path.empty()) body["config_path"] = config_path;
    return post("/api/auth/node-token", user_, body).value["token"];
  }
  // A tool call's payload, parsed. A refusal (isError) whose text is not a
  // JSON object comes back as {"tool_error": text}.
  json tool_call(const std::string& token, const std::string& tool, const json& args) {
    json message{{"jsonrpc", "2.0"},
                 {"id", 3},
                 {"method", "tools/call"},
                 {"params", {{"name", tool}, {"arguments", args}}}};
    auto reply = post("/mcp", token, message);
    EXPECT_EQ(reply.status, 200) << reply.body;
    // Reading through a const reference means that missing keys aren't inserted, so the result has
    // to carry content and isError.
    const json& result = reply.value["result"];
    std::string text = result["content"][0]["text"];
    json parsed = json::parse(text, nullptr, false);
    // A refusal whose text is a JSON object is returned as that object, so its fields can be
    // checked directly. Successful text that isn't JSON comes back as a discarded value.
    if (result["isError"] == true && !parsed.is_object()) return json{{"tool_error", text}};
    return parsed;
  }
  // Returns the raw body without checking the status, so the caller has to judge whether the
  // report was accepted.
  std::string report(const std::string& token, const std::string& alias,
                     const std::string& network) {
    json call{{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "tools/call"},
              {"params",
               {{"name", "report_status"},
                {"arguments", {{"alias", alias}, {"network_id", network}, {"status", "online"}}}}}};
    return post("/mcp", token, call).body;
  }

  // Set by a derived fixture before SetUp.
  std::vector<std::pair<std::string, std::string>> extra_env_;
  // Declared before hub_ because members are destroyed in reverse order: the child is stopped
  // before the directory holding its database and log goes away.
  ravo::testing::TempDir dir_;
  std::unique_ptr<TessivaProcess> hub_;
  std::string user_, network_, other_user_, other_network_;
};

// Reads a stream on its own thread, collecting the body as it arrives.
class StreamReader {
 public:
  // The thread starts in the constructor body, after all members are initialised, including those
  // declared below. It copies port, path and token but uses the object through this, so the reader
  // must stay in place until its destructor has joined.
  StreamReader(int port, std::string path, std::string token) {
    thread_ = std::thread([=, this] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(20, 0);
      auto result = client.Get(path.c_str(), httplib::Headers{{"Authorization", "Bearer " + token}},
                               [this](const char* data, size_t n) {
                                 std::lock_guard<std::mutex> g(mutex_);
                                 body_.append(data, n);
                                 // Returning false makes httplib drop the connection. stop_ is
                                 // looked at only when data arrives, so on a silent stream the
                                 // destructor may wait for the 20-second read timeout.
                                 return !stop_;
                               });
      // Set only after the request has finished, so status() is 0 while the stream is open, and
      // stays 0 when the request fails or is cancelled. ended_ follows it, so a true wait_ended
      // means that the status is final.
      if (result) status_ = result->status;
      ended_ = true;
    });
  }
  ~StreamReader() {
    stop_ = true;
    thread_.join();
  }
  // Polls every 10 ms, 500 times by default. It searches the whole body collected so far, so a
  // text split over two chunks is still found, and so is one that arrived before the call.
  bool wait_for(const std::string& text, int ms = 5000) {
    for (int i = 0; i < ms / 10; ++i) {
      if (body().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool wait_ended(int ms) {
    for (int i = 0; i < ms / 10 && !ended_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ended_;
  }
  // Returns a copy made under the lock, because the reader thread may be appending at the same
  // moment.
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

}  // namespace tessiva::testing
