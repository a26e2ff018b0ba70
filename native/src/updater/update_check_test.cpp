/*
 * Exercises check_for_update against a loopback server with two manifest paths, listed in order in
 * settings_.endpoints. A test scripts the replies with reply(), runs check(), then looks at the
 * result, the failure lines collected in log_ and the requests counted by hits(). The handlers run
 * on the server's threads, so scripts and counters are shared under mutex_. The last test calls
 * read_update_manifest directly and needs no reply.
 */
#include "updater/update_check.h"

#include "hub_http/loopback_test_servers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace ravo::updater {
namespace {

using hub_http::testing::ClosedLoopbackPort;
using hub_http::testing::LoopbackHttpServer;

// Doubled braces are fmt's escape for literal ones, so the version is the only value filled in.
// The Linux address is http and the Windows one https, which lets an https-only test fail on the
// Linux entry alone.
std::string manifest_json(std::string_view version) {
  return fmt::format(
      R"({{"version":"{}","notes":"fixes","pub_date":"2026-12-30T10:00:00Z","extra":1,)"
      R"("platforms":{{"linux-x86_64":{{"url":"http://127.0.0.1/a.tar.gz","signature":"c2ln"}},)"
      R"("windows-x86_64":{{"url":"https://mirror.example/w.zip","signature":"d2lu"}}}}}})",
      version);
}

// Two manifest paths whose replies each test scripts, counting requests.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::string path : {"/a/latest.json", "/b/latest.json"}) {
      server_.server().Get(path, [this, path](const httplib::Request&, httplib::Response& res) {
        Reply reply;
        {
          // The script is copied and the lock dropped before the delay, so a hanging path does not
          // block reply(), hits() or the other path. A request counts before its delay starts, and
          // a path without a script answers 200 with an empty body.
          std::lock_guard lock(mutex_);
          ++hits_[path];
          reply = replies_[path];
        }
        // A hang ends early when the test is over, so tear-down does not wait.
        for (int waited = 0; waited < reply.delay_ms && !stopping_; waited += 20) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        res.status = reply.status;
        res.set_content(reply.body, "application/json");
      });
    }
    server_.start();
    settings_.endpoints = {server_.url("/a/latest.json"), server_.url("/b/latest.json")};
    settings_.public_key = "unused by the check";
    settings_.protocols = "http,https";
  }

  void TearDown() override {
    // Set before stop(), so that a handler in its delay leaves the loop after about one 20 ms
    // slice. The server must be stopped here: server_ is declared first and so destroyed last,
    // after the mutex and maps its handlers use.
    stopping_ = true;
    server_.stop();
  }

  struct Reply {
    int status = 200;
    std::string body;
    int delay_ms = 0;
  };
  void reply(const std::string& path, Reply r) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(r);
  }
  int hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }
  // The running version is fixed at 0.2.764, so 0.2.765 counts as newer. log_ keeps growing over
  // calls, and a test that checks its size in a loop has to clear it.
  Result<std::optional<UpdateManifest>> check(long timeout_ms = 5000) {
    return check_for_update(settings_, parse_release_version("0.2.764").value(), timeout_ms,
                            [this](const std::string& line) { log_.push_back(line); });
  }

  LoopbackHttpServer server_;
  UpdaterSettings settings_;
  std::vector<std::string> log_;
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, int> hits_;
  std::atomic<bool> stopping_{false};
};

TEST_F(UpdateCheckTest, NewerVersionAnswersTheWholeManifest) {
  reply("/a/latest.json", {200, manifest_json("desktop-v0.2.765")});
  auto result = check();
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->has_value());
  const UpdateManifest& m = **result;
  EXPECT_EQ(m.version_text, "desktop-v0.2.765");
  EXPECT_EQ(m.version.normalised, "0.2.765");
  EXPECT_EQ(m.notes, "fixes");
  EXPECT_EQ(m.pub_date, "2026-12-30T10:00:00Z");
  EXPECT_EQ(m.download_url, "http://127.0.0.1/a.tar.gz");
  EXPECT_EQ(m.signature, "c2ln");
  EXPECT_EQ(m.raw["platforms"]["windows-x86_64"]["url"], "https://mirror.example/w.zip");
  EXPECT_EQ(m.raw["extra"], 1);
  EXPECT_EQ(hits("/b/latest.json"), 0);
}

TEST_F(UpdateCheckTest, SameOrOlderVersionEndsTheCheckWithNothing) {
  // Build metadata does not make `0.2.764+b5` newer, and a pre-release such as `0.2.764-rc.1`
  // sorts before its release.
  for (std::string v : {"0.2.764", "0.2.764+b5", "0.2.764-rc.1", "0.2.700"}) {
    reply("/a/latest.json", {200, manifest_json(v)});
    auto result = check();
    ASSERT_TRUE(result.ok()) << v << ": " << result.error();
    EXPECT_FALSE(result->has_value()) << v;
  }
  // Finding nothing newer is an answer, not a failure, so no round goes on to the second endpoint.
  EXPECT_EQ(hits("/b/latest.json"), 0);
}

TEST_F(UpdateCheckTest, FirstEndpointFailureFallsBackToTheSecond) {
  ClosedLoopbackPort closed;
  // 2 << 20 is 2097152 bytes, twice the 1048576 byte limit named in the expected text.
  const std::string big(2 << 20, ' ');
  struct Case {
    std::string name;
    Reply first;
    std::string logged;  // the first endpoint's failure
  };
  const std::string a = server_.url("/a/latest.json");
  std::vector<Case> cases = {
      {"404", {404, "{}"}, a + " answered 404 Not Found"},
      {"503", {503, "{}"}, a + " answered 503 Service Unavailable"},
      {"bad JSON", {200, "{\"version\":"}, "invalid update manifest from " + a + ": "},
      {"2 MiB manifest", {200, big}, "update manifest from " + a + " exceeds 1048576 bytes"},
      {"no Linux entry",
       {200,
        R"({"version":"0.2.765","platforms":{"windows-x86_64":{"url":"https://x/w","signature":"s"}}})"},
       "update manifest from " + a + " has no linux-x86_64 download"},
      {"invalid version", {200, manifest_json("0.2")}, "invalid version `0.2`"},
      {"duplicate key",
       {200, R"({"version":"0.2.765","version":"0.2.766","platforms":{}})"},
       "duplicate field `version`"},
  };
  for (const Case& c : cases) {
    log_.clear();
    reply("/a/latest.json", c.first);
    reply("/b/latest.json", {200, manifest_json("0.2.765")});
    auto result = check();
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_TRUE(result->has_value()) << c.name;
    ASSERT_EQ(log_.size(), 1u) << c.name;
    EXPECT_TRUE(log_[0].starts_with("[updater] endpoint 1 failed: ")) << log_[0];
    EXPECT_NE(log_[0].find(c.logged), std::string::npos) << c.name << ": " << log_[0];
  }
}

TEST_F(UpdateCheckTest, BothFailingAnswersTheSecondText) {
  ClosedLoopbackPort closed;
  settings_.endpoints[0] = "http://127.0.0.1:" + std::to_string(closed.port()) + "/latest.json";
  reply("/b/latest.json", {404, "{}"});
  auto result = check();
  ASSERT_FALSE(result.ok());
  // The caller gets the last endpoint's text without the log prefix; the first one's failure is
  // found only in the log.
  EXPECT_EQ(result.error(), server_.url("/b/latest.json") + " answered 404 Not Found");
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_NE(log_[0].find("failed: request to http://127.0.0.1:"), std::string::npos) << log_[0];
  EXPECT_NE(log_[0].find("onnect"), std::string::npos) << log_[0];
}

TEST_F(UpdateCheckTest, HangingFirstEndpointLeavesTimeForTheSecond) {
  // The 4000 ms delay is longer than the whole 2000 ms budget, so the second endpoint can only
  // answer in time if the first is cut off early.
  reply("/a/latest.json", {200, manifest_json("0.2.765"), 4000});
  reply("/b/latest.json", {200, manifest_json("0.2.766")});
  auto start = std::chrono::steady_clock::now();
  auto result = check(2000);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->version.normalised, "0.2.766");
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("imeout"), std::string::npos) << log_[0];
}

TEST_F(UpdateCheckTest, BothHangingReportsTheDeadline) {
  reply("/a/latest.json", {200, manifest_json("0.2.765"), 3000});
  reply("/b/latest.json", {200, manifest_json("0.2.765"), 3000});
  auto result = check(600);
  ASSERT_FALSE(result.ok());
  // With both endpoints out of time the error names the budget of the whole check, not one
  // request's failure.
  EXPECT_EQ(result.error(), "update check timed out after 600 ms");
}

TEST_F(UpdateCheckTest, HttpsOnlySettingsNeverRequestAnHttpAddress) {
  settings_.protocols = "https";
  reply("/a/latest.json", {200, manifest_json("0.2.765")});
  auto result = check();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "update address must use https: " + server_.url("/b/latest.json"));
  // Zero hits show that the address is refused before a request goes out.
  EXPECT_EQ(hits("/a/latest.json") + hits("/b/latest.json"), 0);
}

TEST_F(UpdateCheckTest, HttpsOnlySettingsRefuseAnHttpDownload) {
  // The manifest's own address is https, so only the http download in it is left to refuse.
  auto m = read_update_manifest(manifest_json("0.2.765"), "https://u/latest.json", true);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "update address must use https: http://127.0.0.1/a.tar.gz");
}

}  // namespace
}  // namespace ravo::updater
