/*
 * Checks the bypass list as a pure string function, then the whole policy through real fetches.
 * Two local servers answer with different bodies, so the body shows which route a request took,
 * and the proxy's connection count confirms it.
 */
#include "hub_http/proxy_policy.h"

#include "hub_http/hub_http_client.h"
#include "hub_http/loopback_test_servers.h"
#include "hub_http/pooled_fetch.h"

#include <gtest/gtest.h>

#include <future>

namespace ravo::hub_http {
namespace {

using testing::RawTcpServer;

TEST(ProxyPolicy, NoProxyListAlwaysCoversLoopback) {
  struct Case {
    std::optional<std::string> no_proxy;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "localhost,127.0.0.0/8,::1"},
      {"", "localhost,127.0.0.0/8,::1"},
      {"corp.example,10.0.0.0/8", "corp.example,10.0.0.0/8,localhost,127.0.0.0/8,::1"},
      // "*" turns proxies off only as the whole list; adding to it would turn
      // them back on for every other host.
      {"*", "*"},
  };
  for (const Case& c : cases) {
    ProxyEnvironment env;
    env.no_proxy = c.no_proxy;
    EXPECT_EQ(no_proxy_list(env), c.expected) << c.no_proxy.value_or("<unset>");
  }
}

// A reply that tells which server answered.
RawTcpServer::Script answer_as(std::string who) {
  return [who](int fd) {
    RawTcpServer::read_head(fd);
    RawTcpServer::write_all(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                    std::to_string(who.size()) + "\r\n\r\n" + who);
  };
}

// Strips the frame's head: a four-byte big-endian length, then that many bytes, then the body.
// Length bytes 0, 0, 0, 16 put the body at offset 20. The cast through unsigned char keeps bytes
// of 0x80 and above from sign-extending into the sum.
std::string body_of(const std::string& frame) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(frame[i])); };
  return frame.substr(4 + ((b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3)));
}

TEST(ProxyPolicy, UpperCaseHttpProxyIsUsedExceptForLoopback) {
  RawTcpServer proxy(answer_as("proxied"));
  RawTcpServer origin(answer_as("direct"));
  proxy.start();
  origin.start();
  HubHttpClientConfig config;
  config.connect_timeout_ms = 2000;
  // http_proxy_lower stays unset, which fallback_proxy() requires before it uses this value. The
  // proxy's own loopback address does not matter, since the bypass list is matched against the
  // target host.
  config.proxy.http_proxy_upper = "http://127.0.0.1:" + std::to_string(proxy.port());
  HubHttpClientSlot slot([&] { return HubHttpClient::build(config); });
  auto fetch = [&](std::string url) {
    std::promise<Result<std::string>> promise;
    execute_pooled_fetch(slot, {std::move(url), "GET", {}, std::nullopt, std::nullopt},
                         [&](Result<std::string> r) { promise.set_value(std::move(r)); });
    // Blocks until the callback has delivered, which keeps the promise it captured by reference
    // alive long enough.
    return promise.get_future().get();
  };

  for (std::string host : {"127.0.0.1", "localhost"}) {
    auto direct = fetch("http://" + host + ":" + std::to_string(origin.port()) + "/");
    ASSERT_TRUE(direct.ok()) << host << ": " << direct.error();
    EXPECT_EQ(body_of(*direct), "direct") << host;
  }
  // Checked before the next fetch, so the later count of 1 belongs to that fetch alone.
  EXPECT_EQ(proxy.accepted(), 0);

  // A name nobody can resolve: only the proxy can answer it.
  auto proxied = fetch("http://hub.example.invalid/api");
  ASSERT_TRUE(proxied.ok()) << proxied.error();
  EXPECT_EQ(body_of(*proxied), "proxied");
  EXPECT_EQ(proxy.accepted(), 1);

  proxy.stop();
  origin.stop();
}

}  // namespace
}  // namespace ravo::hub_http
