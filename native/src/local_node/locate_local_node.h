// Where a node runs on this machine: the Hub-reported config path first,
// then the node directories of the user's agents and of the local daemon.
#pragma once

#include "local_node/local_node_info.h"

#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_node {

// At most this many readable entries of each place are tried.
inline constexpr std::size_t kMaxPlaceEntries = 128;

// The first accepted node, or none. Never fails otherwise and changes
// nothing. Places 2 to 5 are searched only with a home directory.
std::optional<LocalNodeInfo> locate_local_node(std::string_view node_id,
                                               const std::optional<std::string>& hub_config_path,
                                               const NodeLookup& lookup);

}  // namespace ravo::local_node
