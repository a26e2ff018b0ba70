#include "local_daemon/cli_packages.h"

#include <unistd.h>

#include <filesystem>

#include "common/sha256.h"
#include "local_daemon/daemon_paths.h"
#include "local_daemon/http_body.h"
#include "local_daemon/npm_output.h"
#include "local_daemon/private_tools.h"
#include "local_daemon/release_version.h"
#include "storage/file_helpers.h"

namespace ravo::local_daemon {

std::string npm_install_command(std::string_view path_dirs, std::string_view npm_path,
                                std::string_view prefix, std::string_view package,
                                const std::optional<std::string>& registry) {
  std::string command = shell_single_quote(npm_path) + " install -g --prefix " +
                        shell_single_quote(prefix) + " " + std::string(package);
  // Quoted like every other value: the address is a setting, not a word.
  if (registry) command += " --registry " + shell_single_quote(*registry);
  return prefix_shell_path(path_dirs, command);
}

std::string cli_archive_file_name() {
  return "ravo-cli-" + std::string(package_spec_version(kCliPackageSpec)) + ".tgz";
}

Result<void> verify_cli_tarball(std::string_view bytes, std::string_view pinned_sha256) {
  if (bytes.empty() || bytes.size() > kMaxCliArchiveBytes) return Error("CLI 下载大小不符合预期");
  if (pinned_sha256.empty() || sha256_hex(bytes) != pinned_sha256) {
    return Error("CLI SHA256 校验失败，未安装下载包");
  }
  return {};
}

Result<std::string> download_cli_tarball(const DaemonContext& ctx) {
  const auto& s = ctx.settings;
  if (s.cli_archive_url.empty() || s.cli_archive_sha256.empty()) {
    return Error("no pinned CLI release archive in this build");
  }
  hub_http::HttpRequest request;
  request.url = s.cli_archive_url;
  request.timeout_ms = ctx.timings.cli_archive_timeout_ms;
  std::string body = TRY(request_body(request));
  TRY(verify_cli_tarball(body, s.cli_archive_sha256));
  return body;
}

Result<ShellCommandOutput> install_cli_from_tarball(
    const DaemonContext& ctx, const std::string& daemon_dir, std::string_view path_dirs,
    std::string_view npm_path, std::string_view prefix, std::string_view bytes) {
  TRY(verify_cli_tarball(bytes, ctx.settings.cli_archive_sha256));
  std::string archive = join_path(daemon_dir, cli_archive_file_name());
  TRY(storage::write_file_atomically(archive, bytes));
  std::string command =
      npm_install_command(path_dirs, npm_path, prefix, shell_single_quote(archive), std::nullopt);
  auto run = run_in_login_shell(command, daemon_dir, {}, ctx.timings.npm_timeout_s);
  ::unlink(archive.c_str());
  return run;
}

namespace {

Result<ShellCommandOutput> npm_run(const DaemonContext& ctx, const PackageLocations& where,
                                   std::string_view package,
                                   const std::optional<std::string>& registry) {
  return run_in_login_shell(
      npm_install_command(where.path_dirs, where.npm_path, where.prefix, package, registry),
      where.daemon_dir, {}, ctx.timings.npm_timeout_s);
}

std::string mirror_marker(const DaemonContext& ctx) {
  return "\n--- retry via " + ctx.settings.npm_mirror_short_name + " ---\n";
}

Result<StepFlow> install_cli(const DaemonContext& ctx, const PackageLocations& where,
                             DaemonInstallOutcome& outcome) {
  auto first = TRY(npm_run(ctx, where, kCliPackageSpec, std::nullopt));
  std::string log = first.output;
  bool ok = first.succeeded();
  if (!ok && !first.timed_out && should_try_exact_cli_release(first.output)) {
    log += "\n--- exact CLI package via GitHub release ---\n";
    auto bytes = download_cli_tarball(ctx);
    if (!bytes.ok()) {
      log += fmt::format("独立下载未完成: {}\n", bytes.error());
    } else {
      auto run = install_cli_from_tarball(ctx, where.daemon_dir, where.path_dirs, where.npm_path,
                                          where.prefix, *bytes);
      if (!run.ok()) {
        log += fmt::format("独立下载未完成: {}\n", run.error());
      } else {
        log += "CLI SHA256 已校验\n" + run->output;
        ok = run->succeeded();
      }
    }
  }
  if (!ok && !first.timed_out && is_network_error(first.output)) {
    auto mirror = TRY(npm_run(ctx, where, kCliPackageSpec, ctx.settings.npm_mirror_registry));
    log += mirror_marker(ctx) + mirror.output;
    ok = mirror.succeeded();
  }
  push_install_step(outcome,
                    fmt::format("npm install -g --prefix {} @tovrek/quillora", where.prefix),
                    output_tail(log, 1500), ok);
  if (ok) {
    std::string cli = join_path(where.prefix, "bin/ravo");
    std::error_code ec;
    if (!std::filesystem::exists(cli, ec)) {
      return fail_installation(outcome, fmt::format("npm 装完了但 {} 不存在", cli));
    }
    return StepFlow::kContinue;
  }
  return fail_installation(outcome, first.timed_out ? "npm 安装超时(10 分钟)。"
                                                    : "npm 安装失败,见上面的输出。");
}

Result<StepFlow> confirm_cli(const DaemonContext& ctx, const PackageLocations& where,
                             DaemonInstallOutcome& outcome, DaemonToolInfo& cli) {
  auto compatible = compatible_cli_info(read_private_cli_info());
  if (!compatible) {
    return fail_installation(outcome,
                             fmt::format("私有 ravo CLI 版本不兼容,需要 {}", kCliPackageSpec));
  }
  auto run = TRY(run_private_cli(compatible->path, {"--version"}, std::nullopt, {}, where.path_dirs,
                                 ctx.timings.cli_timeout_s));
  if (!run.succeeded()) {
    return fail_installation(outcome, "私有 ravo CLI 无法执行: " + output_tail(run.output, 400));
  }
  push_install_step(outcome, "ravo CLI 版本确认", format_tool_info(compatible), true);
  cli = *compatible;
  return StepFlow::kContinue;
}

Result<StepFlow> install_agent_node(const DaemonContext& ctx, const PackageLocations& where,
                                    DaemonInstallOutcome& outcome, DaemonToolInfo& agent) {
  if (auto present = compatible_agent_node_info(read_private_agent_node_info())) {
    push_install_step(outcome, "agent-node(私有,与 ravo 同目录)",
                      fmt::format("已安装 {} ({})", present->version.value_or("?"), present->path),
                      true);
    agent = *present;
    return StepFlow::kContinue;
  }
  auto first = TRY(npm_run(ctx, where, kAgentNodePackageSpec, std::nullopt));
  std::string log = first.output;
  bool ok = first.succeeded();
  if (!ok && !first.timed_out && is_network_error(first.output)) {
    auto mirror = TRY(npm_run(ctx, where, kAgentNodePackageSpec, ctx.settings.npm_mirror_registry));
    log += mirror_marker(ctx) + mirror.output;
    ok = mirror.succeeded();
  }
  push_install_step(outcome,
                    fmt::format("npm install -g --prefix {} @tovrek/agent-node", where.prefix),
                    output_tail(log, 1500), ok);
  if (!ok) {
    return fail_installation(outcome, first.timed_out ? "agent-node 安装超时(10 分钟)。"
                                                      : "agent-node 安装失败,见上面的输出。");
  }
  auto installed = compatible_agent_node_info(read_private_agent_node_info());
  if (!installed) {
    return fail_installation(
        outcome, fmt::format("私有 agent-node 版本不兼容,需要 {}", kAgentNodePackageSpec));
  }
  agent = *installed;
  return StepFlow::kContinue;
}

}  // namespace

Result<StepFlow> install_cli_packages(const DaemonContext& ctx, const PackageLocations& where,
                                      DaemonInstallOutcome& outcome, InstalledPackages& installed) {
  if (!version_satisfies_pin(read_private_cli_info(), kCliPackageSpec)) {
    RAVO_STEP(install_cli(ctx, where, outcome));
  }
  RAVO_STEP(confirm_cli(ctx, where, outcome, installed.cli));
  RAVO_STEP(install_agent_node(ctx, where, outcome, installed.agent_node));
  return StepFlow::kContinue;
}

}  // namespace ravo::local_daemon
