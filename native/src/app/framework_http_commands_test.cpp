// The http module as pages call it: the scope and grant checks before
// anything is sent, the raw frame in and the raw body out, and requests
// bound to their window.
#include "app/framework_http_commands.h"

#include <gtest/gtest.h>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "hub_http/loopback_test_servers.h"
#include "hub_http/pooled_fetch_frame.h"
#include "platform/headless/headless_platform.h"

namespace ravo {
namespace {
using Json = nlohmann::json;

// Runs the commands against a real loopback server and a headless desktop. Tests drive it through
// fetch() and with_rid(), which build the payloads, while hits_ shows whether a request reached
// the server.
class FrameworkHttpCommandsTest : public ::testing::Test {
 protected:
  FrameworkHttpCommandsTest()
      : executor_(1, 1), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {
    server_.server().Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      // The plugin's connection cache lives as long as the process; a kept
      // connection would hold up the server's stop.
      res.set_header("Connection", "close");
      res.set_content("hello", "application/octet-stream");
    });
    server_.start();
  }
  // The plugin outlives each fixture, so requests left by one test are cancelled here, before the
  // members, the server among them, are destroyed.
  ~FrameworkHttpCommandsTest() override { cancel_http_requests_of("main"); }

  // Replies may come from another thread, so one_answer gets the handler to run and hands back the
  // single answer. The label stands for the calling window.
  Answer call(std::string_view name, Payload payload, const std::string& label = "main") {
    return testing::one_answer(
        desktop_, std::string(name), std::move(payload), label,
        [this](Invocation& invocation) { return answer_http_command(app_, invocation); });
  }
  // Builds the binary form that the fetch command requires: a JSON head and an empty body packed
  // into one frame.
  Answer fetch(const std::string& url, const std::string& label = "main") {
    Json head = {{"method", "GET"}, {"url", url}, {"headers", Json::array()}};
    return call("plugin:http|fetch",
                Payload::bytes(hub_http::encode_pooled_fetch_frame(head.dump(), "")), label);
  }
  Answer with_rid(std::string_view command, std::uint32_t rid, const std::string& label = "main") {
    // The doubled braces are fmt escapes, so rid 7 gives {"rid":7}.
    return call(fmt::format("plugin:http|{}", command),
                Payload::parse_json(fmt::format(R"({{"rid":{}}})", rid)).value(), label);
  }

  // app_ is built from the three members above it, so they must stay declared before it.
  platform::headless::HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
  hub_http::testing::LoopbackHttpServer server_;
  // Atomic because the server's handler increments it while the test reads it.
  std::atomic<int> hits_{0};
};

TEST_F(FrameworkHttpCommandsTest, FetchSendAndReadTheBody) {
  Answer made = fetch(server_.url("/hello"));
  ASSERT_TRUE(made.ok()) << made.error_text();
  EXPECT_EQ(hits_, 0) << "nothing is sent before fetch_send";
  std::uint32_t rid = Json::parse(made.body())["rid"].get<std::uint32_t>();

  // Another window knows the right rid but doesn't own the request. The send that follows still
  // works, so the refused attempt hasn't used the request up.
  Answer foreign = with_rid("fetch_send", rid, "settings");
  EXPECT_EQ(foreign.error_text(), fmt::format("invalid resource id {}", rid));

  Answer head = with_rid("fetch_send", rid);
  ASSERT_TRUE(head.ok()) << head.error_text();
  Json h = Json::parse(head.body());
  EXPECT_EQ(h["status"], 200);
  EXPECT_EQ(h["statusText"], "OK");
  EXPECT_EQ(h["url"], server_.url("/hello"));
  EXPECT_TRUE(h["headers"].is_array());

  Answer body = with_rid("fetch_read_body", rid);
  ASSERT_TRUE(body.ok() && body.is_bytes());
  EXPECT_EQ(body.body(), "hello");
  // The end of the body is a successful, empty byte answer, not an error. The rid stays valid
  // after it, which is why the first cancel succeeds and the second finds nothing.
  Answer end = with_rid("fetch_read_body", rid);
  ASSERT_TRUE(end.ok() && end.is_bytes());
  EXPECT_EQ(end.body(), "");
  EXPECT_TRUE(with_rid("fetch_cancel", rid).ok());
  EXPECT_EQ(with_rid("fetch_cancel_body", rid).error_text(),
            fmt::format("invalid resource id {}", rid));
}

TEST_F(FrameworkHttpCommandsTest, RefusalsComeBeforeAnyRequest) {
  for (std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "http:///x"}) {
    Answer refused = fetch(url);
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_EQ(refused.error_text(), "url not allowed on the configured scope: " + url) << url;
  }
  // The URL is one the scope accepts, so the refusal can come only from the window label.
  EXPECT_EQ(fetch(server_.url("/hello"), "unknown-window").error_text(),
            "Command http|fetch not allowed by ACL");
  EXPECT_FALSE(call("plugin:http|fetch", Payload::parse_json("{}").value()).ok());
  // The page's JSON form: only a frame is sent, but a URL outside the scope
  // is named as the fault.
  for (const char* args : {R"({"url":"file:///etc/passwd","method":"GET"})",
                           R"({"clientConfig":{"url":"file:///etc/passwd"}})"}) {
    EXPECT_EQ(call("plugin:http|fetch", Payload::parse_json(args).value()).error_text(),
              "url not allowed on the configured scope: file:///etc/passwd")
        << args;
  }
  // With an allowed URL the scope check passes and the complaint about the missing frame shows
  // through.
  EXPECT_EQ(call("plugin:http|fetch",
                 Payload::parse_json(Json{{"url", server_.url("/hello")}, {"method", "GET"}}.dump())
                     .value())
                .error_text(),
            "pooled_fetch/not_sent: invalid binary request frame");
  // The number in the text sets this apart from the plain "invalid resource id" given for a
  // malformed rid: here the rid is well formed but names no request.
  EXPECT_EQ(with_rid("fetch_send", 999999).error_text(), "invalid resource id 999999");
  EXPECT_EQ(hits_, 0);
}

// The rid was valid until the cancel, so the later send has to fail as if the request had never
// existed.
TEST_F(FrameworkHttpCommandsTest, ClosingAWindowCancelsItsRequests) {
  Answer made = fetch(server_.url("/hello"));
  std::uint32_t rid = Json::parse(made.body())["rid"].get<std::uint32_t>();
  cancel_http_requests_of("main");
  EXPECT_EQ(with_rid("fetch_send", rid).error_text(), fmt::format("invalid resource id {}", rid));
}

}  // namespace
}  // namespace ravo
