/*
 * Looks up tools in the user's login shell and picks the path and version out of whatever else the
 * shell prints. The probes strip terminal escapes, split the output into lines and take the first
 * absolute path; a failed run counts as not found.
 */
#include "local_daemon/tool_probe.h"

#include "common/text.h"
#include "local_daemon/login_shell.h"
#include "local_daemon/terminal_text.h"

namespace ravo::local_daemon {

namespace {

constexpr std::uint64_t kProbeTimeoutS = 20;

// Checks only the start, the length and the presence of a dot: "v22.13.1" gives "22.13.1", while
// "22" and "npm 10.9.0" give none.
std::optional<std::string> version_of_line(std::string_view line) {
  std::string_view s = trim_white_space(line);
  while (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  if (s.empty() || s.size() > 39 || s.front() < '0' || s.front() > '9') return std::nullopt;
  if (s.find('.') == std::string_view::npos) return std::nullopt;
  return std::string(s);
}

}  // namespace

std::optional<DaemonToolInfo> parse_tool_probe_output(std::string_view output) {
  std::string clean = strip_terminal_escapes(output);
  auto lines = split_lines(clean);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view trimmed = trim_white_space(lines[i]);
    if (trimmed.empty() || !is_absolute_path_line(trimmed)) continue;
    DaemonToolInfo info{std::string(trimmed), std::nullopt};
    // Starts after the path line, so a version in a startup banner above it is not taken. With no
    // match the path is still returned, without a version.
    for (std::size_t k = i + 1; k < lines.size() && !info.version; ++k) {
      info.version = version_of_line(lines[k]);
    }
    return info;
  }
  return std::nullopt;
}

std::optional<DaemonToolInfo> probe_tool_on_login_path(std::string_view tool,
                                                       std::string_view version_arg) {
  // The pipeline's status is that of head, so a tool that is found but fails to print its version
  // still yields its path.
  std::string command = "command -v " + std::string(tool) + " && " + std::string(tool) + " " +
                        std::string(version_arg) + " 2>/dev/null | head -1";
  auto run = run_in_login_shell(command, std::nullopt, {}, kProbeTimeoutS);
  if (!run.ok() || !run->succeeded()) return std::nullopt;
  return parse_tool_probe_output(run->output);
}

std::optional<std::string> probe_agent_node_on_path() {
  auto run = run_in_login_shell("command -v agent-node", std::nullopt, {}, kProbeTimeoutS);
  if (!run.ok() || !run->succeeded()) return std::nullopt;
  std::string clean = strip_terminal_escapes(run->output);
  for (auto line : split_lines(clean)) {
    std::string_view trimmed = trim_white_space(line);
    if (is_absolute_path_line(trimmed)) return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace ravo::local_daemon
