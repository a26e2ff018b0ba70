// What the node-file commands need of the world, as seams: the home lookup,
// access decisions, node location, the desktop opener, a clock, a UUID
// source and the size caps. The command entry points use program_services();
// tests pass fakes, small caps, a fixed UUID and a manual clock.
#pragma once

#include "common/result.h"
#include "local_node/authorize_local_node.h"
#include "local_node/local_node_info.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_node_fs {

class StagingSessions;
class ResourceResultCache;

inline constexpr std::uint64_t kBinaryReadCap = 26214400;      // 25 MiB
inline constexpr std::uint64_t kStagingSizeLimit = 209715200;  // 200 MiB

enum class OpenerAction { reveal, open };

struct NodeFsServices {
  std::function<std::optional<std::string>()> home;
  std::function<local_node::NodeAccessDecision(
      std::string_view server_url, std::string_view token, std::string_view node_id,
      const std::optional<std::string>& network_id, const std::optional<std::string>& home)>
      authorize;
  std::function<std::optional<local_node::LocalNodeInfo>(std::string_view node_id,
                                                         const std::optional<std::string>& hint,
                                                         const local_node::NodeLookup& lookup)>
      locate;
  // Runs the desktop opener (on the main thread) and waits for its answer.
  std::function<Result<void>(OpenerAction action, const std::string& path)> opener;
  // Whole Unix seconds, 0 before 1970.
  std::function<std::uint64_t()> clock;
  // The local date of a Unix time as "%Y%m%d".
  std::function<std::string(std::uint64_t unix_seconds)> local_date;
  // 32 lower-case hex digits of a random version 4 UUID.
  std::function<Result<std::string>()> uuid;
  std::uint64_t binary_cap = kBinaryReadCap;
  std::uint64_t staging_limit = kStagingSizeLimit;
  StagingSessions* sessions = nullptr;
  ResourceResultCache* cache = nullptr;
  // Tests only: runs between the path checks and the use of a binary read.
  std::function<void(const std::filesystem::path& checked)> after_resolve;
};

// The program's services: local_home_dir, the shared grant cache and Hub
// client, locate_local_node, the system clock and local time zone, the
// kernel's UUIDs, the process-wide staging table and result cache. The opener
// is the caller's: it must reach the desktop's main thread.
NodeFsServices program_services(
    std::function<Result<void>(OpenerAction, const std::string&)> opener);

std::string local_date_of(std::uint64_t unix_seconds);
Result<std::string> uuid_simple_string();

}  // namespace ravo::local_node_fs
