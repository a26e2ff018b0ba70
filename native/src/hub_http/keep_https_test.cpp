// A download that starts on https must not be led to plain http by a
// redirect; other requests keep following http and https alike.
#include "hub_http/http_exchange.h"

#include "common/url.h"
#include "testing/loopback_certificate.h"
#include "testing/temp_dir.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <memory>
#include <thread>

namespace ravo::hub_http {
namespace {

// Runs a plain and a TLS server on loopback, where the TLS one redirects "/to-http" to the plain
// one's "/file". A request that follows the redirect thus ends with the body "plain".
class KeepHttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    auto made = ravo::testing::make_loopback_certificate(dir_.path());
    ASSERT_TRUE(made.ok()) << made.error();
    cert_ = made->cert_file;
    key_ = made->key_file;
    plain_.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("plain", "text/plain");
    });
    // Binding is separate from listening so that the port is known before the redirect handler
    // needs it; listening blocks and gets its own thread.
    plain_port_ = plain_.bind_to_any_port("127.0.0.1");
    plain_thread_ = std::thread([this] { plain_.listen_after_bind(); });
    tls_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
    tls_->Get("/to-http", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "http://127.0.0.1:" + std::to_string(plain_port_) + "/file");
    });
    tls_port_ = tls_->bind_to_any_port("127.0.0.1");
    tls_thread_ = std::thread([this] { tls_->listen_after_bind(); });
    // Both servers must be accepting before a test sends its request.
    while (!plain_.is_running() || !tls_->is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Also runs when SetUp stopped at its assertion, so the TLS server may be null and the threads
  // may never have started.
  void TearDown() override {
    plain_.stop();
    if (tls_) tls_->stop();
    if (plain_thread_.joinable()) plain_thread_.join();
    if (tls_thread_.joinable()) tls_thread_.join();
  }

  ExchangeOutcome fetch_redirected(bool keep_https) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    ExchangeSettings settings;
    settings.timeout_ms = 5000;
    settings.decode_gzip = false;
    // The certificate is made for this run, so the client has to be told to trust it.
    settings.ca_file = cert_.c_str();
    settings.keep_https = keep_https;
    HttpExchange exchange(easy.get(), settings);
    auto target = url::parse("https://127.0.0.1:" + std::to_string(tls_port_) + "/to-http");
    EXPECT_TRUE(target.ok());
    EXPECT_TRUE(exchange.prepare(*target, "GET", {}, std::nullopt));
    exchange.finish(exchange.perform());
    // Returned by value, since the exchange ends with this function.
    return exchange.outcome();
  }

  ravo::testing::TempDir dir_;
  std::string cert_, key_;
  httplib::Server plain_;
  std::unique_ptr<httplib::SSLServer> tls_;
  std::thread plain_thread_, tls_thread_;
  int plain_port_ = 0, tls_port_ = 0;
};

TEST_F(KeepHttpsTest, RedirectFromHttpsToHttpIsRefusedOnlyWhenAsked) {
  // The control run: it proves that the redirect and both servers work, so the failure below can
  // be put down to keep_https.
  const ExchangeOutcome followed = fetch_redirected(false);
  ASSERT_TRUE(followed.ok);
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.buffer, "plain");

  const ExchangeOutcome kept = fetch_redirected(true);
  EXPECT_FALSE(kept.ok);
  // Nothing of the plain server's reply may reach the caller.
  EXPECT_TRUE(kept.buffer.empty());
}

}  // namespace
}  // namespace ravo::hub_http
