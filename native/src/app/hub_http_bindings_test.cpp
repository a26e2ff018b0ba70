// The Hub HTTP rows end to end through the dispatcher: argument errors, the
// pooled fetch frames from a loopback server, and stream events reaching the
// windows until the stream is stopped.
#include "app/hub_http_bindings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <atomic>
#include <chrono>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/command_bindings.h"
#include "app/dispatcher.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "hub_http/loopback_test_servers.h"
#include "hub_http/pooled_fetch_frame.h"
#include "platform/headless/headless_platform.h"

namespace ravo {
namespace {

using hub_http::testing::RawTcpServer;
using namespace std::chrono_literals;

// The stream registry is process-wide and bound to the first application
// that uses it, so every test here shares one application for the process.
struct Application {
  // The application is built from the three members declared before it. The window is needed
  // because stream events are delivered to the existing windows.
  Application() : executor(2, 2), app(testing::headless_app_handle(desktop, tray_model, executor)) {
    desktop.windows.add_window("main");
  }
  platform::headless::HeadlessPlatform desktop;
  desktop::TrayModelState tray_model;
  Executor executor;
  AppHandle app;
};

// Created on first use and never destroyed, since the stream registry keeps references to its main
// loop and windows until the process ends.
Application& application() {
  static Application& instance = *new Application();
  return instance;
}

// Runs the command and waits for its one answer.
Answer call(std::string_view name, Payload payload) {
  Application& a = application();
  return testing::dispatch_for_one_answer(a.desktop, a.app, std::string(name), std::move(payload));
}

Answer call_json(std::string_view name, std::string_view json_text) {
  auto payload = Payload::parse_json(json_text);
  EXPECT_TRUE(payload.ok()) << json_text;
  return call(name, payload.release_value());
}

// One send may take only part of the bytes, so it repeats with the rest. MSG_NOSIGNAL turns a
// closed connection into an error return instead of a signal that would end the test process. An
// error just stops the sending.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Answers each request with its method, a blank and its body.
void echo_once(int fd) {
  std::string head = RawTcpServer::read_head(fd);
  std::string body;
  // Without this header the body stays empty. The 16 below is the length of "Content-Length: ", so
  // the number is read from right behind it.
  size_t at = head.find("Content-Length: ");
  if (at != std::string::npos) {
    body.resize(std::stoul(head.substr(at + 16)));
    size_t got = 0;
    // A read may return fewer bytes than asked for, so it goes on until the announced length is
    // reached or the client closes.
    while (got < body.size()) {
      ssize_t n = ::read(fd, body.data() + got, body.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  // The method is what stands before the first blank of the request line, so a POST with body "hi"
  // is answered with "POST hi".
  std::string reply = head.substr(0, head.find(' ')) + " " + body;
  send_all(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n"
               "Content-Length: " +
                   std::to_string(reply.size()) + "\r\n\r\n" + reply);
}

// Skips the head of a reply frame: four bytes give its length, highest byte first, then come the
// head and the body. With 0, 0, 1, 2 the head is 258 bytes long and the body starts at offset 262.
std::string body_of(const Answer& answer) {
  const std::string& frame = answer.body();
  // Goes through unsigned char because a plain char may be signed, and a byte of 0xff would then
  // widen to 0xffffffff. A frame that is too short makes at() throw.
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(frame.at(i))); };
  uint32_t n = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  return frame.substr(4 + n);
}

TEST(HubHttpBindings, EveryRowHasItsBinder) {
  for (std::string_view name : {"start_network_event_stream", "stop_network_event_stream",
                                "start_user_event_stream", "stop_user_event_stream"}) {
    const CommandRow* row = find_command(name);
    ASSERT_NE(row, nullptr) << name;
    // A row with the fallback binder would still be found by name, so the binder itself is
    // compared.
    EXPECT_NE(row->sync, &bind_unavailable_sync) << name;
  }
  for (std::string_view name : {"pooled_fetch", "pooled_fetch_bin"}) {
    const CommandRow* row = find_command(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_NE(row->async, &bind_unavailable_async) << name;
  }
}

TEST(HubHttpBindings, PooledFetchRequestIsReadStrictly) {
  const std::string prefix = "invalid args `request` for command `pooled_fetch`: ";
  struct Case {
    std::string_view payload;
    std::string error;
  };
  // The payloads all parse as JSON, even the one with a duplicate key, so these errors come from
  // reading the request. In the array form the position decides the field: three elements are too
  // few, while the four of the last case get as far as the URL check.
  const Case cases[] = {
      {R"({})", prefix + "command pooled_fetch missing required key request"},
      {R"({"request":{"url":"http://127.0.0.1:1/","url":"http://127.0.0.1:1/a","method":"GET","headers":[]}})",
       prefix + "duplicate field `url`"},
      {R"({"request":{"url":"u","method":"POST","headers":[],"data":[1,300]}})",
       prefix + "invalid value: integer `300`, expected u8"},
      {R"({"request":{"url":"u","method":"GET","headers":[["a","1","2"]]}})",
       prefix + "invalid length 3, expected a tuple of size 2"},
      {R"({"request":["u","GET",[]]})",
       prefix + "invalid length 3, expected struct HubFetchRequest with 5 elements"},
      // Read, then refused by the relay itself before anything is sent.
      {R"({"request":["not a url","GET",[],null]})", "pooled_fetch/not_sent: invalid URL"},
  };
  for (const Case& c : cases) {
    Answer answer = call_json("pooled_fetch", c.payload);
    EXPECT_FALSE(answer.ok()) << c.payload;
    EXPECT_EQ(answer.error_text(), c.error) << c.payload;
  }
  // The binary command refuses a JSON payload by its kind, before looking at the content.
  Answer bin = call_json("pooled_fetch_bin", R"({"url":"u"})");
  EXPECT_EQ(bin.error_text(),
            "pooled_fetch/not_sent: pooled_fetch_bin requires raw binary IPC body");
}

TEST(HubHttpBindings, BothFormsAnswerTheReplyFrame) {
  RawTcpServer server([](int fd) { echo_once(fd); });
  server.start();

  // The data bytes 104, 105 and 0 are "hi" and a zero byte, which shows that a body is not cut at
  // a zero.
  Answer json = call_json(
      "pooled_fetch",
      fmt::format(R"({{"request":{{"url":"{}","method":"POST","headers":[],"data":[104,105,0]}}}})",
                  server.url("/json")));
  ASSERT_TRUE(json.ok()) << json.error_text();
  EXPECT_TRUE(json.is_bytes());
  // The length 8 is given explicitly: "POST " is five characters, "hi" two, and the zero byte the
  // eighth. Without it the string would end before the zero.
  EXPECT_EQ(body_of(json), std::string("POST hi\0", 8));

  // In the binary form the head is a JSON array of URL, method and headers, and the body follows
  // it in the frame.
  std::string head = fmt::format(R"(["{}","PUT",[]])", server.url("/bin"));
  // The byte 0xff is never valid UTF-8, so the body only survives if it is passed on as raw bytes.
  Answer bin = call("pooled_fetch_bin",
                    Payload::bytes(hub_http::encode_pooled_fetch_frame(head, "raw\xff")));
  ASSERT_TRUE(bin.ok()) << bin.error_text();
  EXPECT_EQ(body_of(bin), "PUT raw\xff");
  server.stop();
}

TEST(HubHttpBindings, StreamEventsReachTheWindowsUntilStopped) {
  std::atomic<bool> writing{true};
  RawTcpServer server([&](int fd) {
    RawTcpServer::read_head(fd);
    send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n");
    // An event every millisecond until the client goes away.
    for (int i = 0; writing; ++i) {
      // The blank line ends one event of the stream; the counter makes the first event
      // recognizable below.
      std::string event = "data: {\"n\":" + std::to_string(i) + "}\n\n";
      // A failed send means that the client has gone, which is how the loop normally ends once the
      // stream is stopped.
      if (::send(fd, event.data(), event.size(), MSG_NOSIGNAL) <= 0) break;
      std::this_thread::sleep_for(1ms);
    }
  });
  server.start();
  Application& a = application();
  // The application is shared between tests, so events left by an earlier one would shift the
  // positions checked below.
  a.desktop.windows.clear_events();

  Answer started = call_json(
      "start_user_event_stream",
      fmt::format(R"({{"streamId":"u1","serverUrl":"{}","token":"utsv_x","networkId":"n"}})",
                  server.url("/api/")));
  ASSERT_TRUE(started.ok()) << started.error_text();
  EXPECT_EQ(started.body(), "null");
  // Counts the server's events only; the state changes arrive under the same name but with another
  // kind.
  auto count_events = [&] {
    size_t n = 0;
    for (const auto& e : a.desktop.windows.events_for("main")) {
      if (e.name == "user-event-stream" &&
          e.payload_json.find(R"("kind":"event")") != std::string::npos)
        ++n;
    }
    return n;
  };
  // The stream posts its deliveries to the main loop, so nothing arrives unless the loop is run
  // here.
  ASSERT_TRUE(a.desktop.loop.run_until([&] { return count_events() >= 3; }, 10s));
  auto events = a.desktop.windows.events_for("main");
  // The states come before the first event, in the order connecting, then connected, and event 0
  // shows that none was lost at the start.
  EXPECT_EQ(events.at(0).payload_json,
            R"({"kind":"state","stream_id":"u1","state":"connecting","error":null})");
  EXPECT_EQ(events.at(1).payload_json,
            R"({"kind":"state","stream_id":"u1","state":"connected","error":null})");
  EXPECT_EQ(events.at(2).payload_json, R"({"kind":"event","stream_id":"u1","event":{"n":0}})");

  // The other kind's stop command stops it; nothing arrives afterwards.
  EXPECT_EQ(call_json("stop_network_event_stream", R"({"streamId":"u1"})").body(), "null");
  // Taken right after the stop command answered, with the server still free to write.
  size_t at_stop = a.desktop.windows.events_for("main").size();
  // The condition is never true, so the loop runs for the full 200 ms. At about one event per
  // millisecond, a stream that was still alive would clearly raise the count.
  a.desktop.loop.run_until([] { return false; }, 200ms);
  EXPECT_EQ(a.desktop.windows.events_for("main").size(), at_stop);
  // Stopping an unknown id is a success as well, so a page may stop a stream without knowing
  // whether it still exists.
  EXPECT_EQ(call_json("stop_user_event_stream", R"({"streamId":"never-started"})").body(), "null");

  // Ends the handler's loop even if its send has not failed yet, before the server is stopped.
  writing = false;
  server.stop();
}

// A bad server URL is refused in the answer of the start command itself, so the caller need not
// wait for a state event to learn of it.
TEST(HubHttpBindings, StreamRefusalsAreAnswered) {
  Answer refused =
      call_json("start_network_event_stream",
                R"({"streamId":"s","serverUrl":"ftp://h/","token":"t","networkId":"n"})");
  EXPECT_EQ(refused.error_text(), "server URL must use http or https");
}

}  // namespace
}  // namespace ravo
