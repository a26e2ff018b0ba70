/*
 * Removes secrets from text and JSON that came from a node. The constructor trims the two tokens
 * and drops any that is too short; `redact` then replaces the rest literally and passes the result
 * through the shared redaction, and `redact_json` walks a value and calls `redact` on its strings.
 * The lists are fixed after construction, so the const methods keep no state between calls.
 */
#include "local_ipc/node_text_redaction.h"

#include "common/text.h"
#include "local_node/node_secret_values.h"
#include "local_node/redact_secrets.h"

#include <algorithm>

namespace ravo::local_ipc {

namespace {

// `needle` must not be empty, since `find` would then match at every position and the loop would
// not end; the constructor's length check ensures this. The search resumes behind the inserted
// marker, so the marker itself is not scanned again.
void replace_all(std::string& text, const std::string& needle) {
  std::size_t at = text.find(needle);
  while (at != std::string::npos) {
    text.replace(at, needle.size(), local_node::kRedactedMarker);
    at = text.find(needle, at + local_node::kRedactedMarker.size());
  }
}

}  // namespace

ConnectionSecrets::ConnectionSecrets(std::string_view ipc_token, std::string_view request_token) {
  for (std::string_view secret : {ipc_token, request_token}) {
    const std::string_view trimmed = trim_white_space(secret);
    if (trimmed.size() < local_node::kMinSecretValueBytes) continue;
    in_order_.emplace_back(trimmed);
    if (std::find(known_values_.begin(), known_values_.end(), trimmed) == known_values_.end()) {
      known_values_.emplace_back(trimmed);
    }
  }
  local_node::sort_secret_values(known_values_);
}

std::string ConnectionSecrets::redact(std::string_view text) const {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  std::string out(trimmed);
  for (const std::string& secret : in_order_) replace_all(out, secret);
  return local_node::redact_secrets(out, known_values_);
}

nlohmann::json ConnectionSecrets::redact_json(const nlohmann::json& value) const {
  switch (value.type()) {
    case nlohmann::json::value_t::string: return redact(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& element : value) out.push_back(redact_json(element));
      return out;
    }
    case nlohmann::json::value_t::object: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [key, member] : value.items()) out[key] = redact_json(member);
      return out;
    }
    default: return value;
  }
}

std::string redact_sensitive_values(std::string_view text, std::string_view ipc_token,
                                    std::string_view request_token) {
  return ConnectionSecrets(ipc_token, request_token).redact(text);
}

}  // namespace ravo::local_ipc
