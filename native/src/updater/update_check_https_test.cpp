// The product's https-only settings against a loopback TLS server with a
// certificate made for the test: https works, and a redirect to http fails.
#include "updater/update_check.h"

#include "testing/loopback_certificate.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <thread>

namespace ravo::updater {
namespace {

// Runs a TLS server on its own thread for each test, with the certificate files in a temporary
// directory that lives as long as the fixture.
class HttpsUpdateCheckTest : public ::testing::Test {
 protected:
  // SIGPIPE is ignored so that writing to a connection the client has closed returns an error
  // instead of ending the process.
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    auto made = ravo::testing::make_loopback_certificate(dir_.path());
    ASSERT_TRUE(made.ok()) << made.error();
    cert_ = made->cert_file;
    key_ = made->key_file;
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
    // `base()` is called when a request arrives, by which time `port_` is set.
    server_->Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      nlohmann::json m = {
          {"version", "0.2.765"},
          {"platforms",
           {{"linux-x86_64", {{"url", base() + "/a.tar.gz"}, {"signature", "c2ln"}}}}}};
      res.set_content(m.dump(), "application/json");
    });
    server_->Get("/to-http", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "http://127.0.0.1:9/latest.json");
    });
    // The port is bound before the thread starts, so `port_` is known to the test and the handlers
    // without further locking.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // `listen_after_bind` blocks until `stop`, so stopping must come before the join. The checks
  // cover a SetUp that ended early at its assertion, with no server or thread yet.
  void TearDown() override {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  Result<std::optional<UpdateManifest>> check(const std::string& endpoint) {
    UpdaterSettings settings;  // the product's protocols: https only
    settings.endpoints = {endpoint};
    settings.public_key = "k";
    // Trusts the certificate made for this test, without which the TLS handshake fails.
    settings.ca_file = cert_;
    return check_for_update(settings, parse_release_version("0.2.764").value(), 5000, {});
  }

  ravo::testing::TempDir dir_;
  std::string cert_, key_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(HttpsUpdateCheckTest, HttpsManifestIsRead) {
  auto result = check(base() + "/latest.json");
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->download_url, base() + "/a.tar.gz");
}

// Looking for "Unsupported protocol" shows that the redirect was refused for its scheme, and not
// merely because the connection to the target failed.
TEST_F(HttpsUpdateCheckTest, RedirectToHttpFails) {
  auto result = check(base() + "/to-http");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("request to ")) << result.error();
  EXPECT_NE(result.error().find("Unsupported protocol"), std::string::npos) << result.error();
}

// Uses the same settings as `check` except for `ca_file`, so the failure comes from the
// certificate having no trusted issuer.
TEST_F(HttpsUpdateCheckTest, UntrustedCertificateFails) {
  UpdaterSettings settings;
  settings.endpoints = {base() + "/latest.json"};
  settings.public_key = "k";
  auto result = check_for_update(settings, parse_release_version("0.2.764").value(), 5000, {});
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("certificate"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace ravo::updater
