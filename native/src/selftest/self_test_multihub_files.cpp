/*
 * Supplies the fixed JSON texts for the multi-Hub self-test's per-profile files and picks one
 * token id out of an already decoded list.
 */
#include "selftest/self_test_multihub_files.h"

#include "common/json/dom.h"
#include "selftest/self_test_check_client.h"

namespace ravo::selftest {

std::string hub_a_outbox_json() {
  nlohmann::ordered_json entry;
  entry["id"] = "offline-a";
  entry["alias"] = "worker";
  entry["content"] = "A only";
  entry["createdAt"] = 1;
  entry["state"] = "failed";
  return json::dump_compact(nlohmann::ordered_json::array({entry}));
}

std::string window_list_json() {
  nlohmann::ordered_json entry;
  entry["alias"] = "worker";
  return json::dump_compact(nlohmann::ordered_json::array({entry}));
}

// The first element named "user-login" decides. If it has no token_id string the result is none,
// even when a later element with that name has one.
std::optional<std::string> user_login_token_id(const nlohmann::ordered_json& token_list) {
  if (!token_list.is_object()) return std::nullopt;
  auto tokens = token_list.find("tokens");
  if (tokens == token_list.end() || !tokens->is_array()) return std::nullopt;
  for (const auto& element : *tokens) {
    if (string_member(element, "name") == "user-login") return string_member(element, "token_id");
  }
  return std::nullopt;
}

}  // namespace ravo::selftest
