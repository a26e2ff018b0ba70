/*
 * Connects the node-file commands to the real system. program_services() fills the seams with
 * calls into local_node and with the date and UUID helpers defined here. The staging table and
 * result cache are pointers to shared instances, so separately built services work on the same
 * state. The opener comes from the caller, and the size caps keep their defaults.
 */
#include "local_node_fs/node_fs_services.h"

#include "common/uuid.h"
#include "local_node/locate_local_node.h"
#include "local_node/node_identity.h"
#include "local_node_fs/resource_command.h"
#include "local_node_fs/staging.h"

#include <time.h>

#include <algorithm>

namespace ravo::local_node_fs {

// The day depends on the process's time zone: 1767225600 is 20260101 in UTC but 20251231 in New
// York. A time that cannot be converted or formatted gives 19700101.
std::string local_date_of(std::uint64_t unix_seconds) {
  const auto t = static_cast<time_t>(unix_seconds);
  struct tm local {};
  if (::localtime_r(&t, &local) == nullptr) return "19700101";
  char text[16] = {};
  if (::strftime(text, sizeof text, "%Y%m%d", &local) == 0) return "19700101";
  return text;
}

Result<std::string> uuid_simple_string() {
  std::string uuid = TRY(random_uuid_v4());
  // Dropping the four dashes turns 36 characters into 32. A failed draw has already been returned
  // by TRY.
  uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
  return uuid;
}

NodeFsServices program_services(
    std::function<Result<void>(OpenerAction, const std::string&)> opener) {
  NodeFsServices s;
  s.home = [] { return local_node::local_home_dir(); };
  s.authorize = [](std::string_view server_url, std::string_view token, std::string_view node_id,
                   const std::optional<std::string>& network_id,
                   const std::optional<std::string>& home) {
    return local_node::authorize_local_node(server_url, token, node_id, network_id, home);
  };
  s.locate = [](std::string_view node_id, const std::optional<std::string>& hint,
                const local_node::NodeLookup& lookup) {
    return local_node::locate_local_node(node_id, hint, lookup);
  };
  s.opener = std::move(opener);
  s.clock = local_node::system_clock_seconds;
  s.local_date = local_date_of;
  s.uuid = uuid_simple_string;
  s.sessions = &StagingSessions::shared();
  s.cache = &ResourceResultCache::shared();
  return s;
}

}  // namespace ravo::local_node_fs
