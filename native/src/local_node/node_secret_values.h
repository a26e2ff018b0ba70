// The secret values of a node: what its configuration and secrets.env hold,
// so that redaction can blank them out of everything the node shows.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace ravo::local_node {

inline constexpr std::size_t kMinSecretValueBytes = 6;

// Appends every string of at least 6 bytes (untrimmed) whose key is
// node_token, hub_token or token or contains a sensitive key name, walking
// nested objects whatever their key; arrays are not searched.
void node_token_values(const nlohmann::json& config, std::vector<std::string>& values);

// Appends the values of `node_dir`/secrets.env (every KEY=value line, with an
// optional "export " and matching quotes removed) of at least 6 bytes. The
// file's canonical path must lie inside `root`.
void read_secrets_env(const std::filesystem::path& node_dir, const std::filesystem::path& root,
                      std::vector<std::string>& values);

// Longest first, equal lengths in ascending byte order.
void sort_secret_values(std::vector<std::string>& values);

// Drops short values and duplicates, then sorts.
std::vector<std::string> finalize_secret_values(std::vector<std::string> values);

}  // namespace ravo::local_node
