// The records of an installation and of the machine scan: steps, the
// outcome, found tools, the Hub a daemon is bound to, and their JSON texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::local_daemon {

struct DaemonToolInfo {
  std::string path;
  std::optional<std::string> version;
  friend bool operator==(const DaemonToolInfo&, const DaemonToolInfo&) = default;
};

struct DaemonInstallStep {
  std::string name;
  std::string output;
  bool ok = false;
  friend bool operator==(const DaemonInstallStep&, const DaemonInstallStep&) = default;
};

struct DaemonInstallOutcome {
  std::vector<DaemonInstallStep> steps;
  std::optional<std::string> node_id;
  std::optional<std::string> error;
  bool ok = false;
};

// The Hub a scan or an installation is bound to. The token is a secret: it is
// never logged or written anywhere but the short-lived credentials file.
struct DaemonHubTarget {
  std::string endpoint;  // no trailing "/"
  std::string token;
  std::optional<std::string> network_id;
};

void push_install_step(DaemonInstallOutcome& outcome, std::string name, std::string output,
                       bool ok);

// The trimmed text, or "…" and its last `max_chars` Unicode scalars.
std::string output_tail(std::string_view text, std::size_t max_chars);

// "缺" for none, else "{version or ?} ({path})".
std::string format_tool_info(const std::optional<DaemonToolInfo>& tool);

// {"path":…,"version":…} or null, compact.
std::string write_tool_info_json(const std::optional<DaemonToolInfo>& tool);

// {"ok":…,"nodeId":…,"steps":[{"name","ok","output"}…],"error":…}, compact.
std::string write_install_outcome_json(const DaemonInstallOutcome& outcome);

}  // namespace ravo::local_daemon
