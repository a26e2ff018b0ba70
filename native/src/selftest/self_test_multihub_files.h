// What the multi-Hub self-test and its cold-start verifier share: the
// profiles of the extra Hubs, the per-profile files written and looked for,
// and the reading of Hub B's token list.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::selftest {

inline constexpr std::string_view kRemoteProfileB = "smoke-remote-b";
inline constexpr std::string_view kRemoteProfileC = "smoke-remote-c";
inline constexpr std::array<std::string_view, 3> kSmokeProfileIds{"local-workspace",
                                                                  kRemoteProfileB, kRemoteProfileC};

// [{"id":"offline-a","alias":"worker","content":"A only","createdAt":1,
// "state":"failed"}]: the keys in this order, 87 bytes.
std::string hub_a_outbox_json();

// [{"alias":"worker"}]: 20 bytes.
std::string window_list_json();

// The `token_id` string of the first element of `tokens` whose `name` is
// "user-login"; none when the array, the element or the string is missing.
std::optional<std::string> user_login_token_id(const nlohmann::ordered_json& token_list);

}  // namespace ravo::selftest
