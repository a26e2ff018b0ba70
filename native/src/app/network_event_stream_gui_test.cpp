// A network event stream from a stand-in Hub to the real window, through the
// native commands and the page's event delivery, as the interface's desktop
// transport uses them.
#include "app/main_window_test_fixture.h"

#if RAVO_WITH_GUI

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

#include "testing/tessiva_process.h"

namespace ravo {
namespace {

using nlohmann::json;

constexpr const char* kStreamId = "logs-gui-1";

// A field of a JSON object as text; "" for anything else.
std::string text_at(const json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// The "type" of a payload's Hub event; "" for a state payload.
std::string event_type(const json& payload) {
  if (text_at(payload, "kind") != "event") return "";
  auto it = payload.find("event");
  return it != payload.end() ? text_at(*it, "type") : "";
}

class NetworkEventStreamGuiTest : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    auto hub = tessiva::testing::TessivaProcess::start({.db_path = (dir_ / "hub.db").string(),
                                                        .uploads_dir = "",
                                                        .work_dir = dir_.str(),
                                                        .port = 0,
                                                        .env = {{"TESSIVA_STANDIN_TEST_API", "1"}},
                                                        .args = {},
                                                        .wait_ready = true});
    ASSERT_TRUE(hub.ok()) << hub.error();
    hub_ = hub.release_value();
    json signed_up =
        hub_post("/api/auth/register", "", {{"username", "alice"}, {"password", "alice-password"}});
    ASSERT_TRUE(signed_up.contains("token")) << signed_up;
    token_ = signed_up["token"];
    network_ = signed_up["network_id"];
    ASSERT_NO_FATAL_FAILURE(open_main());
  }

  std::string hub_url() const { return "http://127.0.0.1:" + std::to_string(hub_->port()); }

  // The reply's JSON; null when the Hub did not answer.
  json hub_post(const std::string& path, const std::string& token, const json& body) {
    httplib::Client client("127.0.0.1", hub_->port());
    client.set_read_timeout(10, 0);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto reply = client.Post(path.c_str(), headers, body.dump(), "application/json");
    return reply ? json::parse(reply->body, nullptr, false) : json();
  }

  // How many open streams of the network the Hub handed the event to.
  json publish(const json& event) {
    json reply = hub_post("/api/standin/events", token_,
                          {{"stream", "network"}, {"network_id", network_}, {"event", event}});
    return reply.is_object() ? reply.value("delivered", json()) : json();
  }

  // What the page's listener has received so far.
  json received() {
    json payloads = json::parse(eval("return window.__streamPayloads;"), nullptr, false);
    return payloads.is_array() ? payloads : json::array();
  }

  bool received_that(const std::function<bool(const json&)>& wanted) {
    return loop_.run_until(
        [&] {
          for (const json& payload : received()) {
            if (wanted(payload)) return true;
          }
          return false;
        },
        10000);
  }

  std::unique_ptr<tessiva::testing::TessivaProcess> hub_;
  std::string token_, network_;
};

TEST_F(NetworkEventStreamGuiTest, DeliversTheHubsEventsToThePageUntilStopped) {
  // Registered as the interface's bridge registers a listener: the page's
  // handler first, then the program is told the name is listened to.
  ASSERT_EQ(eval("window.__streamPayloads = [];"
                 "window.__RAVO_SHELL__.subscribe((name, payload) => {"
                 "  if (name === 'network-event-stream') window.__streamPayloads.push(payload);"
                 "});"
                 "const r = await fetch(location.origin + '/__ipc/plugin%3Aevent%7Clisten', {"
                 "  method: 'POST', headers: {'Content-Type': 'application/json',"
                 "  'X-Ravo-Token': window.__RAVO_SHELL__.token},"
                 "  body: JSON.stringify({event: 'network-event-stream'})});"
                 "return r.status;"),
            "200");
  json start = {{"streamId", kStreamId},
                {"serverUrl", hub_url()},
                {"token", token_},
                {"networkId", network_}};
  ASSERT_EQ(call("start_network_event_stream", start.dump()), R"([200,"null"])");
  ASSERT_TRUE(received_that([](const json& p) { return text_at(p, "state") == "connected"; }))
      << received();
  json states = json::array();
  for (const json& p : received()) {
    if (text_at(p, "kind") == "state") {
      states.push_back(json::array(
          {p.value("stream_id", json()), p.value("state", json()), p.value("error", json())}));
    }
  }
  EXPECT_EQ(states, json::parse(R"([["logs-gui-1","connecting",null],
                                    ["logs-gui-1","connected",null]])"));

  EXPECT_EQ(publish({{"type", "gui_probe"}, {"text", "你好"}}), 1);
  ASSERT_TRUE(received_that([](const json& p) { return event_type(p) == "gui_probe"; }))
      << received();
  json probes = json::array();
  for (const json& p : received()) {
    if (event_type(p) == "gui_probe") probes.push_back(p);
  }
  EXPECT_EQ(probes, json::array({{{"kind", "event"},
                                  {"stream_id", kStreamId},
                                  {"event", {{"type", "gui_probe"}, {"text", "你好"}}}}}));

  ASSERT_EQ(call("stop_network_event_stream", json({{"streamId", kStreamId}}).dump()),
            R"([200,"null"])");
  const size_t before_stop = received().size();
  // The Hub hands events over until it sees the stream's connection go; none
  // of them may reach the page.
  EXPECT_TRUE(loop_.run_until(
      [&] {
        if (publish({{"type", "after_stop"}}) == 0) return true;
        loop_.run_until([] { return false; }, 100);
        return false;
      },
      10000))
      << "the Hub still streams to the program";
  loop_.run_until([] { return false; }, 300);
  const json after = received();
  json after_stop = json::array();
  for (size_t i = before_stop; i < after.size(); ++i) after_stop.push_back(after[i]);
  EXPECT_EQ(after_stop, json::array());
}

}  // namespace
}  // namespace ravo

#endif
