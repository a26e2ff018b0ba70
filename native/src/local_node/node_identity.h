// The three rules every local-node feature starts from: where the user's
// home is, which node ids are acceptable, and which access scope a Hub
// session belongs to.
#pragma once

#include "common/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_node {

inline constexpr const char* kInvalidNodeIdText = "invalid node_id";
inline constexpr std::size_t kMaxNodeIdBytes = 128;

// Reads one environment variable: its raw bytes, or none when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// HOME when it is set (and then only a non-empty value beginning with "/";
// USERPROFILE is not consulted); only when HOME is unset, USERPROFILE by the
// same rule. The value is raw bytes: not trimmed, decoded or canonicalised.
//
// getenv races with setenv in glibc, so only command entry points call the
// no-argument form; the core functions take the home as an argument.
std::optional<std::string> local_home_dir();
std::optional<std::string> local_home_dir(const EnvironmentLookup& lookup);

// The trimmed id, or "invalid node_id".
Result<std::string> validate_node_id(std::string_view node_id);

// 64 lower-case hex digits: SHA-256 of the trimmed server URL without its
// trailing "/", "|", the trimmed token, "|", the trimmed network id.
std::string access_scope_key(std::string_view server_url, std::string_view token,
                             std::optional<std::string_view> network_id);

}  // namespace ravo::local_node
