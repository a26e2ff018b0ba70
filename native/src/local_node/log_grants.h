// The file form of the access grants: "local-log-grants.json" in
// ~/.ravo/app, derived from the home directory, never from the data root.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ravo::local_node {

struct GrantEntry {
  std::uint64_t verified_at = 0;  // Unix seconds of the last Hub listing
  std::optional<std::string> alias;
  std::optional<std::string> hub_config_path;
  friend bool operator==(const GrantEntry&, const GrantEntry&) = default;
};

// access scope -> node id -> grant. The file's key order is left open, so an
// ordered map keeps the written file stable.
using GrantMap = std::map<std::string, std::map<std::string, GrantEntry>>;

// home/.ravo/app/local-log-grants.json; none without a home.
std::optional<std::string> log_grants_path(const std::optional<std::string>& home);

// The grants of the file; an empty map for a missing, unreadable, oversized,
// non-UTF-8 or malformed file. Never fails.
GrantMap read_log_grants(const std::string& path);

// The compact JSON text of the file.
std::string serialize_log_grants(const GrantMap& grants);

// Writes the whole map through "<path>.tmp" (mode 0600) and a rename; the
// directory is made private. Every error is ignored: the in-memory cache
// stays authoritative and the next write tries again.
void write_log_grants(const std::string& path, const GrantMap& grants);

}  // namespace ravo::local_node
