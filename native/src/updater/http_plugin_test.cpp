/*
 * Runs the plugin against real HTTP servers on the loopback interface and checks what a page would
 * get back. A test builds a frame, decodes it, registers it with fetch for a resource id, then
 * uses that id to send, read the body or cancel. The fixture turns the plugin's callbacks into
 * blocking calls, so a test body reads from top to bottom. Server handlers run on other threads
 * and report through atomics and mutex-guarded strings.
 */
#include "updater/http_plugin.h"

#include "hub_http/loopback_test_servers.h"
#include "hub_http/pooled_fetch_frame.h"
#include "hub_http/redirect_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

namespace ravo::updater {
namespace {
using hub_http::testing::LoopbackHttpServer;
using Json = nlohmann::json;

// Members of extra are written over the head last, so an option such as maxRedirections lands
// beside method and url, and a key already there would be replaced.
std::string frame(const std::string& method, const std::string& url, Json headers = Json::array(),
                  Json extra = Json::object(), const std::string& body = "") {
  Json head = {{"method", method}, {"url", url}, {"headers", headers}};
  for (auto& [k, v] : extra.items()) head[k] = v;
  return hub_http::encode_pooled_fetch_frame(head.dump(), body);
}

std::string header(const HttpPluginHead& head, std::string_view name) {
  for (const auto& [n, v] : head.headers) {
    if (n == name) return v;
  }
  return "<none>";
}

// Each test gets its own server and plugin, so hit counts and resource ids do not carry over from
// one test to the next.
class HttpPluginTest : public ::testing::Test {
 protected:
  // Routes are registered before the server starts, and the plugin comes last, when everything a
  // request could touch is ready.
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/target", [this](const httplib::Request& req, httplib::Response& res) {
      ++target_hits_;
      // This runs on a server thread while the test thread may be reading the same strings.
      std::lock_guard lock(mutex_);
      target_auth_ = req.get_header_value("Authorization");
      target_cookie_ = req.get_header_value("Cookie");
      res.set_content("target", "text/plain");
    });
    s.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", server_.url("/target"));
    });
    // Counts down to the target: /chain/2 goes to /chain/1, then /chain/0, then /target, which
    // makes three redirects, one more than the number in the path.
    s.Get(R"(/chain/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      res.status = 302;
      res.set_header("Location", n == 0 ? server_.url("/target")
                                        : server_.url("/chain/" + std::to_string(n - 1)));
    });
    // Same server and port under another host name, which makes it a different origin from the one
    // server_.url gives.
    s.Get("/to-localhost", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "http://localhost:" + std::to_string(server_.port()) + "/target");
    });
    s.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(big_, "application/octet-stream");
    });
    // 20003 bytes of repetitive text, a type and size worth compressing when the client accepts an
    // encoding.
    s.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(20000, 'z') + "end", "text/plain");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // An endless body, one byte about every 20 ms, that stops when the client goes away or the
    // fixture shuts down.
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Not a text type, so the server does not hold the bytes back to compress them.
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](size_t, httplib::DataSink& sink) {
                                         // A failed write is how the server learns that the client
                                         // has closed the connection.
                                         if (!sink.write("x", 1)) {
                                           closed_by_client_ = true;
                                           return false;
                                         }
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                         // Without this an open transfer would keep its handler
                                         // busy while the server is being stopped.
                                         if (stopping_) {
                                           sink.done();
                                         }
                                         return true;
                                       });
    });
    server_.start();
    // Filled after the server starts but before the plugin exists, so no request can see it half
    // written. 5 << 20 is 5242880 bytes.
    big_.resize(5 << 20);
    // Neighbouring bytes differ, so a shifted or altered byte shows up in the comparison: indexes
    // 0, 1 and 2 give 0, 221 and 187 as unsigned values.
    for (size_t i = 0; i < big_.size(); ++i) big_[i] = static_cast<char>((i * 7919) >> 3);
    plugin_ = HttpPlugin::start().value();
  }
  // The plugin goes first, while the server still answers; then stopping_ releases any /slow
  // handler, and only then is the server stopped.
  void TearDown() override {
    plugin_.reset();
    stopping_ = true;
    server_.stop();
  }

  // Uses EXPECT because ASSERT macros need a function that returns void. The result is the id that
  // send, read and cancel take.
  std::uint32_t fetch(const std::string& frame_bytes, const std::string& view = "main") {
    auto request = decode_http_plugin_request(frame_bytes);
    EXPECT_TRUE(request.ok()) << (request.ok() ? "" : request.error());
    return plugin_->fetch(view, request.release_value());
  }
  // Blocks until the callback has run, which is what keeps the captured reference to the local
  // promise valid. The callback must come exactly once: a second set_value would throw, and none
  // at all would hang the test.
  Result<HttpPluginHead> send(std::uint32_t rid, const std::string& view = "main") {
    std::promise<Result<HttpPluginHead>> p;
    plugin_->send(view, rid, [&](Result<HttpPluginHead> r) { p.set_value(std::move(r)); });
    return p.get_future().get();
  }
  // Waits in the same way as send; an empty string in the result means the end of the body.
  Result<std::string> read(std::uint32_t rid, const std::string& view = "main") {
    std::promise<Result<std::string>> p;
    plugin_->read_body(view, rid, [&](Result<std::string> r) { p.set_value(std::move(r)); });
    return p.get_future().get();
  }
  // Reads until the empty chunk that ends a body, checking that no chunk exceeds the limit. The
  // final empty read is not counted in reads.
  std::string read_all(std::uint32_t rid, size_t* reads = nullptr) {
    std::string all;
    while (true) {
      auto chunk = read(rid);
      EXPECT_TRUE(chunk.ok()) << chunk.error();
      if (!chunk.ok() || chunk->empty()) return all;
      EXPECT_LE(chunk->size(), kPluginReadChunk);
      if (reads) ++*reads;
      all += *chunk;
    }
  }

  LoopbackHttpServer server_;
  std::unique_ptr<HttpPlugin> plugin_;
  std::string big_;
  // Guards target_auth_ and target_cookie_; the counters and flags below are atomic and need no
  // lock.
  std::mutex mutex_;
  std::string target_auth_, target_cookie_;
  std::atomic<int> target_hits_{0};
  // Set by the /slow handler on a failed write and polled by the cancel test.
  std::atomic<bool> closed_by_client_{false};
  std::atomic<bool> stopping_{false};
};

// Covers the three meanings of maxRedirections: zero, absent and a positive limit.
TEST_F(HttpPluginTest, RedirectCountDecidesWhatIsTheAnswer) {
  // 0: the 3xx reply itself, the target never asked.
  auto rid = fetch(frame("GET", server_.url("/redirect"), Json::array(), {{"maxRedirections", 0}}));
  auto head = send(rid);
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status, 302);
  EXPECT_EQ(header(*head, "location"), server_.url("/target"));
  // The counter shows that the redirect was not followed behind the scenes.
  EXPECT_EQ(target_hits_, 0);
  EXPECT_EQ(read_all(rid), "");

  // Default: followed.
  rid = fetch(frame("GET", server_.url("/redirect")));
  head = send(rid);
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->status_text, "OK");
  // The head names the final URL, not the one that was asked for.
  EXPECT_EQ(head->url, server_.url("/target"));
  EXPECT_EQ(read_all(rid), "target");

  // N: up to N hops.
  rid = fetch(frame("GET", server_.url("/chain/2"), Json::array(), {{"maxRedirections", 3}}));
  // The chain needs three redirects, so a limit of 3 just reaches the target.
  head = send(rid);
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status, 200);
  // With a limit of 2 the third redirect is one too many, and send answers with an error instead
  // of the 302.
  rid = fetch(frame("GET", server_.url("/chain/2"), Json::array(), {{"maxRedirections", 2}}));
  head = send(rid);
  ASSERT_FALSE(head.ok());
  EXPECT_NE(head.error().find("failed: Number of redirects hit maximum amount"), std::string::npos)
      << head.error();
}

// Adds a second server, which redirects with a chosen status and echoes what the follow-up request
// looked like.
class HttpPluginRedirectTest : public HttpPluginTest {
 protected:
  hub_http::testing::RedirectingServer redirecting_;
};

// Sends each shared sample request through each redirect status and compares the request that
// arrives at /seen with the shared table.
TEST_F(HttpPluginRedirectTest, RedirectsKeepOrChangeTheMethodAsFetchDoes) {
  namespace t = hub_http::testing;
  const std::string body = t::redirected_body();
  for (const auto& expected : t::kRedirectExpectations) {
    // The index matters: expected.seen[i] is the outcome for kRedirectedRequests[i], so both
    // tables must keep the same order.
    for (size_t i = 0; i < std::size(t::kRedirectedRequests); ++i) {
      const auto& sent = t::kRedirectedRequests[i];
      SCOPED_TRACE(fmt::format("{} answered {}", sent.method, expected.status));
      Json headers = Json::array();
      // Only a request with a body names a content type, so the check can tell whether that header
      // survived the redirect.
      if (sent.with_body) {
        headers.push_back(Json::array({"Content-Type", t::kRedirectedContentType}));
      }
      std::string url = redirecting_.url(fmt::format("/redirect/{}", expected.status));
      auto rid =
          fetch(frame(sent.method, url, headers, Json::object(), sent.with_body ? body : ""));
      auto head = send(rid);
      ASSERT_TRUE(head.ok()) << head.error();
      EXPECT_EQ(head->status, 200);
      EXPECT_EQ(head->url, redirecting_.url("/seen"));
      auto seen_header = [&](std::string_view name) { return header(*head, name); };
      EXPECT_EQ(t::describe_seen(seen_header, body), expected.seen[i]);
      // The redirect's own body is not part of the answer.
      EXPECT_EQ(read_all(rid), sent.method == std::string_view("HEAD") ? "" : "seen");
    }
  }
}

// The first request shows that both headers do reach the server; the second, redirected to another
// host name, shows that they are then left out.
TEST_F(HttpPluginTest, CredentialsStayWithTheirOrigin) {
  Json headers = Json::array(
      {Json::array({"Authorization", "Bearer secret"}), Json::array({"Cookie", "a=b"})});
  auto rid = fetch(frame("GET", server_.url("/target"), headers));
  ASSERT_TRUE(send(rid).ok());
  {
    // The block releases the mutex before the next request. The /target handler takes the same
    // mutex, so holding it across send would block both sides.
    std::lock_guard lock(mutex_);
    EXPECT_EQ(target_auth_, "Bearer secret");
    EXPECT_EQ(target_cookie_, "a=b");
  }
  rid = fetch(frame("GET", server_.url("/to-localhost"), headers));
  auto head = send(rid);
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status, 200);
  std::lock_guard lock(mutex_);
  // The handler overwrites both strings on each hit, so empty values come from the redirected
  // request and are not left over from the start.
  EXPECT_EQ(target_auth_, "");
  EXPECT_EQ(target_cookie_, "");
}

// A line break inside a value could start a new header line. The frame still decodes and gets an
// id; the refusal arrives through send.
TEST_F(HttpPluginTest, BadHeaderValueIsRefusedBeforeSending) {
  auto rid =
      fetch(frame("GET", server_.url("/target"), Json::array({Json::array({"X-A", "a\r\nb"})})));
  auto head = send(rid);
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.error(), "request to " + server_.url("/target") +
                              " could not be built: invalid value for header `X-A`");
  EXPECT_EQ(target_hits_, 0);
}

// Covers two schemes other than HTTP and an HTTP URL without a host. The error repeats the URL as
// it was given.
TEST_F(HttpPluginTest, UrlsThatCannotBeFetchedAreRefusedBeforeSending) {
  struct Case {
    std::string url;
    std::string error;
  };
  for (const Case& c : {
           Case{"file:///etc/passwd",
                "request to file:///etc/passwd could not be built: unsupported URL scheme `file`"},
           Case{"ftp://127.0.0.1/x",
                "request to ftp://127.0.0.1/x could not be built: unsupported URL scheme `ftp`"},
           Case{"http://", "request to http:// could not be built: invalid URL"},
       }) {
    auto head = send(fetch(frame("GET", c.url)));
    ASSERT_FALSE(head.ok()) << c.url;
    EXPECT_EQ(head.error(), c.error);
  }
}

// Checks that a body larger than one read survives a reader that starts late.
TEST_F(HttpPluginTest, LargeBodyArrivesWholeInBoundedReads) {
  auto rid = fetch(frame("GET", server_.url("/big")));
  auto head = send(rid);
  ASSERT_TRUE(head.ok()) << head.error();
  // Let the transfer run into the buffer limit before reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  size_t reads = 0;
  std::string body = read_all(rid, &reads);
  EXPECT_EQ(body.size(), big_.size());
  // Compared as a bool so that a failure does not print 5 MiB of bytes.
  EXPECT_TRUE(body == big_);
  // 5242880 bytes need five reads even when each one brings a full 1 MiB.
  EXPECT_GE(reads, 5u);
}

// The page gets decompressed bytes, so the encoding and the compressed length would no longer
// describe the body and must be gone from the head.
TEST_F(HttpPluginTest, DecodedBodiesLoseTheirEncodingHeaders) {
  for (std::string encoding : {"gzip", "br"}) {
    SCOPED_TRACE(encoding);
    auto rid = fetch(frame("GET", server_.url("/text"),
                           Json::array({Json::array({"Accept-Encoding", encoding})})));
    auto head = send(rid);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(header(*head, "content-encoding"), "<none>");
    EXPECT_EQ(header(*head, "content-length"), "<none>");
    EXPECT_EQ(read_all(rid), std::string(20000, 'z') + "end");
  }
  // Without an encoding the length stays.
  auto rid = fetch(frame("GET", server_.url("/target"),
                         Json::array({Json::array({"Accept-Encoding", "identity"})})));
  auto head = send(rid);
  ASSERT_TRUE(head.ok());
  // "target" is 6 bytes long and passes through unchanged.
  EXPECT_EQ(header(*head, "content-length"), "6");
}

// A HEAD reply and a 204 carry no body, so the very first read has to give the empty end marker
// instead of waiting for data.
TEST_F(HttpPluginTest, BodylessRepliesEndAtOnce) {
  for (auto [method, path, status] : {std::tuple{"HEAD", "/target", 200}, {"GET", "/empty", 204}}) {
    auto rid = fetch(frame(method, server_.url(path)));
    auto head = send(rid);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head->status, status);
    auto chunk = read(rid);
    ASSERT_TRUE(chunk.ok()) << chunk.error();
    EXPECT_EQ(*chunk, "");
  }
}

// Cancels a transfer in mid-body and checks three effects: the outstanding read is answered, the
// server sees the connection close, and the id stops working.
TEST_F(HttpPluginTest, CancelAnswersWaitingReadsAndClosesTheConnection) {
  auto rid = fetch(frame("GET", server_.url("/slow")));
  ASSERT_TRUE(send(rid).ok());
  std::string seen;
  while (seen.size() < 3) seen += read(rid).value();
  std::promise<Result<std::string>> waiting;
  // Drain what is buffered so the next read waits.
  plugin_->read_body("main", rid, [&](Result<std::string> r) { waiting.set_value(std::move(r)); });
  auto first = waiting.get_future().get();
  ASSERT_TRUE(first.ok());
  std::promise<Result<std::string>> pending;
  auto pending_future = pending.get_future();
  plugin_->read_body("main", rid, [&](Result<std::string> r) { pending.set_value(std::move(r)); });
  ASSERT_TRUE(plugin_->cancel("main", rid).ok());
  // This would block for good if cancel left the outstanding callback unanswered.
  auto cancelled = pending_future.get();
  // Either the read was still waiting, or it took one more byte just before.
  if (!cancelled.ok()) {
    EXPECT_EQ(cancelled.error(), kRequestCancelled);
  }
  // The server notices only at a later write, so the flag is polled for up to 200 times 10 ms,
  // about 2 seconds.
  for (int i = 0; i < 200 && !closed_by_client_; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(closed_by_client_);
  auto after = read(rid);
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), fmt::format("invalid resource id {}", rid));
}

// An id works only together with the view that created it; for another view it looks the same as
// an id that does not exist.
TEST_F(HttpPluginTest, RequestsBelongToTheirView) {
  auto rid = fetch(frame("GET", server_.url("/target")));
  auto foreign = send(rid, "settings");
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(), fmt::format("invalid resource id {}", rid));
  EXPECT_FALSE(plugin_->cancel("settings", rid).ok());

  auto slow = fetch(frame("GET", server_.url("/slow")));
  ASSERT_TRUE(send(slow).ok());
  // Drops both the request not yet sent and the one in transfer.
  plugin_->cancel_view("main");
  EXPECT_EQ(send(rid).error(), fmt::format("invalid resource id {}", rid));
  EXPECT_EQ(read(slow).error(), fmt::format("invalid resource id {}", slow));
  // Fetch alone does not contact the server, and neither the foreign send nor the one after
  // cancel_view got through.
  EXPECT_EQ(target_hits_, 0);
}

// Checks the decoder alone, without the plugin: given options, defaults, then values of the wrong
// kind.
TEST_F(HttpPluginTest, RequestOptionsAreRead) {
  auto r =
      decode_http_plugin_request(frame("POST", "http://h/x", Json::array(),
                                       {{"maxRedirections", 0}, {"connectTimeout", 2500}}, "body"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->max_redirections, 0);
  EXPECT_EQ(r->connect_timeout_ms, 2500);
  EXPECT_EQ(r->fetch.body, "body");
  auto d = decode_http_plugin_request(frame("GET", "http://h/x"));
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(d->max_redirections.has_value());
  EXPECT_EQ(d->connect_timeout_ms, 10000);
  // A negative number, a number in a string and a fraction are refused, not rounded or converted.
  for (const Json& bad : {Json{{"maxRedirections", -1}}, Json{{"maxRedirections", "3"}},
                          Json{{"connectTimeout", 1.5}}}) {
    auto b = decode_http_plugin_request(frame("GET", "http://h/x", Json::array(), bad));
    ASSERT_FALSE(b.ok()) << bad.dump();
    EXPECT_EQ(b.error(), "pooled_fetch/not_sent: bad meta json");
  }
}

}  // namespace
}  // namespace ravo::updater
