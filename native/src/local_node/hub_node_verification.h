// Asking the Hub whether a session may see a node: the Hub's node list for
// the session, filtered by network and node id, classified as denied,
// unavailable or listed.
#pragma once

#include "common/result.h"
#include "hub_http/http_types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::local_node {

struct HubNodeEntry {
  std::string node_id;                     // trimmed, never empty
  std::optional<std::string> alias;        // trimmed, none when empty
  std::optional<std::string> config_path;  // trimmed, none when empty
};

struct HubNodeVerification {
  enum class Outcome { denied, unavailable, listed };
  Outcome outcome = Outcome::unavailable;
  std::vector<HubNodeEntry> nodes;  // listed only, in the Hub's order

  static HubNodeVerification denied() { return {Outcome::denied, {}}; }
  static HubNodeVerification unavailable() { return {Outcome::unavailable, {}}; }
};

inline constexpr long kHubVerificationTimeoutMs = 8000;

// One blocking HTTP exchange; an error is a transport failure (its text is
// never kept).
using HubTransport = std::function<Result<hub_http::HttpResponse>(hub_http::HttpRequest)>;

// The shared Hub HTTP client; a client that cannot be built answers every
// request with an error, so the verification is unavailable.
HubTransport shared_hub_transport();

// The request URL: "api/nodes" below the server URL with light=1, then
// network_id and node_id when non-empty after trimming. None when the server
// URL is not a usable http(s) base.
std::optional<std::string> hub_nodes_url(std::string_view server_url,
                                         std::optional<std::string_view> network_id,
                                         std::optional<std::string_view> node_id);

// Blocks for at most `timeout_ms` (production: 8 s); run it on the blocking
// pool. The token is sent to the Hub address the user gave.
HubNodeVerification verify_node_with_hub(std::string_view server_url, std::string_view token,
                                         std::optional<std::string_view> network_id,
                                         std::optional<std::string_view> node_id,
                                         const HubTransport& transport,
                                         long timeout_ms = kHubVerificationTimeoutMs);

}  // namespace ravo::local_node
