// The health probe and the local admin's sign-in against a scripted loopback
// server, so that every reply a Hub could give can be tried.
#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "hub_http/loopback_test_servers.h"
#include "local_hub/health_probe.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/testing/hub_test_env.h"

namespace ravo::local_hub {
namespace {

using hub_http::testing::LoopbackHttpServer;
using testing::HubTestEnv;

struct Reply {
  int status = 200;
  std::string body;
};

// One scripted reply per path; every request is recorded.
class FakeHub {
 public:
  FakeHub() {
    // The handler runs on a server thread while the test thread scripts replies and reads the
    // record, so both sides take mutex_. A path without a scripted reply gets 404 with an empty
    // JSON object.
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Recorded before a reply is chosen, so unscripted paths count too. The body follows a space
      // even when it is empty: a probe is kept as "GET /health " with a trailing space.
      requests_.push_back(req.method + " " + req.path + " " + req.body);
      Reply reply = replies_.count(req.path) ? replies_[req.path] : Reply{404, "{}"};
      // Queued replies go first and only to /health, each used once from the front; when the queue
      // is empty, the standing reply in replies_ answers again.
      if (!queued_.empty() && req.path == "/health") {
        reply = queued_.front();
        queued_.erase(queued_.begin());
      }
      // The callback runs with mutex_ held and before the client gets its answer. It must not call
      // reply(), queue_health() or requests() on this hub, since locking a std::mutex twice on one
      // thread is undefined and usually hangs.
      if (on_request_) on_request_(req);
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
    };
    server_.server().Get(".*", handle);
    server_.server().Post(".*", handle);
    server_.start();
  }

  void reply(const std::string& path, Reply r) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(r);
  }
  // Health replies used once each, before the standing one.
  void queue_health(std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    queued_ = std::move(replies);
  }
  void on_request(std::function<void(const httplib::Request&)> f) {
    std::lock_guard lock(mutex_);
    on_request_ = std::move(f);
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

 private:
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<Reply> queued_;
  std::function<void(const httplib::Request&)> on_request_;
  std::vector<std::string> requests_;
  // Declared last and so destroyed first, while the mutex, the replies and the callback its
  // handler uses still exist.
  LoopbackHttpServer server_;
};

// Built from the pinned version, so it passes the contract check whatever that version is; a body
// without the version fails it further down.
const std::string kGoodHealth = std::string(R"({"ok":true,"version":")") +
                                std::string(RAVO_PINNED_HUB_VERSION) +
                                R"(","api_version":"v3","security":"secured"})";

TEST(LocalHubHealthProbe, EachReplyGivesItsPayloadOrText) {
  FakeHub hub;
  struct Case {
    Reply reply;
    std::string error;  // empty: a payload; else a text the failure contains
  };
  // A payload with ok false is still a successful probe, because only the wait judges ok. That row
  // also shows that an unknown field and a missing version are accepted. The 503 row has a valid
  // body, so its error can come only from the status, which is checked before the body is read.
  const Case cases[] = {
      {{200, kGoodHealth}, ""},
      {{200, R"({"ok":false,"more":1})"}, ""},
      {{503, kGoodHealth}, "health returned HTTP 503"},
      {{200, "<html>"}, " at line 1 column "},
      {{200, R"({"version":"x"})"}, "missing field `ok`"},
      {{200, R"({"ok":true,"ok":true})"}, "duplicate field `ok`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    hub.reply("/health", c.reply);
    auto probe = probe_local_hub_health(hub.endpoint());
    if (c.error.empty()) {
      EXPECT_TRUE(probe.ok()) << probe.error();
    } else {
      ASSERT_TRUE(probe.is_error());
      EXPECT_NE(probe.error().find(c.error), std::string::npos) << probe.error();
    }
  }
  // The endpoint is used as given: a trailing slash doubles.
  (void)probe_local_hub_health(hub.endpoint() + "/");
  EXPECT_EQ(hub.requests().back(), "GET //health ");
}

TEST(LocalHubHealthProbe, TheWaitRetriesUntilReadyAndReportsTheLastFailure) {
  HubTestEnv env;
  env.adjust_settings([](SupervisorSettings& s) { s.timing.readiness_attempts = 4; });
  FakeHub hub;
  // With four attempts allowed, the first probe gets 503, the second ok false and the third the
  // standing good reply, so the wait ends after three requests and the fourth attempt is not made.
  hub.queue_health({{503, "{}"}, {200, R"({"ok":false})"}});
  hub.reply("/health", {200, kGoodHealth});
  auto ready = check_started_hub_contract(wait_local_hub_ready(hub.endpoint()));
  ASSERT_TRUE(ready.ok()) << ready.error();
  EXPECT_EQ(hub.requests().size(), 3u);

  hub.reply("/health", {200, R"({"ok":false})"});
  auto never = wait_local_hub_ready(hub.endpoint());
  ASSERT_TRUE(never.is_error());
  EXPECT_EQ(never.error(), "local Hub did not become ready: health response was not ok");
  // Three requests from the first wait plus four failed attempts make seven.
  EXPECT_EQ(hub.requests().size(), 7u) << "exactly the configured attempts";

  // This reply is ready but names no version, so the wait succeeds at its first probe and the
  // contract check alone turns it into an error.
  hub.reply("/health", {200, R"({"ok":true,"api_version":"v3","security":"secured"})"});
  auto gated = check_started_hub_contract(wait_local_hub_ready(hub.endpoint()));
  ASSERT_TRUE(gated.is_error());
  EXPECT_EQ(gated.error(), "local Hub version mismatch: expected " +
                               std::string(RAVO_PINNED_HUB_VERSION) + ", got unknown");
}

TEST(LocalHubBootstrap, RegistersOnFreshDataAndKeepsThePasswordOnlyForAnAccount) {
  HubTestEnv env;
  FakeHub hub;
  std::optional<std::string> password_at_request;
  // Runs while the request is being handled, so it captures the secret store as it was before a
  // reply reached the bootstrap code.
  hub.on_request([&](const httplib::Request&) {
    password_at_request = env.secrets().peek(kBootstrapPasswordAccount);
  });
  hub.reply("/api/auth/register", {200, R"({"ok":true,"token":"t-1","network_id":null})"});
  auto session = bootstrap_local_hub_session(env.secrets(), {hub.endpoint(), false, false});
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(password_at_request.has_value()) << "stored before the request is sent";
  EXPECT_EQ(password_at_request->size(), 77u);
  EXPECT_EQ(hub.requests().back(),
            "POST /api/auth/register {\"display_name\":\"Local workspace\",\"password\":\"" +
                *password_at_request + "\",\"username\":\"local-admin\"}");
  EXPECT_EQ(session->profile_id, "local-workspace");
  EXPECT_EQ(session->server_url, hub.endpoint());
  EXPECT_EQ(session->token, "t-1");
  EXPECT_EQ(session->network_id, std::nullopt);
  EXPECT_EQ(session->username, "local-admin");
  EXPECT_EQ(session->display_name, "Local workspace");
  EXPECT_EQ(*load_local_workspace_session(env.secrets()), *session);

  struct Case {
    Reply reply;
    std::string error;
    bool password_kept;
  };
  // The password is dropped when a readable reply says ok false, whether with 409 or 200. It is
  // kept when the reply leaves open whether an account was made: an unreadable body, or ok true
  // without a token. The third row expects a password although the second removed it, so a new
  // attempt has to store one again before it sends.
  const Case refusals[] = {
      {{409, R"({"ok":false,"error":"username already exists"})"},
       "username already exists",
       false},
      {{200, R"({"ok":false})"}, "bootstrap returned HTTP 200", false},
      {{500, "not json"}, " at line 1 column ", true},
      {{200, R"({"ok":true})"}, "bootstrap response omitted token", true},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.reply.body);
    hub.reply("/api/auth/register", c.reply);
    auto refused = bootstrap_local_hub_session(env.secrets(), {hub.endpoint(), false, false});
    ASSERT_TRUE(refused.is_error());
    EXPECT_NE(refused.error().find(c.error), std::string::npos) << refused.error();
    EXPECT_EQ(env.secrets().peek(kBootstrapPasswordAccount).has_value(), c.password_kept);
  }
}

TEST(LocalHubBootstrap, ExistingDataReusesTheStoredSignInUnlessItWasJustRecovered) {
  HubTestEnv env;
  FakeHub hub;
  FakeHub other;
  hub.reply("/api/auth/register", {200, R"({"ok":true,"token":"t-1","network_id":"n-1"})"});
  ASSERT_TRUE(bootstrap_local_hub_session(env.secrets(), {hub.endpoint(), false, false}).ok());
  const std::size_t sent = hub.requests().size();

  // The second field says that Hub data exists, the third that it was just recovered; only the
  // first holds here.
  auto same = bootstrap_local_hub_session(env.secrets(), {hub.endpoint(), true, false});
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same->token, "t-1");
  EXPECT_EQ(hub.requests().size(), sent) << "no request for a stored sign-in";

  // Another port: re-pointed, token unchanged, still no request.
  auto moved = bootstrap_local_hub_session(env.secrets(), {other.endpoint(), true, false});
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->server_url, other.endpoint());
  EXPECT_EQ(moved->token, "t-1");
  EXPECT_EQ(moved->network_id, "n-1");
  EXPECT_TRUE(other.requests().empty());
  EXPECT_EQ((*load_local_workspace_session(env.secrets()))->server_url, other.endpoint());

  // Right after a recovery the stored token was revoked: log in anew.
  other.reply("/api/auth/login", {200, R"({"ok":true,"token":"t-2"})"});
  auto relogged = bootstrap_local_hub_session(env.secrets(), {other.endpoint(), true, true});
  ASSERT_TRUE(relogged.ok()) << relogged.error();
  EXPECT_EQ(relogged->token, "t-2");
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_TRUE(other.requests()[0].starts_with("POST /api/auth/login ")) << other.requests()[0];

  // A refused login keeps the stored password.
  other.reply("/api/auth/login", {401, R"({"ok":false})"});
  auto refused = bootstrap_local_hub_session(env.secrets(), {other.endpoint(), true, true});
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.error(), "bootstrap returned HTTP 401");
  // Unlike after a refused registration, the password stays: the account already exists, and
  // another login will need it.
  EXPECT_TRUE(env.secrets().peek(kBootstrapPasswordAccount).has_value());

  // No stored sign-in and no password: nothing to log in with.
  ASSERT_TRUE(env.secrets().remove("hub-profile-local-workspace").ok());
  ASSERT_TRUE(env.secrets().remove(kBootstrapPasswordAccount).ok());
  auto lost = bootstrap_local_hub_session(env.secrets(), {other.endpoint(), true, false});
  ASSERT_TRUE(lost.is_error());
  EXPECT_EQ(lost.error(),
            "local Hub data exists but its native credential is missing; restart the local Hub to "
            "recover it automatically");
  // The two requests are the accepted and the refused login; the lost case fails before it sends
  // anything.
  EXPECT_EQ(other.requests().size(), 2u);
}

}  // namespace
}  // namespace ravo::local_hub
