// Test fixtures of the bridge: a sink that keeps every payload text and
// tells when each reader thread has ended, and a harness of a stand-in node,
// a loopback Hub that lists it, and a context that points the operations at
// both.
#pragma once

#include "common/json/document.h"
#include "hub_http/hub_http_client.h"
#include "local_ipc/local_ipc_events.h"
#include "local_ipc/local_ipc_operations.h"
#include "local_node/authorize_local_node.h"
#include "local_node/fake_hub_for_tests.h"
#include "local_node/grant_cache.h"
#include "local_node/locate_local_node.h"
#include "local_node/node_identity.h"
#include "node/standin_node.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ravo::local_ipc::testing {

// A node that goes away must never kill a test with SIGPIPE.
inline const bool kSigpipeIgnored = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

class CapturingSink final : public LocalIpcEventSink {
 public:
  void emit(const LocalIpcEventPayload& payload) noexcept override {
    std::lock_guard lock(mutex_);
    texts_.push_back(write_local_ipc_event_payload(payload));
    changed_.notify_all();
  }
  void reader_finished(const std::string& conn_id) noexcept override {
    std::lock_guard lock(mutex_);
    finished_.insert(conn_id);
    changed_.notify_all();
  }

  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  std::vector<nlohmann::json> payloads() const {
    std::vector<nlohmann::json> out;
    for (const auto& text : texts()) out.push_back(nlohmann::json::parse(text));
    return out;
  }
  // Payloads whose `kind` is "state" with `state` equal to `state`.
  std::size_t count_state(const std::string& state) const {
    std::size_t n = 0;
    for (const auto& p : payloads()) n += p["kind"] == "state" && p["state"] == state ? 1 : 0;
    return n;
  }
  std::size_t count_events() const {
    std::size_t n = 0;
    for (const auto& p : payloads()) n += p["kind"] == "event" ? 1 : 0;
    return n;
  }
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& done,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(texts_); });
  }
  bool wait_events(std::size_t count,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const {
    return wait_for(
        [&](const std::vector<std::string>& texts) {
          std::size_t n = 0;
          for (const auto& t : texts) n += t.rfind(R"({"kind":"event")", 0) == 0 ? 1 : 0;
          return n >= count;
        },
        timeout);
  }
  bool wait_reader_finished(const std::string& conn_id, std::chrono::milliseconds timeout =
                                                            std::chrono::milliseconds(3000)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return finished_.count(conn_id) != 0; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> texts_;
  std::set<std::string> finished_;
};

inline Result<LocalIpcRequest> read_request_text(std::string_view text) {
  auto document = json::parse(text);
  if (document.is_error()) return document.release_error();
  return read_local_ipc_request(document->root());
}

// A stand-in node "n1" bound to a loopback Hub that lists it for token
// "tok", and a context of the operations over a registry of its own.
class BridgeHarness {
 public:
  explicit BridgeHarness(standins::StandinNodeOptions options = {}) {
    auto built = hub_http::HubHttpClient::build(hub_http::HubHttpClientConfig{});
    client_ = built.release_value();
    options.hub_url = hub.url();
    node = std::make_unique<standins::StandinNode>(tree, options);
    list_node("tok", options.node_id);
  }
  ~BridgeHarness() {
    {
      auto [guard, poisoned] = registry->mutex.lock();
      close_local_ipc_registry(*registry);
    }
    client_->shutdown();
  }

  void list_node(const std::string& token, const std::string& node_id) {
    hub.script(token, "*", {200, nlohmann::json{{"nodes", {{{"node_id", node_id}}}}}.dump(), 0});
  }

  // The program's context, with this fixture's registry, home and access check.
  LocalIpcContext context() {
    LocalIpcContext c = default_local_ipc_context(sink);
    c.registry = registry;
    c.home = home_override.value_or(tree.home().native());
    if (no_home) c.home.reset();
    c.authorize = [this](std::string_view server_url, std::string_view token,
                         std::string_view node_id, const std::optional<std::string>& network_id,
                         const std::optional<std::string>& home) {
      local_node::AuthorizationServices services;
      services.cache = &grants;
      services.clock = local_node::system_clock_seconds;
      services.verifier = [this](std::string_view server, std::string_view t,
                                 std::optional<std::string_view> network, std::string_view node) {
        return local_node::verify_node_with_hub(
            server, t, network, node,
            [c = client_](hub_http::HttpRequest r) { return c->send_blocking(std::move(r)); },
            2000);
      };
      return local_node::authorize_local_node(server_url, token, node_id, network_id, home,
                                              services);
    };
    if (peer_uid) c.peer_uid = peer_uid;
    return c;
  }

  // Runs one request given as the JSON text of `req`.
  LocalIpcCommandResult run(const std::string& req_text) {
    auto request = read_request_text(req_text);
    EXPECT_TRUE(request.ok()) << req_text << ": " << (request.ok() ? "" : request.error());
    if (!request.ok()) return {};
    return run_local_ipc_operation(*request, context());
  }
  std::string run_text(const std::string& req_text) {
    return write_local_ipc_result(run(req_text));
  }

  // A request of `op` for node n1 and the Hub session of `token`.
  std::string req(const std::string& op, const std::string& token = "tok",
                  const std::string& extra = "") const {
    return fmt::format(R"({{"op":"{}","node_id":"{}","server_url":"{}","token":"{}"{}}})", op,
                       node->node_id(), hub.url(), token, extra);
  }
  std::string scope(const std::string& token = "tok") const {
    return local_node::access_scope_key(hub.url(), token, std::nullopt);
  }
  std::size_t registered() {
    auto [guard, poisoned] = registry->mutex.lock();
    return registry->connections.size();
  }
  std::shared_ptr<LocalIpcConnection> connection_of(const std::string& node_id) {
    auto [guard, poisoned] = registry->mutex.lock();
    auto it = registry->connections.find(node_id);
    return it == registry->connections.end() ? nullptr : it->second;
  }

  local_node::testing::FakeHub hub;
  standins::NodeTree tree;
  std::unique_ptr<standins::StandinNode> node;
  local_node::GrantCache grants;
  std::shared_ptr<LocalIpcRegistry> registry = std::make_shared<LocalIpcRegistry>();
  std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
  std::optional<std::string> home_override;
  bool no_home = false;
  PeerCredentialReader peer_uid;

 private:
  std::shared_ptr<hub_http::HubHttpClient> client_;
};

}  // namespace ravo::local_ipc::testing
