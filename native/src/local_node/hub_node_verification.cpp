/*
 * Asks the Hub for its node list and sorts the result into denied, unavailable or listed.
 * verify_node_with_hub checks the token and the server URL, gets the address from hub_nodes_url,
 * sends one request through the given transport and reads the nodes from the answer. A failed
 * check returns at once, so nothing is sent unless the checks before it have passed. Denied is
 * kept for a blank token, a scheme other than http or https, and status 401 or 403; other failures
 * are unavailable.
 */
#include "local_node/hub_node_verification.h"

#include "common/text.h"
#include "common/url.h"
#include "hub_http/hub_http_client.h"

#include <nlohmann/json.hpp>

namespace ravo::local_node {

namespace {

std::optional<std::string> trimmed_field(const nlohmann::json& entry, const char* key) {
  const auto it = entry.find(key);
  // The type test must come first, as get_ref throws when the value is not a string.
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  const std::string_view trimmed = trim_white_space(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A header value with a control byte would be refused by the client or,
// worse, split into a second header line; such a token is never sent.
bool has_control_byte(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; the cast
    // lets them pass.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

HubTransport shared_hub_transport() {
  return [](hub_http::HttpRequest request) -> Result<hub_http::HttpResponse> {
    // Looked up on each request, not when the transport is made. get_if gives null if the slot
    // holds its other alternative.
    const auto& slot = hub_http::shared_hub_http_client();
    const auto* client = std::get_if<std::shared_ptr<hub_http::HubHttpClient>>(&slot);
    if (client == nullptr || !*client) return Error("shared Hub HTTP client unavailable");
    return (*client)->send_blocking(std::move(request));
  };
}

std::optional<std::string> hub_nodes_url(std::string_view server_url,
                                         std::optional<std::string_view> network_id,
                                         std::optional<std::string_view> node_id) {
  std::string_view base_text = trim_white_space(server_url);
  while (!base_text.empty() && base_text.back() == '/') base_text.remove_suffix(1);
  if (base_text.empty()) return std::nullopt;
  auto base = url::parse(std::string(base_text) + "/");
  if (!base || !base->is_http_or_https() || trim_white_space(base->host()).empty()) {
    return std::nullopt;
  }
  auto nodes = url::parse("api/nodes", &*base);
  if (!nodes) return std::nullopt;
  nodes->set_query(std::nullopt);
  nodes->set_fragment(std::nullopt);
  nodes->append_query_pair("light", "1");
  if (network_id && !trim_white_space(*network_id).empty()) {
    nodes->append_query_pair("network_id", trim_white_space(*network_id));
  }
  // The value is escaped when appended: "a&b=c" becomes "a%26b%3Dc" and cannot add a parameter of
  // its own.
  if (node_id && !trim_white_space(*node_id).empty()) {
    nodes->append_query_pair("node_id", trim_white_space(*node_id));
  }
  return nodes->href();
}

HubNodeVerification verify_node_with_hub(std::string_view server_url, std::string_view token,
                                         std::optional<std::string_view> network_id,
                                         std::optional<std::string_view> node_id,
                                         const HubTransport& transport, long timeout_ms) {
  const std::string_view bearer = trim_white_space(token);
  if (bearer.empty()) return HubNodeVerification::denied();
  auto parsed = url::parse(trim_white_space(server_url));
  if (!parsed) return HubNodeVerification::unavailable();
  // Text that does not parse is unavailable, but a URL with another scheme is denied.
  // "localhost:3000" is of the second kind, since it parses with the scheme "localhost".
  if (!parsed->is_http_or_https()) return HubNodeVerification::denied();
  const auto target = hub_nodes_url(server_url, network_id, node_id);
  if (!target) return HubNodeVerification::unavailable();
  if (has_control_byte(bearer)) return HubNodeVerification::unavailable();

  hub_http::HttpRequest request;
  request.method = "GET";
  request.url = *target;
  request.headers = {{"Authorization", "Bearer " + std::string(bearer)},
                     {"Accept", "application/json"}};
  request.timeout_ms = timeout_ms;
  auto response = transport(std::move(request));
  if (!response) return HubNodeVerification::unavailable();
  // The status decides before the body is read, so a 403 that carries a node list is still denied.
  if (response->status == 401 || response->status == 403) return HubNodeVerification::denied();
  if (response->status < 200 || response->status > 299) return HubNodeVerification::unavailable();

  // With exceptions turned off by the last argument, malformed JSON comes back as a discarded
  // value, which the next test catches.
  const nlohmann::json body = nlohmann::json::parse(response->body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || body.empty()) {
    return HubNodeVerification::unavailable();
  }
  const auto nodes = body.find("nodes");
  if (nodes == body.end() || !nodes->is_array()) return HubNodeVerification::unavailable();

  // From here the outcome is listed even if no entry is kept. An entry without a usable node_id is
  // skipped and does not spoil the rest.
  HubNodeVerification listed{HubNodeVerification::Outcome::listed, {}};
  for (const nlohmann::json& element : *nodes) {
    if (!element.is_object()) continue;
    auto id = trimmed_field(element, "node_id");
    if (!id) continue;
    listed.nodes.push_back(HubNodeEntry{std::move(*id), trimmed_field(element, "alias"),
                                        trimmed_field(element, "config_path")});
  }
  return listed;
}

}  // namespace ravo::local_node
