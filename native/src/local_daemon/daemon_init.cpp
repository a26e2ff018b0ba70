#include "local_daemon/daemon_init.h"

#include <filesystem>

#include "common/json/dom.h"
#include "common/text.h"
#include "local_daemon/daemon_identity.h"
#include "local_daemon/daemon_paths.h"
#include "local_daemon/json_text.h"
#include "local_daemon/temp_credentials.h"
#include "local_daemon/terminal_text.h"
#include "storage/file_helpers.h"

namespace ravo::local_daemon {

Result<InitRun> init_daemon_with_temp_credentials(
    const DaemonContext& ctx, const std::string& private_home, const DaemonHubTarget& target,
    const std::string& cli_path, const std::string& daemon_dir, std::string_view path_dirs) {
  TRY(storage::create_private_dir(private_home));
  std::string ravo_dir = join_path(private_home, ".ravo");
  TRY(storage::create_private_dir(ravo_dir));
  std::string path = join_path(ravo_dir, "config.json");
  TRY(storage::write_file_atomically(
      path, temp_credentials_text(target.endpoint, target.network_id, target.token)));
  TempCredentialsGuard guard(path, target.endpoint, target.network_id);
  std::string home = to_lossy_utf8(private_home);
  std::string drive;
  std::string home_path = home;
  if (home.size() >= 2 &&
      ((home[0] >= 'A' && home[0] <= 'Z') || (home[0] >= 'a' && home[0] <= 'z')) &&
      home[1] == ':') {
    drive = home.substr(0, 2);
    home_path = home.substr(2);
  }
  auto run = run_private_cli(
      cli_path, {"daemon", "init", "local-daemon", "--force"}, daemon_dir,
      {{"HOME", home}, {"USERPROFILE", home}, {"HOMEDRIVE", drive}, {"HOMEPATH", home_path}},
      path_dirs, ctx.timings.init_timeout_s);
  guard.scrub();
  if (!run.ok()) return run.release_error();
  return InitRun{path, run.release_value()};
}

std::optional<std::string> parse_init_node_id(std::string_view output) {
  for (auto line : split_lines(output)) {
    std::string_view t = trim_white_space(line);
    if (!t.starts_with("node_id:")) continue;
    std::string_view id = trim_white_space(t.substr(8));
    if (id.empty() || contains_white_space(id)) continue;
    return std::string(id);
  }
  return std::nullopt;
}

std::optional<std::string> parse_daemon_path_probe(std::string_view output) {
  constexpr std::string_view kMarker = "RAVO_DAEMON_PATH=";
  for (auto line : split_lines(output)) {
    if (line.starts_with(kMarker)) return std::string(line.substr(kMarker.size()));
  }
  return std::nullopt;
}

std::vector<std::string> existing_path_dirs(std::string_view path) {
  std::vector<std::string> dirs;
  std::string_view s = trim_white_space(path);
  if (s.empty()) return dirs;
  std::size_t start = 0;
  for (;;) {
    auto colon = s.find(':', start);
    std::string_view entry =
        s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (!entry.empty() && entry.front() == '/') {
      std::error_code ec;
      if (std::filesystem::is_directory(std::string(entry), ec)) dirs.emplace_back(entry);
    }
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return dirs;
}

void set_daemon_extra_path(nlohmann::json& config, const std::vector<std::string>& dirs) {
  config["daemonExtraPath"] = dirs;
}

Result<StepFlow> initialise_daemon(const DaemonContext& ctx, const DaemonHubTarget& target,
                                   const std::string& cli_path, const std::string& daemon_dir,
                                   std::string_view path_dirs, DaemonInstallOutcome& outcome,
                                   std::string& node_id) {
  std::string home = TRY(daemon_private_home());
  auto init =
      TRY(init_daemon_with_temp_credentials(ctx, home, target, cli_path, daemon_dir, path_dirs));
  push_install_step(outcome, "写入本地 Hub 临时凭据(私有 HOME，init 后已擦除 token)",
                    fmt::format("{}  hub={}", init.credentials_path, target.endpoint), true);
  bool ok = init.output.succeeded();
  push_install_step(outcome, "ravo daemon init local-daemon", output_tail(init.output.output, 1500),
                    ok);
  if (!ok) {
    return fail_installation(outcome, init.output.timed_out
                                          ? "ravo daemon init 超时"
                                          : "ravo daemon init 失败,见上面的输出。");
  }
  auto id = parse_init_node_id(init.output.output);
  if (!id) id = read_daemon_config_node_id();
  if (!id) return fail_installation(outcome, "daemon 初始化成功但没拿到 node_id");
  node_id = *id;

  auto probe = TRY(
      run_in_login_shell(prefix_shell_path(path_dirs, "printf 'RAVO_DAEMON_PATH=%s\\n' \"$PATH\""),
                         std::nullopt, {}, ctx.timings.probe_timeout_s));
  if (!probe.succeeded()) return fail_installation(outcome, "无法读取 daemon 的工具搜索路径。");
  auto path = parse_daemon_path_probe(probe.output);
  if (!path) return Error("daemon PATH probe returned no path");
  std::string config_path = TRY(daemon_node_config_path());
  std::string text = TRY(read_text_file(config_path));
  auto parsed = TRY(parse_json_strict(text));
  if (!parsed.is_object() || string_member(parsed, "node_id") != node_id) {
    return fail_installation(outcome, "daemon 配置与初始化返回的 node_id 不一致,未启动。");
  }
  // Written back with byte-sorted keys.
  nlohmann::json config = nlohmann::json::parse(parsed.dump());
  set_daemon_extra_path(config, existing_path_dirs(*path));
  TRY(storage::write_file_atomically(config_path, json::dump_pretty(config)));
  return StepFlow::kContinue;
}

}  // namespace ravo::local_daemon
