// LocalHubResult: how the supervisor reports the local Hub to the interface.
// Written compact with all ten keys in order; the start's answer carries the
// session token, so these texts are never logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/read.h"
#include "common/result.h"
#include "local_hub/local_hub_config.h"
#include "profiles/profile_session.h"

namespace ravo::local_hub {

inline constexpr std::string_view kStateRunning = "running";
inline constexpr std::string_view kStateRunningExternal = "running_external";
inline constexpr std::string_view kStateStopped = "stopped";
inline constexpr std::string_view kStateNotProvisioned = "not_provisioned";
inline constexpr std::string_view kStateError = "error";

struct LocalHubResult {
  std::string state;
  std::string endpoint;
  std::uint16_t port = 0;
  std::string hub_version;
  std::optional<std::uint32_t> pid;
  std::optional<profiles::ProfileSessionOutput> session;
  std::optional<std::string> error;
  std::string logs_path;
  bool requires_migration = false;
  std::string expected_hub_version;
};

const json::RecordSpec<LocalHubResult>& json_spec(json::Tag<LocalHubResult>);

Result<std::string> serialize_local_hub_result(const LocalHubResult& result);
Result<LocalHubResult> read_local_hub_result(std::string_view text);

// "running" with the configuration's endpoint, port and version; logsPath is
// empty when the data root cannot be resolved now.
LocalHubResult running_local_hub_result(const LocalHubConfig& config, std::uint32_t pid,
                                        std::optional<profiles::ProfileSessionOutput> session);

// The non-running states of the status query: "not_provisioned" without a
// configuration, else "stopped", or "error" with the child's exit text.
LocalHubResult idle_local_hub_result(const std::optional<LocalHubConfig>& config,
                                     std::optional<std::string> exit_error, std::string logs_path);

// A path as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(std::string_view path);

}  // namespace ravo::local_hub
