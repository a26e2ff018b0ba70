/*
 * Runs whole fetches through execute_pooled_fetch against loopback servers and checks the reply
 * frames or error texts. The fixtures give each test its own client slot, so connection counts
 * start afresh, and wait for the completion callback so that tests read in sequence. An HTTP
 * server with fixed routes covers ordinary behaviour such as reuse, redirects and credentials; the
 * raw TCP server covers exact bytes on the wire and broken replies. The client has to be destroyed
 * before the HTTP server stops, which the TearDown order ensures.
 */
#include "hub_http/pooled_fetch.h"

#include "common/program_version.h"
#include "common/text.h"
#include "hub_http/loopback_test_servers.h"
#include "hub_http/pooled_fetch_frame.h"
#include "hub_http/redirect_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <poll.h>

#include <future>

namespace ravo::hub_http {
namespace {

using testing::LoopbackHttpServer;
using testing::RawTcpServer;

// A reply frame taken apart: the parsed JSON head and the body bytes after it.
struct Reply {
  nlohmann::json head;
  std::string body;
};

// Reads the layout by hand, so that the expected format does not depend on the code under test.
// The frame must hold at least the four length bytes. The cast through unsigned char stops bytes
// of 0x80 and above from being sign-extended into the length.
Reply split_frame(const std::string& frame) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(frame[i])); };
  uint32_t n = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  return {nlohmann::json::parse(frame.substr(4, n)), frame.substr(4 + n)};
}

std::string gzip(std::string_view data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // wrapper.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The one deflate call below must finish the stream, so the buffer has to hold the whole output
  // from the start. It is cut down to total_out afterwards.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class PooledFetchTest : public ::testing::Test {
 protected:
  static HubHttpClientConfig test_config() {
    HubHttpClientConfig config;
    // One second keeps the test with the full listen queue short, as it has to wait for this
    // time-out to pass.
    config.connect_timeout_ms = 1000;
    return config;
  }

  void SetUp() override {
    slot_ = std::make_unique<HubHttpClientSlot>([] { return HubHttpClient::build(test_config()); });
  }
  // Destroying the client closes its pooled connections, which the server
  // would otherwise keep waiting on when it stops.
  void TearDown() override { slot_.reset(); }

  // Turns the callback into a blocking call. The promise can be captured by reference because
  // get() does not return until done has set it. This relies on done running exactly once: without
  // a call the test would hang here, and a second call would make set_value throw.
  Result<std::string> fetch(FetchRequest request) {
    std::promise<Result<std::string>> promise;
    auto future = promise.get_future();
    execute_pooled_fetch(*slot_, std::move(request),
                         [&promise](Result<std::string> r) { promise.set_value(std::move(r)); });
    return future.get();
  }
  Result<std::string> get(std::string url, HeaderPairs headers = {}) {
    return fetch({std::move(url), "GET", std::move(headers), std::nullopt, std::nullopt});
  }

  std::unique_ptr<HubHttpClientSlot> slot_;
};

// Adds an HTTP server whose routes each provoke one behaviour. Handlers run on server threads and
// some capture this, so the routes are set before the server starts and the server is stopped in
// TearDown, while the fixture is still whole.
class PooledFetchHttpTest : public PooledFetchTest {
 protected:
  void SetUp() override {
    PooledFetchTest::SetUp();
    auto& s = server_.server();
    s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) { echo(req, res); });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { echo(req, res); });
    s.Put("/echo", [](const httplib::Request& req, httplib::Response& res) { echo(req, res); });
    s.Options("/echo", [](const httplib::Request& req, httplib::Response& res) { echo(req, res); });
    // Answers the client's source port, which identifies the connection: requests that share a
    // connection report the same number.
    s.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "application/octet-stream");
    });
    s.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzip("hello gzip"), "application/octet-stream");
    });
    // The body is deliberately not brotli data: it can only arrive unchanged if the client makes
    // no attempt to decode it.
    s.Get("/br", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "br");
      res.set_content("not really br", "application/octet-stream");
    });
    // Two cookies set with another header between them, and a value with non-ASCII bytes, for the
    // test of grouping and filtering.
    s.Get("/cookies", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=1");
      res.set_header("X-Other", "o");
      res.set_header("Set-Cookie", "b=2");
      res.set_header("X-High", "caf\xc3\xa9");
      res.set_content("", "application/octet-stream");
    });
    // Counts down through absolute redirects: /hop/2 leads to /hop/1, then to /hop/0, which
    // answers. The number in the path is thus the number of redirects to follow.
    s.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content("arrived", "application/octet-stream");
      } else {
        res.set_redirect(server_.url("/hop/" + std::to_string(n - 1)), 302);
      }
    });
    s.Get("/to-self",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 302); });
    // The name localhost reaches the same server under a different host, which is enough to make
    // the redirect cross hosts.
    s.Get("/to-other-host", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://localhost:" + std::to_string(server_.port()) + "/echo", 302);
    });
    s.Get("/to-other-and-back", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://localhost:" + std::to_string(server_.port()) + "/to-first", 302);
    });
    s.Get("/to-first", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server_.url("/echo"), 302);
    });
    // Each of the two replies takes 700 ms, so either fits in a 1000 ms time-out but the chain, at
    // 1400 ms, does not.
    s.Get("/slow-to-slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      res.set_redirect("/slow-after-redirect", 302);
    });
    s.Get("/slow-after-redirect", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      res.set_content("late", "application/octet-stream");
    });
    s.Get("/to-closed", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.1:" + std::to_string(closed_port_) + "/", 307);
    });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      res.set_content("late", "application/octet-stream");
    });
    s.Get("/status/404", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "application/octet-stream");
    });
    // Set before the server starts, since the /to-closed handler reads it from a server thread.
    closed_port_ = closed_.port();
    server_.start();
  }
  // The client goes first, so that its idle connections are closed by the time the server is asked
  // to stop.
  void TearDown() override {
    PooledFetchTest::TearDown();
    server_.stop();
  }

  // The request as the server saw it: method, headers in order, body.
  static void echo(const httplib::Request& req, httplib::Response& res) {
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : req.headers) {
      // cpp-httplib adds these entries itself to describe the connection; the client never sent
      // them.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT") {
        continue;
      }
      headers.push_back({name, value});
    }
    nlohmann::json out = {{"method", req.method}, {"headers", headers}, {"body", req.body}};
    res.set_content(out.dump(), "application/octet-stream");
  }
  // Gives the first header whose name matches without regard to case. No match gives nullopt,
  // which keeps an absent header distinct from one with an empty value.
  static std::optional<std::string> header_of(const nlohmann::json& echo, std::string_view name) {
    for (const auto& pair : echo["headers"]) {
      std::string n = pair[0];
      if (equals_ignore_ascii_case(n, name)) return pair[1].get<std::string>();
    }
    return std::nullopt;
  }

  testing::ClosedLoopbackPort closed_;
  int closed_port_ = 0;
  LoopbackHttpServer server_;
};

TEST_F(PooledFetchHttpTest, SequentialRequestsReuseOneConnection) {
  std::set<std::string> ports;
  for (int i = 0; i < 20; ++i) {
    auto frame = get(server_.url("/port"));
    ASSERT_TRUE(frame.ok()) << frame.error();
    ports.insert(split_frame(*frame).body);
  }
  // Reuse is checked from both ends: the server saw a single source port, and the client counted a
  // single connection opened.
  EXPECT_EQ(ports.size(), 1u);
  EXPECT_EQ(slot_->built_client()->connections_opened(), 1);
}

TEST_F(PooledFetchHttpTest, ReplyHeadAndHeaderForwarding) {
  auto frame = fetch({server_.url("/echo?x=1"),
                      "OPTIONS",
                      {{"X-B", "2"},
                       {"x-a", "1"},
                       {"X-B", "3"},
                       {"HoSt", "evil.example"},
                       {"Transfer-Encoding", "chunked"},
                       {"x-forwarded-host", "kept"},
                       {"X-Empty", ""},
                       {"accept-encoding", "identity"}},
                      std::nullopt,
                      std::nullopt});
  ASSERT_TRUE(frame.ok()) << frame.error();
  auto reply = split_frame(*frame);
  EXPECT_EQ(reply.head["status"], 200);
  EXPECT_EQ(reply.head["statusText"], "OK");
  EXPECT_EQ(reply.head["url"], server_.url("/echo?x=1"));
  auto echo = nlohmann::json::parse(reply.body);
  EXPECT_EQ(echo["method"], "OPTIONS");
  // The caller's Host is replaced by the one from the URL and its Transfer-Encoding is dropped, as
  // both belong to the connection's own framing and routing. x-forwarded-host must pass, which
  // shows that names are compared whole and not by a part of them.
  EXPECT_EQ(header_of(echo, "host"), "127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_EQ(header_of(echo, "x-forwarded-host"), "kept");
  EXPECT_EQ(header_of(echo, "transfer-encoding"), std::nullopt);
  EXPECT_EQ(header_of(echo, "user-agent"), "quillora-desktop/" RAVO_PROGRAM_VERSION);
  EXPECT_EQ(header_of(echo, "accept"), "*/*");
}

TEST_F(PooledFetchTest, RequestHeadersGoOutInOrderOnTheWire) {
  std::string head;
  // The raw server keeps the request head as received, so order, spelling and spacing can be
  // checked without an HTTP parser in between.
  RawTcpServer raw([&](int fd) {
    head = RawTcpServer::read_head(fd);
    RawTcpServer::write_all(fd, "HTTP/1.1 204 No Content\r\n\r\n");
  });
  raw.start();
  auto frame = get(raw.url("/"), {{"X-B", "2"}, {"x-a", "1"}, {"X-B", "3"}, {"X-Empty", ""}});
  // Joins the server thread, which wrote head, before the test reads it.
  raw.stop();
  ASSERT_TRUE(frame.ok()) << frame.error();
  size_t b2 = head.find("\r\nX-B: 2\r\n");
  size_t a1 = head.find("\r\nx-a: 1\r\n");
  size_t b3 = head.find("\r\nX-B: 3\r\n");
  ASSERT_NE(b2, std::string::npos) << head;
  EXPECT_LT(b2, a1);
  EXPECT_LT(a1, b3);
  // A header with an empty value must still be sent, as the name and colon with nothing after
  // them.
  EXPECT_NE(head.find("\r\nX-Empty:\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\naccept-encoding: gzip\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
}

TEST_F(PooledFetchHttpTest, MethodsAndBodies) {
  // POST whose head ends the frame: no body, "content-length: 0", no form type.
  auto post = decode_request_frame(encode_pooled_fetch_frame(
      R"({"url":")" + server_.url("/echo") + R"(","method":"POST","headers":[]})", {}));
  ASSERT_TRUE(post.ok());
  auto frame = fetch(std::move(post).value());
  ASSERT_TRUE(frame.ok()) << frame.error();
  auto echo = nlohmann::json::parse(split_frame(*frame).body);
  // A POST without a body still has to announce a length of zero, and must not gain a content type
  // the caller did not give.
  EXPECT_EQ(header_of(echo, "content-length"), "0");
  EXPECT_EQ(header_of(echo, "content-type"), std::nullopt);

  frame = fetch({server_.url("/echo"),
                 "PUT",
                 {{"content-type", "application/json"}},
                 std::string("{\"a\":1}"),
                 std::nullopt});
  ASSERT_TRUE(frame.ok()) << frame.error();
  echo = nlohmann::json::parse(split_frame(*frame).body);
  EXPECT_EQ(echo["method"], "PUT");
  EXPECT_EQ(echo["body"], "{\"a\":1}");
  EXPECT_EQ(header_of(echo, "content-type"), "application/json");

  // HEAD reaches the same route as GET, but its reply carries no body bytes, so the frame ends
  // with its head.
  frame = fetch({server_.url("/echo"), "HEAD", {}, std::nullopt, std::nullopt});
  ASSERT_TRUE(frame.ok()) << frame.error();
  EXPECT_EQ(split_frame(*frame).body, "");

  // Extension methods go out as written; cpp-httplib answers them 400.
  frame = fetch({server_.url("/echo"), "get", {}, std::nullopt, std::nullopt});
  ASSERT_TRUE(frame.ok()) << frame.error();
  EXPECT_EQ(split_frame(*frame).head["status"], 400);
}

// Sequential requests run on one pooled handle: nothing of a request's method
// or body may carry over to the next.
TEST_F(PooledFetchHttpTest, NothingCarriesOverBetweenRequestsOnOneHandle) {
  struct Step {
    std::string method;
    std::optional<std::string> body;
    std::string seen_method;  // "" for HEAD: no echo body comes back
    std::string seen_body;
  };
  // The order matters. GET after HEAD would show a leftover no-body setting, GET after PUT or POST
  // a leftover method or body, and the last POST, which has no body, whether the earlier post-body
  // is still attached.
  const Step steps[] = {
      {"HEAD", std::nullopt, "", ""},
      {"GET", std::nullopt, "GET", ""},
      {"PUT", "put-body", "PUT", "put-body"},
      {"GET", std::nullopt, "GET", ""},
      {"POST", "post-body", "POST", "post-body"},
      {"OPTIONS", std::nullopt, "OPTIONS", ""},
      {"GET", std::nullopt, "GET", ""},
      {"HEAD", std::nullopt, "", ""},
      {"POST", std::nullopt, "POST", ""},
      {"GET", std::nullopt, "GET", ""},
  };
  for (const Step& step : steps) {
    auto frame = fetch({server_.url("/echo"), step.method, {}, step.body, std::nullopt});
    ASSERT_TRUE(frame.ok()) << step.method << ": " << frame.error();
    auto reply = split_frame(*frame);
    EXPECT_EQ(reply.head["status"], 200) << step.method;
    // There is no echo to parse after HEAD, so only the status and the empty body can be checked.
    if (step.seen_method.empty()) {
      EXPECT_EQ(reply.body, "") << step.method;
      continue;
    }
    auto echo = nlohmann::json::parse(reply.body);
    EXPECT_EQ(echo["method"], step.seen_method) << step.method;
    EXPECT_EQ(echo["body"], step.seen_body) << step.method;
  }
}

TEST_F(PooledFetchHttpTest, GzipIsDecodedOtherEncodingsPassThrough) {
  auto frame = get(server_.url("/gzip"));
  ASSERT_TRUE(frame.ok()) << frame.error();
  auto reply = split_frame(*frame);
  EXPECT_EQ(reply.body, "hello gzip");
  // Both headers describe the compressed bytes. Once the body is decoded they would mislead
  // whoever reads the frame, so neither may be passed on.
  for (const auto& pair : reply.head["headers"]) {
    EXPECT_NE(pair[0], "content-encoding");
    EXPECT_NE(pair[0], "content-length");
  }
  frame = get(server_.url("/br"));
  ASSERT_TRUE(frame.ok()) << frame.error();
  reply = split_frame(*frame);
  EXPECT_EQ(reply.body, "not really br");
  // The br body was not decoded, so its encoding header has to stay for the receiver. dump()
  // writes no spaces, which lets the pair be searched for as text.
  EXPECT_NE(reply.head.dump().find(R"(["content-encoding","br"])"), std::string::npos);
}

TEST_F(PooledFetchHttpTest, ReplyHeadersGroupedLoweredAndFiltered) {
  auto frame = get(server_.url("/cookies"));
  ASSERT_TRUE(frame.ok()) << frame.error();
  auto headers = split_frame(*frame).head["headers"];
  std::vector<std::string> names;
  for (const auto& pair : headers) names.push_back(pair[0]);
  auto first_cookie = std::find(names.begin(), names.end(), "set-cookie");
  ASSERT_NE(first_cookie, names.end());
  // Pairs of one name stand next to each other in the reply head, even though the handler set
  // another header between them.
  EXPECT_EQ(*(first_cookie + 1), "set-cookie");
  EXPECT_EQ(std::count(names.begin(), names.end(), "set-cookie"), 2);
  // A value with bytes outside ASCII leaves the whole header out; it is not passed on in altered
  // form.
  EXPECT_EQ(std::count(names.begin(), names.end(), "x-high"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "x-other"), 1);
}

TEST_F(PooledFetchHttpTest, RedirectsAreFollowedUpToTen) {
  auto frame = get(server_.url("/hop/10"));
  ASSERT_TRUE(frame.ok()) << frame.error();
  auto reply = split_frame(*frame);
  EXPECT_EQ(reply.body, "arrived");
  EXPECT_EQ(reply.head["url"], server_.url("/hop/0"));

  // /hop/11 needs eleven redirects, one over the limit. The error says maybe_sent because requests
  // of the chain had already reached the server.
  auto too_many = get(server_.url("/hop/11"));
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().rfind("pooled_fetch/maybe_sent: [transport] ", 0), 0u)
      << too_many.error();
}

TEST_F(PooledFetchHttpTest, CredentialsStayWithTheirHost) {
  struct Case {
    std::string path;
    bool user_in_url;  // else an Authorization header
    bool credentials_kept;
  };
  // Credentials survive only a redirect that stays on the host. Once the chain has left it they
  // stay dropped, even when a later hop returns to 127.0.0.1. User info in the URL follows the
  // same rule as an explicit header.
  for (const Case& c : {Case{"/to-self", false, true}, Case{"/to-other-host", false, false},
                        Case{"/to-other-and-back", false, false}, Case{"/to-self", true, true},
                        Case{"/to-other-host", true, false}}) {
    SCOPED_TRACE(c.path + (c.user_in_url ? " (user in the URL)" : ""));
    HeaderPairs headers = {{"Cookie", "sid=1"}, {"accept-encoding", "identity"}};
    if (!c.user_in_url) headers.emplace_back("Authorization", "Bearer utsv_secret");
    // With user info in the URL the client itself derives the Authorization header, so the echo
    // can be checked in the same way for both forms.
    std::string url = c.user_in_url
                          ? "http://u:p@127.0.0.1:" + std::to_string(server_.port()) + c.path
                          : server_.url(c.path);
    auto frame = get(url, headers);
    ASSERT_TRUE(frame.ok()) << frame.error();
    auto echo = nlohmann::json::parse(split_frame(*frame).body);
    EXPECT_EQ(header_of(echo, "authorization").has_value(), c.credentials_kept);
    // Cookie is sent in every case and must share the fate of Authorization.
    EXPECT_EQ(header_of(echo, "cookie").has_value(), c.credentials_kept);
  }
}

// The base TearDown destroys the client before this member is destroyed, so no pooled connection
// is open to the server by then.
class PooledFetchRedirectTest : public PooledFetchTest {
 protected:
  testing::RedirectingServer server_;
};

TEST_F(PooledFetchRedirectTest, RedirectsKeepOrChangeTheMethodAsFetchDoes) {
  const std::string body = testing::redirected_body();
  // Tries every listed redirect status with every listed request. The seen entries are matched to
  // kRedirectedRequests by index, so the two tables must keep the same order.
  for (const auto& expected : testing::kRedirectExpectations) {
    for (size_t i = 0; i < std::size(testing::kRedirectedRequests); ++i) {
      const auto& sent = testing::kRedirectedRequests[i];
      SCOPED_TRACE(fmt::format("{} answered {}", sent.method, expected.status));
      FetchRequest request{server_.url(fmt::format("/redirect/{}", expected.status)),
                           sent.method,
                           {},
                           std::nullopt,
                           std::nullopt};
      if (sent.with_body) {
        request.headers = {{"Content-Type", testing::kRedirectedContentType}};
        request.body = body;
      }
      auto frame = fetch(std::move(request));
      ASSERT_TRUE(frame.ok()) << frame.error();
      auto reply = split_frame(*frame);
      EXPECT_EQ(reply.head["status"], 200);
      EXPECT_EQ(reply.head["url"], server_.url("/seen"));
      // HEAD remains HEAD across each of these redirects, so its last reply has no body, while the
      // other requests end with the body of /seen.
      EXPECT_EQ(reply.body, sent.method == std::string_view("HEAD") ? "" : "seen");
      // A missing header gives a visible marker instead of an exception, so a mismatch appears as
      // readable text in the comparison.
      auto header = [&](std::string_view name) {
        for (const auto& pair : reply.head["headers"]) {
          if (pair[0] == name) return pair[1].get<std::string>();
        }
        return std::string("<missing>");
      };
      EXPECT_EQ(testing::describe_seen(header, body), expected.seen[i]);
    }
  }
  // Every request of every chain went over the one pooled connection.
  auto client = std::get<std::shared_ptr<HubHttpClient>>(slot_->get());
  EXPECT_EQ(client->connections_opened(), 1);
}

TEST_F(PooledFetchHttpTest, StatusTextIsTheStandardPhrase) {
  auto frame = get(server_.url("/status/404"));
  ASSERT_TRUE(frame.ok());
  auto reply = split_frame(*frame);
  EXPECT_EQ(reply.head["status"], 404);
  EXPECT_EQ(reply.head["statusText"], "Not Found");
  EXPECT_EQ(reply.body, "nope");
}

TEST_F(PooledFetchHttpTest, FailureClassificationAndPrefixes) {
  struct Case {
    const char* what;
    std::string url;
    std::optional<uint64_t> timeout_ms;
    std::string starts_with;
    std::string ends_with;
  };
  // The first case spells out the URL as the error shows it, without user info or query. The
  // redirect to the closed port fails to connect, yet counts as maybe_sent, because the request
  // before it had already reached the server.
  std::vector<Case> cases = {
      {"refused",
       "http://u:p@127.0.0.1:" + std::to_string(closed_port_) + "/x?secret=1",
       {},
       "pooled_fetch/not_sent: [connect] request to http://127.0.0.1:" +
           std::to_string(closed_port_) + "/x failed",
       "Connection refused"},
      {"late reply", server_.url("/slow"), 1000, "pooled_fetch/maybe_sent: [timeout] ", ""},
      // Each reply comes within the time-out, the two together do not.
      {"late over a redirect", server_.url("/slow-to-slow"), 1000,
       "pooled_fetch/maybe_sent: [timeout] ", ""},
      {"redirect to a closed port",
       server_.url("/to-closed"),
       {},
       "pooled_fetch/maybe_sent: [connect] ",
       "Connection refused"},
  };
  for (const auto& c : cases) {
    auto result = fetch({c.url, "GET", {}, std::nullopt, c.timeout_ms});
    ASSERT_FALSE(result.ok()) << c.what;
    const std::string& text = result.error();
    EXPECT_EQ(text.rfind(c.starts_with, 0), 0u) << c.what << ": " << text;
    // The size test keeps the subtraction from wrapping when the text is shorter than the expected
    // ending. An empty ending matches any text.
    EXPECT_TRUE(text.size() >= c.ends_with.size() &&
                text.compare(text.size() - c.ends_with.size(), c.ends_with.size(), c.ends_with) ==
                    0)
        << c.what << ": " << text;
    // The user info and the query may carry credentials, so neither may appear in the error text.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("u:p@"), std::string::npos) << text;
  }
}

TEST_F(PooledFetchHttpTest, RefusalsBeforeSending) {
  struct Case {
    FetchRequest request;
    std::string error;
  };
  // A CR LF inside a value would end its line and start another header on the wire, so the request
  // is refused. The error names the header but does not repeat the value, and a bad name is given
  // by position only.
  std::vector<Case> cases = {
      {{"not a url", "GET", {}, {}, {}}, "pooled_fetch/not_sent: invalid URL"},
      {{"ftp://127.0.0.1/", "GET", {}, {}, {}},
       "pooled_fetch/not_sent: URL must use http or https"},
      {{server_.url("/echo"), "", {}, {}, {}}, "pooled_fetch/not_sent: invalid method"},
      {{server_.url("/echo"), "GE T", {}, {}, {}}, "pooled_fetch/not_sent: invalid method"},
      {{server_.url("/echo?q=1"), "GET", {{"X-Ok", "1"}, {"X-Evil", "a\r\nX-Injected: b"}}, {}, {}},
       "pooled_fetch/not_sent: [invalid_request] request to " + server_.url("/echo") +
           " could not be built: invalid value for header `X-Evil`"},
      {{server_.url("/echo"), "GET", {{"Bad Name", "1"}}, {}, {}},
       "pooled_fetch/not_sent: [invalid_request] request to " + server_.url("/echo") +
           " could not be built: invalid name for header at position 0"},
  };
  // Not const, because each request is moved into its one fetch.
  for (auto& c : cases) {
    auto result = fetch(std::move(c.request));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(PooledFetchHttpTest, AnOversizedHeadIsRefusedAndLeavesTheHostUsable) {
  // curl fails a head over its buffer only after connecting, and the next
  // request to the host then waited, past its own time-out, for that
  // connection.
  const std::string big(2 * 1024 * 1024, 'a');
  struct Case {
    std::string name;
    FetchRequest request;
  };
  // The limit covers URL and headers together. In the last case each header is 300 KiB, under 512
  // KiB alone, but the pair makes 600 KiB.
  std::vector<Case> cases = {
      {"header", {server_.url("/echo"), "GET", {{"Authorization", "Bearer " + big}}, {}, {}}},
      {"query", {server_.url("/echo?q=" + big), "GET", {}, {}, {}}},
      {"headers together",
       {server_.url("/echo"),
        "GET",
        {{"X-A", big.substr(0, 300 * 1024)}, {"X-B", big.substr(0, 300 * 1024)}},
        {},
        {}}},
  };
  for (auto& c : cases) {
    auto refused = fetch(std::move(c.request));
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_EQ(refused.error(), "pooled_fetch/not_sent: [invalid_request] request to " +
                                   server_.url("/echo") +
                                   " could not be built: URL and headers exceed 512 KiB")
        << c.name;
    // The wait below may give up before done runs, so the callback shares ownership of the
    // promise, which then outlives this iteration. The fetch helper would block without limit
    // instead.
    auto done = std::make_shared<std::promise<Result<std::string>>>();
    auto answered = done->get_future();
    execute_pooled_fetch(*slot_, {server_.url("/echo"), "GET", {}, {}, 3000},
                         [done](Result<std::string> r) { done->set_value(std::move(r)); });
    // The request's own time-out is 3 s, so one that is held up but still keeps its time-out would
    // be answered within these 5 s. Only a request stuck past its time-out leaves the future
    // unready.
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.name;
    EXPECT_TRUE(answered.get().ok()) << c.name;
  }
}

TEST_F(PooledFetchTest, ConnectTimeoutIsNotSent) {
  // A listen queue of one that is already full: the SYN goes unanswered.
  int port = 0;
  // On Linux a backlog of 0 leaves room for one waiting connection. Nothing here calls accept, so
  // the queue never drains.
  int listener = testing::listen_loopback(0, &port);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, as connect would otherwise hang on the fillers whose SYNs are dropped.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    fillers.push_back(fd);
  }
  // The queue is full once the first filler is connected (the others' SYNs
  // are dropped). Where the system drops every SYN, it never connects, and
  // the request's SYN goes unanswered all the same.
  pollfd first{fillers[0], POLLOUT, 0};
  ::poll(&first, 1, 2000);
  auto result = get("http://127.0.0.1:" + std::to_string(port) + "/");
  // Closed only after the fetch has ended, since closing them sooner could free the queue and let
  // the client connect.
  for (int fd : fillers) ::close(fd);
  ::close(listener);
  ASSERT_FALSE(result.ok());
  // Without a connection no byte of the request can have left, so this time-out is reported as
  // not_sent, unlike one that strikes while waiting for a reply.
  EXPECT_EQ(result.error().rfind("pooled_fetch/not_sent: [timeout] ", 0), 0u) << result.error();
}

TEST_F(PooledFetchTest, MalformedRepliesFromRawServer) {
  struct Case {
    const char* what;
    std::string reply;
    bool reset;
    std::string expected_start;  // error prefix, or "" for a frame
    int status;
    std::string status_text;
  };
  // The first case shows that statusText comes from the program's own table and not from the wire.
  // The truncated gzip body has all 10 announced bytes but its stream stops early, which counts as
  // a read failure; 12 complete bytes that are not gzip at all count as a decoding failure.
  std::vector<Case> cases = {
      {"own reason phrase", "HTTP/1.1 404 Gone Fishing\r\nContent-Length: 0\r\n\r\n", false, "",
       404, "Not Found"},
      {"unregistered code", "HTTP/1.1 599 Whatever\r\nContent-Length: 0\r\n\r\n", false, "", 599,
       ""},
      {"empty reply", "", false, "pooled_fetch/maybe_sent: [connection_closed] ", 0, ""},
      {"truncated body then reset", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", true,
       "pooled_fetch/maybe_sent: [body_read] ", 0, ""},
      // The announced length must not size an allocation up front.
      {"huge announced length", "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\nshort",
       false, "pooled_fetch/maybe_sent: [body_read] ", 0, ""},
      {"truncated gzip",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n\r\n" +
           gzip("some longer text to compress").substr(0, 10),
       false, "pooled_fetch/maybe_sent: [body_read] ", 0, ""},
      {"corrupt gzip",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\nnot gzip!!!!", false,
       "pooled_fetch/maybe_sent: [decode] ", 0, ""},
  };
  for (const auto& c : cases) {
    // The script runs on the server's thread and refers to c; stop() joins that thread before the
    // loop moves on to the next case.
    RawTcpServer raw([&](int fd) {
      RawTcpServer::read_head(fd);
      RawTcpServer::write_all(fd, c.reply);
      // Only sets the linger option. The RST goes out when the server closes the connection after
      // the script returns.
      if (c.reset) RawTcpServer::reset(fd);
    });
    raw.start();
    auto result = get(raw.url("/"));
    raw.stop();
    if (c.expected_start.empty()) {
      ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
      auto reply = split_frame(*result);
      EXPECT_EQ(reply.head["status"], c.status) << c.what;
      EXPECT_EQ(reply.head["statusText"], c.status_text) << c.what;
    } else {
      ASSERT_FALSE(result.ok()) << c.what;
      EXPECT_EQ(result.error().rfind(c.expected_start, 0), 0u) << c.what << ": " << result.error();
    }
  }
}

// The reply head's headers exactly as the wire order gives them: each name
// lower-cased, its pairs together, names in order of first appearance.
TEST_F(PooledFetchTest, ReplyHeadHeadersGroupedInFirstAppearanceOrder) {
  // Above the count whose names are matched by a scan.
  std::string many_in;
  // The length header is sent ahead of the case's own lines, so it comes first in the expected
  // list.
  std::string many_out = R"([["content-length","0"])";
  for (int i = 0; i < 40; ++i) {
    many_in += "H" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    many_out += ",[\"h" + std::to_string(i) + "\",\"" + std::to_string(i) + "\"]";
    // True for 0, 13, 26 and 39, the four names repeated below. Each repeat arrives after all 40
    // headers, in mixed order and lower case, but is expected right behind the first pair of its
    // name.
    if (i % 13 == 0) many_out += ",[\"h" + std::to_string(i) + "\",\"again\"]";
  }
  many_out += "]";
  many_in += "h26: again\r\nh0: again\r\nh39: again\r\nh13: again\r\n";
  std::string zipped = gzip("zipped");
  struct Case {
    const char* what;
    std::string head_lines;  // after "Content-Length: ..."
    std::string body;
    std::string headers;  // JSON
    std::string decoded_body;
  };
  // In the second case the first X-A value is left out for its non-ASCII bytes, yet x-a keeps its
  // place before x-b, and the later value with a tab is kept. X-C has only a control byte as its
  // value and disappears. With identity ahead of gzip nothing is decoded, so both encoding headers
  // and the length remain.
  const Case cases[] = {
      {"interleaved names", "A: 1\r\nb: 2\r\na: 3\r\nC: 4\r\nB: 5\r\nc: 6\r\n", "",
       R"([["content-length","0"],["a","1"],["a","3"],["b","2"],["b","5"],["c","4"],["c","6"]])",
       ""},
      {"a left-out value still places its name",
       "X-A: caf\xc3\xa9\r\nX-B: 1\r\nX-A: a\tb\r\nX-C: \x01\r\nX-B: 2\r\n", "",
       R"([["content-length","0"],["x-a","a\tb"],["x-b","1"],["x-b","2"]])", ""},
      {"gzip drops its encoding and length",
       "X-A: 1\r\nContent-Encoding: gzip\r\nX-A: 2\r\nContent-Length: " +
           std::to_string(zipped.size()) + "\r\n",
       zipped, R"([["x-a","1"],["x-a","2"]])", "zipped"},
      {"the first encoding decides", "Content-Encoding: identity\r\nContent-Encoding: gzip\r\n", "",
       R"([["content-length","0"],["content-encoding","identity"],["content-encoding","gzip"]])",
       ""},
      {"many headers", many_in, "", many_out, ""},
  };
  for (const auto& c : cases) {
    // The gzip case announces its own length, after another header.
    std::string length = c.body.empty() ? "Content-Length: 0\r\n" : "";
    std::string reply = "HTTP/1.1 200 OK\r\n" + length + c.head_lines + "\r\n" + c.body;
    RawTcpServer raw([&](int fd) {
      RawTcpServer::read_head(fd);
      RawTcpServer::write_all(fd, reply);
    });
    raw.start();
    auto result = get(raw.url("/"));
    raw.stop();
    ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
    auto got = split_frame(*result);
    // Compared as parsed JSON arrays, so the order of the pairs counts but the spelling of escapes
    // does not.
    EXPECT_EQ(got.head["headers"], nlohmann::json::parse(c.headers)) << c.what;
    EXPECT_EQ(got.body, c.decoded_body) << c.what;
  }
}

TEST(PooledFetchSlot, FailedBuildIsReportedAlikeAndSendsNothing) {
  // The script does nothing; the server is there only to count connections, so that an attempt to
  // send would be noticed.
  RawTcpServer raw([](int) {});
  raw.start();
  int builds = 0;
  HubHttpClientSlot slot([&]() -> Result<std::shared_ptr<HubHttpClient>> {
    ++builds;
    // The text carries a URL with user info and a query, to show that both are gone from the
    // answer the caller gets.
    return Error("could not build https://u:p@proxy.example/?k=1");
  });
  std::vector<std::string> answers;
  for (int i = 0; i < 2; ++i) {
    // The failure is answered on the calling thread before the call returns, so answers needs
    // neither a lock nor a wait.
    execute_pooled_fetch(slot, {raw.url("/"), "GET", {}, {}, {}},
                         [&](Result<std::string> r) { answers.push_back(r.error()); });
  }
  raw.stop();
  // The failed build is kept in the slot: the second fetch repeats its error without building
  // again.
  EXPECT_EQ(builds, 1);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "pooled_fetch/not_sent: could not build https://proxy.example/");
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(raw.accepted(), 0);
}

}  // namespace
}  // namespace ravo::hub_http
