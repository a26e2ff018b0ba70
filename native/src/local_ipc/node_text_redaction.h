// Redaction of every text a node sends over its socket, with the
// connection's two secrets (the node's IPC token and the Hub token of the
// request that opened the connection) as known values on top of the secret
// patterns.
//
//   ConnectionSecrets secrets(ipc_token, request_token);   // once a connection
//   std::string shown = secrets.redact(node_text);
//   nlohmann::json data = secrets.redact_json(frame["data"]);
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ravo::local_ipc {

class ConnectionSecrets {
 public:
  ConnectionSecrets(std::string_view ipc_token, std::string_view request_token);

  // Trimmed; an empty result stays empty. Each secret of at least 6 bytes
  // (after trimming) is replaced wherever it occurs, then the shared
  // redaction runs with both as known values and cuts the text to 4000
  // characters.
  std::string redact(std::string_view text) const;

  // Strings redacted, arrays element by element, objects member by member
  // with their keys kept; other values copied.
  nlohmann::json redact_json(const nlohmann::json& value) const;

 private:
  // Trimmed secrets of at least 6 bytes in the order given (the replacement
  // order) and the same de-duplicated, longest first (the known values).
  std::vector<std::string> in_order_;
  std::vector<std::string> known_values_;
};

// One-off form of ConnectionSecrets::redact.
std::string redact_sensitive_values(std::string_view text, std::string_view ipc_token,
                                    std::string_view request_token);

}  // namespace ravo::local_ipc
