// The discovery record "local-ipc.json" that a node publishes beside its
// config.json, read with the strict reader: a repeated key, a wrong type, a
// number that is not a plain non-negative integer, or a missing required key
// makes the record unreadable. Unknown keys are ignored.
#pragma once

#include "common/json/node.h"
#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_node {

struct RawDiscoveryRecord {
  std::uint32_t version = 0;
  std::string transport;
  std::string node_id;
  std::string network_id;      // "" when absent
  std::string hub_url_origin;  // "" when absent
  std::string token;
  std::string endpoint;
  std::optional<std::uint64_t> socket_dev;  // null or absent: none
  std::optional<std::uint64_t> socket_ino;
};

Result<RawDiscoveryRecord> read_discovery_record(std::string_view text);

// An unsigned 32-bit integer: digits only, at most 4294967295.
Result<std::uint32_t> read_u32(const json::Node& node);
// null (none) or an unsigned 64-bit integer: digits only.
Result<std::optional<std::uint64_t>> read_optional_u64(const json::Node& node);

// The first 8 bytes of the SHA-256 of the node id as 16 hex digits, and
// ".sock": "abc" gives "ba7816bf8f01cfea.sock".
std::string expected_socket_name(std::string_view node_id);

}  // namespace ravo::local_node
