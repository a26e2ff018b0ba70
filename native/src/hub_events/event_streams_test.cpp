/*
 * Runs EventStreams against a loopback HTTP server whose handlers play fixed replies: a 401, a
 * short event stream and an endless-looking flood. The streams hand tasks to the post sink, the
 * test thread runs them by draining the queue, and what reaches the emit sink collects in
 * emitted_. That vector has no lock, so the tests rely on emits happening only inside drained
 * tasks. Handlers run on server threads and report back through atomics and fields under
 * seen_mutex_. Nothing is emitted while a test merely sleeps, so a check for silence sleeps first
 * and then drains.
 */
#include "hub_events/event_streams.h"

#include "hub_http/loopback_test_servers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>

namespace ravo::hub_events {
namespace {

using hub_http::testing::LoopbackHttpServer;
using namespace std::chrono_literals;

// The main loop of these tests: posted tasks wait until the test drains them.
class MainQueue {
 public:
  void post(UniqueFunction<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Runs tasks in posting order until the queue is empty, including those that running tasks add
  // meanwhile.
  void drain() {
    while (true) {
      UniqueFunction<void()> task;
      {
        // The lock covers only the removal. The mutex is not recursive, so a task that posts
        // another one would deadlock if it ran under the lock.
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<UniqueFunction<void()>> tasks_;
};

struct Emitted {
  std::string name;
  nlohmann::ordered_json payload;  // keeps the key order as emitted
};

class EventStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loop = hub_http::CurlLoop::start("test-streams");
    ASSERT_TRUE(loop.ok());
    loop_ = std::move(loop).value();
    // The pending limit is 64 KiB instead of the 8 MiB default, so that
    // OverflowingBlockDisconnects can exceed it with little data.
    streams_ = std::make_unique<EventStreams>(
        EventStreamSinks{
            [this](UniqueFunction<void()> t) { queue_.post(std::move(t)); },
            [this](std::string name, std::string payload) {
              // parse throws on malformed JSON, so a payload that is not valid JSON cannot pass
              // unnoticed.
              emitted_.push_back({std::move(name), nlohmann::ordered_json::parse(payload)});
            }},
        64 * 1024, loop_);

    auto& s = server_.server();
    s.Get("/unauthorized/events/network/n1",
          [this](const httplib::Request& req, httplib::Response& res) {
            ++requests_;
            res.status = 401;
          });
    s.Get(R"(/api/events/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests_;
      {
        std::lock_guard lock(seen_mutex_);
        // The target is the raw one from the request line, so the tests can see the
        // percent-encoding that a decoded path would hide.
        seen_targets_.push_back(req.target);
        seen_auth_ = req.get_header_value("Authorization");
        seen_accept_ = req.get_header_value("Accept");
      }
      res.set_chunked_content_provider("text/event-stream", [](size_t, httplib::DataSink& sink) {
        // The first chunk ends inside the three bytes of the euro sign (E2 82, then AC) and has
        // key b before a. The four chunks hold three blocks: a JSON event, a comment that yields
        // nothing, and text that is not JSON. A client therefore gets two events.
        std::string chunks[] = {"data: {\"b\":1,", "\"a\":\"\xE2\x82", "\xAC\"}\n\n",
                                ": comment\n\n", "data: not json\n\n"};
        for (const auto& c : chunks) {
          sink.write(c.data(), c.size());
          // The pause gives each chunk time to arrive separately, so the split character really
          // crosses a read.
          std::this_thread::sleep_for(5ms);
        }
        sink.done();
        return true;
      });
    });
    s.Get("/flood/events/network/n1", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_chunked_content_provider(
          "text/event-stream", [this](size_t, httplib::DataSink& sink) {
            // With 1 ms between events the full run takes at least 20 s, longer than the 5 s
            // default of drain_until. The stream thus does not end by itself while a test watches
            // it.
            for (int i = 0; !stop_flood_ && i < 20000; ++i) {
              std::string event = "data: " + std::to_string(i) + "\n\n";
              // A failed write means the client has gone; returning false ends the response.
              if (!sink.write(event.data(), event.size())) return false;
              std::this_thread::sleep_for(1ms);
            }
            sink.done();
            return true;
          });
    });
    server_.start();
  }

  void TearDown() override {
    // The flag goes first so that a flooding handler leaves its loop before the server is stopped.
    // The streams go before their loop, whose shutdown() completes remaining transfers as
    // cancelled and joins the loop thread. Tasks still queued after that are dropped unrun.
    stop_flood_ = true;
    streams_.reset();
    loop_->shutdown();
    server_.stop();
  }

  // Drains the main queue until `done` holds or the time runs out.
  bool drain_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      queue_.drain();
      // The condition is checked on the test thread after a drain, so it may read emitted_ without
      // a lock. Running out of time returns false, which callers must assert on.
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  bool ends_disconnected() const {
    // Event payloads have no top-level state; value() then yields the empty default instead of
    // throwing.
    return !emitted_.empty() && emitted_.back().payload.value("state", "") == "disconnected";
  }
  std::vector<std::string> states() const {
    std::vector<std::string> out;
    for (const auto& e : emitted_) {
      // Each payload must have a kind, because operator[] on a const object does not insert a
      // missing key.
      if (e.payload["kind"] == "state") out.push_back(e.payload["state"]);
    }
    return out;
  }

  std::string base(std::string_view prefix) const { return server_.url(prefix); }

  MainQueue queue_;
  std::vector<Emitted> emitted_;
  std::shared_ptr<hub_http::CurlLoop> loop_;
  std::unique_ptr<EventStreams> streams_;
  LoopbackHttpServer server_;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_flood_{false};
  // Guards the three seen_ fields below, which server threads write and tests read.
  std::mutex seen_mutex_;
  std::vector<std::string> seen_targets_;
  std::string seen_auth_;
  std::string seen_accept_;
};

TEST_F(EventStreamsTest, RefusalsInOrder) {
  struct Case {
    std::string id, server, network;
    bool network_kind;
    std::string error;
  };
  std::string good = base("/api/");
  // Ids may have 1 to 160 bytes: 161 is refused here and 160 is accepted at the end of the test.
  // The ids "." and ".." are refused because as path segments they would be resolved away and
  // change the URL.
  std::vector<Case> cases = {
      {"", good, "n", true, "invalid stream identity"},
      {std::string(161, 's'), good, "n", true, "invalid stream identity"},
      {"s", good, "", false, "invalid stream identity"},
      {"s", "not a url", "n", true, "invalid server URL"},
      {"s", "ftp://h/", "n", false, "server URL must use http or https"},
      {"s", good, "..", true, "invalid network event URL"},
      {"s", good, ".", true, "invalid network event URL"},
  };
  for (const auto& c : cases) {
    auto r = c.network_kind ? streams_->start_network_event_stream(c.id, c.server, "t", c.network)
                            : streams_->start_user_event_stream(c.id, c.server, "t", c.network);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // A refusal is reported by the return value alone; not even a "connecting" state may be waiting
  // in the queue.
  queue_.drain();
  EXPECT_TRUE(emitted_.empty());
  EXPECT_TRUE(streams_->start_network_event_stream(std::string(160, 's'), good, "t", "n").ok());
}

TEST_F(EventStreamsTest, UnauthorizedGivesConnectingThenHttpStatus) {
  ASSERT_TRUE(streams_->start_network_event_stream("s1", base("/unauthorized/"), "tok", "n1").ok());
  ASSERT_TRUE(drain_until([&] { return ends_disconnected(); }));
  // The extra wait would reveal a second "disconnected" or a new attempt, either of which would
  // break the exact count of two.
  std::this_thread::sleep_for(50ms);
  queue_.drain();
  ASSERT_EQ(emitted_.size(), 2u);
  EXPECT_EQ(emitted_[0].name, "network-event-stream");
  EXPECT_EQ(emitted_[0].payload.dump(),
            R"({"kind":"state","stream_id":"s1","state":"connecting","error":null})");
  EXPECT_EQ(emitted_[1].payload.dump(),
            R"({"kind":"state","stream_id":"s1","state":"disconnected","error":"HTTP 401"})");
}

TEST_F(EventStreamsTest, EventsUntilTheServerClosesTheStream) {
  // The network id goes into the query here, form-encoded: "/" becomes %2F and the space becomes
  // "+".
  ASSERT_TRUE(streams_->start_user_event_stream("u1", base("/api/x"), "utsv_tok", "net/1 a").ok());
  ASSERT_TRUE(drain_until([&] { return ends_disconnected(); }));
  std::this_thread::sleep_for(100ms);
  queue_.drain();
  // Three states plus two events; the comment block adds nothing.
  ASSERT_EQ(emitted_.size(), 5u);
  for (const auto& e : emitted_) EXPECT_EQ(e.name, "user-event-stream");
  EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "connected", "disconnected"}));
  // The envelope keeps its emitted key order, while the inner event comes out with sorted keys
  // although the server sent b first.
  EXPECT_EQ(emitted_[2].payload.dump(),
            R"({"kind":"event","stream_id":"u1","event":{"a":"€","b":1}})");
  EXPECT_EQ(emitted_[3].payload["event"].dump(), R"({"_raw":"not json","type":"unknown"})");
  EXPECT_EQ(emitted_[4].payload["error"], "server closed stream");
  EXPECT_EQ(requests_, 1);  // never reconnected
  std::lock_guard lock(seen_mutex_);
  // "x" was the last segment of the server URL and is replaced.
  EXPECT_EQ(seen_targets_.at(0), "/api/events/users/me?network_id=net%2F1+a");
  EXPECT_EQ(seen_auth_, "Bearer utsv_tok");
  EXPECT_EQ(seen_accept_, "text/event-stream");
}

// Unescaped, "/" would split the segment, and "?" or "#" would end the path. The "%" must become
// %25 as well, or the server would read it as the start of an escape.
TEST_F(EventStreamsTest, NetworkIdStaysOneSegment) {
  ASSERT_TRUE(streams_->start_network_event_stream("n", base("/api/"), "t", "a/b?c#%").ok());
  ASSERT_TRUE(drain_until([&] { return ends_disconnected(); }));
  std::lock_guard lock(seen_mutex_);
  EXPECT_EQ(seen_targets_.at(0), "/api/events/network/a%2Fb%3Fc%23%25");
}

TEST_F(EventStreamsTest, StopSilencesAStreamAtOnce) {
  ASSERT_TRUE(streams_->start_network_event_stream("f", base("/flood/"), "t", "n1").ok());
  ASSERT_TRUE(drain_until([&] { return emitted_.size() >= 5; }));
  // Stopping through the other kind's command works the same.
  ASSERT_TRUE(streams_->stop_event_stream("f").ok());
  // Events may already be queued at this point. The later drain runs their tasks, and these must
  // emit nothing even though they were posted before the stop.
  size_t at_stop = emitted_.size();
  std::this_thread::sleep_for(200ms);
  queue_.drain();
  EXPECT_EQ(emitted_.size(), at_stop);
  // Stopping is idempotent, and an unknown id is not an error.
  EXPECT_TRUE(streams_->stop_event_stream("f").ok());
  EXPECT_TRUE(streams_->stop_event_stream("unknown").ok());
}

TEST_F(EventStreamsTest, RestartWithTheSameIdSilencesTheOldStream) {
  ASSERT_TRUE(streams_->start_network_event_stream("same", base("/flood/"), "t", "n1").ok());
  ASSERT_TRUE(drain_until([&] { return emitted_.size() >= 3; }));
  ASSERT_TRUE(streams_->start_network_event_stream("same", base("/unauthorized/"), "t", "n1").ok());
  // Taken after the second start, so its "connecting" must arrive through the queue and not during
  // the call. Both streams share one id, so a late event or a "disconnected" from the old one
  // would show up as an extra entry in after.
  size_t at_restart = emitted_.size();
  ASSERT_TRUE(drain_until([&] { return ends_disconnected(); }));
  std::this_thread::sleep_for(100ms);
  queue_.drain();
  std::vector<std::string> after;
  for (size_t i = at_restart; i < emitted_.size(); ++i) after.push_back(emitted_[i].payload.dump());
  EXPECT_EQ(
      after,
      (std::vector<std::string>{
          R"({"kind":"state","stream_id":"same","state":"connecting","error":null})",
          R"({"kind":"state","stream_id":"same","state":"disconnected","error":"HTTP 401"})"}));
}

// A line break would end the Authorization header and turn the rest into another header. The start
// itself still succeeds; the failure arrives as a "disconnected" state, and the request count
// stays at zero.
TEST_F(EventStreamsTest, TokenWithLineBreakIsNeverSent) {
  ASSERT_TRUE(
      streams_->start_network_event_stream("t", base("/api/"), "tok\r\nX-Injected: 1", "n1").ok());
  ASSERT_TRUE(drain_until([&] { return ends_disconnected(); }));
  EXPECT_EQ(states(), (std::vector<std::string>{"connecting", "disconnected"}));
  EXPECT_EQ(emitted_.back().payload["error"],
            "request to " + base("/api/events/network/n1") +
                " could not be built: invalid value for header `Authorization`");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(requests_, 0);
}

TEST_F(EventStreamsTest, OverflowingBlockDisconnects) {
  server_.server().Get(
      "/big/events/network/n1", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream", [](size_t, httplib::DataSink& sink) {
          std::string chunk(16 * 1024, 'x');
          // Eight chunks of 16 KiB make 128 KiB without a blank line, so no block ever completes
          // and the pending text passes 64 KiB.
          for (int i = 0; i < 8; ++i) {
            if (!sink.write(chunk.data(), chunk.size())) return false;
          }
          sink.done();
          return true;
        });
      });
  ASSERT_TRUE(streams_->start_network_event_stream("b", base("/big/"), "t", "n1").ok());
  ASSERT_TRUE(drain_until([&] { return ends_disconnected(); }));
  EXPECT_EQ(emitted_.back().payload["error"], "event stream block exceeds 64 KiB");
}

}  // namespace
}  // namespace ravo::hub_events
