// Whether a candidate config.json is the wanted node, bound to the session's
// Hub, and where that node keeps its logs, working directory and secrets.
//
// Everything here is read-only and quiet: a candidate that fails any check
// is simply not this node, and the caller tries its next candidate.
#pragma once

#include "local_node/local_node_info.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_node {

// The last component is exactly "config.json".
bool is_node_config_path(const std::filesystem::path& path);

// The node at `config_path`, accepted only inside the canonical `root`, with
// a `node_id` equal to `node_id` byte for byte, bound to the lookup's Hub,
// and with the node directory and config.json owned by the lookup's user and
// not writable by group or others.
std::optional<LocalNodeInfo> read_node_config(const std::filesystem::path& config_path,
                                              const std::filesystem::path& root,
                                              std::string_view node_id, const NodeLookup& lookup);

// Whether the configuration (or, when present, the node's local-ipc.json)
// names the session's Hub and network.
bool node_matches_hub(const nlohmann::json& config, const std::filesystem::path& node_dir,
                      std::string_view node_id, const HubSession& session);

// The trimmed value of the first key whose value is a non-blank string.
std::optional<std::string> first_string_field(const nlohmann::json& config,
                                              std::initializer_list<const char*> keys);

// The node's canonical working directory: a configured one, else the
// directory its .ravo lies in (never the home directory itself).
std::optional<std::filesystem::path> node_workdir(const nlohmann::json& config,
                                                  const std::filesystem::path& node_dir,
                                                  const std::optional<std::string>& home);

}  // namespace ravo::local_node
