#include "local_daemon/daemon_start.h"

#include <chrono>
#include <thread>

#include "common/url.h"
#include "hub_http/http_request_once.h"
#include "local_daemon/daemon_paths.h"
#include "local_daemon/daemon_pid.h"
#include "local_daemon/http_body.h"
#include "local_daemon/json_text.h"
#include "local_daemon/login_shell.h"

namespace ravo::local_daemon {

namespace {

Result<std::string> hub_get(const DaemonContext& ctx, const DaemonHubTarget& target,
                            const std::string& url, bool check_status) {
  hub_http::HttpRequest request;
  request.url = url;
  request.timeout_ms = ctx.timings.hub_request_timeout_ms;
  request.headers.emplace_back("Authorization", "Bearer " + target.token);
  if (check_status) return request_body(request);
  auto response = TRY(hub_http::http_request_once(request));
  return std::move(response.body);
}

Result<nlohmann::ordered_json> hub_get_json(const DaemonContext& ctx, const DaemonHubTarget& target,
                                            const std::string& url, bool check_status) {
  std::string body = TRY(hub_get(ctx, target, url, check_status));
  auto parsed = parse_json_strict(body);
  if (!parsed.ok()) return Error(hub_http::unreadable_json_body_text(url, parsed.error()));
  return parsed.release_value();
}

}  // namespace

std::string daemon_start_command(std::string_view cli_path, std::string_view log_path) {
  std::string cli = shell_single_quote(cli_path);
  std::string log = shell_single_quote(log_path);
  return fmt::format(
      "if command -v setsid >/dev/null 2>&1; then setsid nohup {0} daemon start local-daemon "
      ">{1} 2>&1 </dev/null & else nohup {0} daemon start local-daemon >{1} 2>&1 </dev/null & "
      "fi; sleep 1; echo started",
      cli, log);
}

std::string host_supervisors_url(const DaemonHubTarget& target) {
  std::string url = target.endpoint + "/api/host-supervisors";
  if (target.network_id) url += "?network_id=" + url::percent_encode_segment(*target.network_id);
  return url;
}

Result<bool> check_daemon_can_create_nodes(const DaemonContext& ctx, const DaemonHubTarget& target,
                                           std::string_view node_id) {
  auto body = TRY(hub_get_json(ctx, target, host_supervisors_url(target), true));
  if (!body.is_object()) return false;
  auto daemons = body.find("daemons");
  if (daemons == body.end() || !daemons->is_array()) return false;
  for (const auto& d : *daemons) {
    if (!d.is_object() || string_member(d, "daemon_node_id") != std::string(node_id)) continue;
    auto online = d.find("online");
    if (online == d.end() || !online->is_boolean() || !online->get<bool>()) return false;
    auto can = d.find("can_create_nodes");
    if (can == d.end() || !can->is_boolean()) {
      return Error("daemon registered without reporting node-creation capability");
    }
    if (can->get<bool>()) return true;
    return Error::format("daemon cannot create nodes: {}",
                         string_member(d, "create_nodes_blocked_reason").value_or("unknown"));
  }
  return false;
}

std::string check_daemon_session_status(const DaemonContext& ctx, const DaemonHubTarget& target) {
  auto body = hub_get_json(ctx, target, target.endpoint + "/api/status", false);
  if (!body.ok()) return fmt::format("查不到(/api/status:{})", body.error());
  if (body->is_object()) {
    auto sessions = body->find("sessions");
    if (sessions != body->end() && sessions->is_array()) {
      for (const auto& s : *sessions) {
        if (!s.is_object() || string_member(s, "alias") != std::string("local-daemon")) continue;
        return fmt::format("status={} version={}", string_member(s, "status").value_or("?"),
                           string_member(s, "version").value_or("?"));
      }
    }
  }
  return "没有这个会话(daemon 没起来或没注册)";
}

Result<StepFlow> start_and_confirm_daemon(const DaemonContext& ctx, const DaemonHubTarget& target,
                                          const std::string& cli_path,
                                          const std::string& agent_node_dir,
                                          const std::string& daemon_dir, std::string_view path_dirs,
                                          const std::string& node_id,
                                          DaemonInstallOutcome& outcome) {
  std::string log_path = join_path(daemon_dir, "start.log");
  std::string agent_entry = join_path(agent_node_dir, "dist/cli.js");
  auto run = TRY(run_in_login_shell(
      prefix_shell_path(path_dirs, daemon_start_command(cli_path, log_path)), daemon_dir,
      {{"RAVO_AGENT_NODE_BIN", agent_entry}}, ctx.timings.start_timeout_s));
  push_install_step(outcome, "ravo daemon start local-daemon(后台)",
                    fmt::format("{}\n日志:{}", output_tail(run.output, 600), log_path),
                    run.succeeded());
  if (!run.succeeded()) {
    return fail_installation(outcome, "ravo daemon start 没能放到后台,见上面的输出。");
  }

  constexpr const char* kStep = "Hub 确认 daemon 在线且可创建节点";
  const auto deadline = std::chrono::steady_clock::now() + ctx.timings.online_wait;
  std::string last_error;
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    auto answer = check_daemon_can_create_nodes(ctx, target, node_id);
    if (!answer.ok()) {
      last_error = answer.error();
    } else if (*answer) {
      auto pid = TRY(read_daemon_pid());
      if (pid && daemon_pid_alive(*pid)) {
        push_install_step(outcome, kStep, "daemon_node_id=" + node_id, true);
        outcome.ok = true;
        outcome.node_id = node_id;
        outcome.error.reset();
        return StepFlow::kContinue;
      }
      last_error = "Hub 上有记录,但本机 daemon 进程未存活";
    }
    std::this_thread::sleep_for(ctx.timings.online_poll);
  }
  std::string session = check_daemon_session_status(ctx, target);
  auto log_text = read_text_file(log_path);
  std::string tail = output_tail(log_text.ok() ? *log_text : std::string(), 800);
  std::string error_part = last_error.empty() ? "" : "最后一次查询错误:" + last_error;
  push_install_step(
      outcome, kStep,
      fmt::format("{} 秒内 daemon {} 未达到在线且可创建节点的状态(network {})。会话 {} 在 "
                  "/api/status 里:{}。{}\n--- start.log ---\n{}",
                  std::chrono::duration_cast<std::chrono::seconds>(ctx.timings.online_wait).count(),
                  node_id, target.network_id.value_or("(none)"), "local-daemon", session,
                  error_part, tail),
      false);
  outcome.ok = false;
  outcome.node_id = node_id;
  outcome.error = last_error.empty() ? "daemon 未确认在线且可创建节点,见上面的状态和启动日志。"
                                     : last_error;
  return StepFlow::kFailed;
}

}  // namespace ravo::local_daemon
