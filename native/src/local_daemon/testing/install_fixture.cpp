/*
 * Builds a private home directory, two loopback npm registries and a set of wrapper scripts, and
 * points the process environment at them. The constructor runs set_up_tools first, then either
 * sets the self-test overrides and returns, or starts a Hub and registers a user whose token and
 * network id target() later hands out. context() gives the download settings that match the mirror
 * registry. The destructor calls stop_daemon, which still needs the temporary directory and the
 * wrappers; members are destroyed only after the destructor body, so both are in place.
 */
#include "local_daemon/testing/install_fixture.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub_http/http_request_once.h"
#include "local_daemon/child_spawn.h"
#include "local_daemon/daemon_pid.h"
#include "local_daemon/login_shell.h"
#include "local_daemon/terminal_text.h"
#include "local_daemon/testing/fake_tools.h"

namespace ravo::local_daemon::testing {

namespace {

// Both registries get this same list, so a fallback from one to the other finds the same packages
// and versions.
std::vector<NpmRegistryFixture::Package> stand_in_packs() {
  return {
      {"@tovrek/quillora", "2.3.0-preview.242", RAVO_STANDIN_CLI_PACK, R"({"ravo":"bin/ravo.js"})"},
      {"@tovrek/agent-node", "2.5.0-preview.210", RAVO_STANDIN_AGENT_PACK,
       R"({"agent-node":"dist/cli.js"})"}};
}

}  // namespace

InstallFixture::InstallFixture(std::optional<std::string> smoke_root)
    : smoke_root_(std::move(smoke_root)) {
  std::filesystem::create_directories(dir_ / "home");
  std::filesystem::create_directories(dir_ / "hub");
  // Comes before the branch on smoke_root_ because the self-test overrides below already read
  // mirror_, which this call creates.
  set_up_tools();
  if (smoke_root_) {
    env_.set("RAVO_SMOKE_NPM_MIRROR", mirror_->registry());
    env_.set("RAVO_SMOKE_NPM_MIRROR_NAME", "npm-mirror");
    env_.set("RAVO_SMOKE_NODE_DIST_BASE", "http://127.0.0.1:9/dist/latest-v22.x");
    env_.set("RAVO_SMOKE_NODE_DIST_MIRROR", "http://127.0.0.1:9/mirrors/node/latest-v22.x");
    return;
  }
  // Self-test settings inherited from the caller's environment would otherwise stay visible to the
  // code under test.
  env_.unset("RAVO_PACKAGED_SMOKE").unset("RAVO_PACKAGED_SMOKE_ROOT");
  auto hub = tessiva::testing::TessivaProcess::start({.db_path = (dir_ / "hub/tessiva.db").string(),
                                                      .uploads_dir = "",
                                                      .work_dir = (dir_ / "hub").string(),
                                                      .port = 0,
                                                      .env = {},
                                                      .args = {},
                                                      .wait_ready = true});
  if (!hub.ok()) {
    // ADD_FAILURE records the failure but does not leave the constructor, hence the return. hub_
    // stays null, and target() then falls back to port 9.
    ADD_FAILURE() << hub.error();
    return;
  }
  hub_ = hub.release_value();
  hub_http::HttpRequest signup;
  signup.method = "POST";
  signup.url = "http://127.0.0.1:" + std::to_string(hub_->port()) + "/api/auth/register";
  signup.body = R"({"username":"daemon-user","password":"pw-daemon-123"})";
  signup.content_type = "application/json";
  signup.timeout_ms = 10000;
  auto reply = hub_http::http_request_once(signup);
  if (!reply.ok() || reply->status != 200) {
    ADD_FAILURE() << "sign-up failed: " << (reply.ok() ? reply->body : reply.error());
    return;
  }
  auto body = nlohmann::json::parse(reply->body);
  // at() throws when the reply has no token, while a network_id that is absent or not a string
  // just leaves network_id_ empty.
  token_ = body.at("token").get<std::string>();
  if (body.contains("network_id") && body["network_id"].is_string()) {
    network_id_ = body["network_id"].get<std::string>();
  }
}

void InstallFixture::set_up_tools() {
  registry_ = std::make_unique<NpmRegistryFixture>(stand_in_packs());
  mirror_ = std::make_unique<NpmRegistryFixture>(stand_in_packs());

  // A Node.js that reports 22.13.0 and runs on the machine's own, with npm
  // beside it; both found by absolute path now, before PATH changes.
  auto found =
      run_direct({"/bin/sh", "-c", "command -v node && readlink -f \"$(command -v npm)\""});
  std::string node_path, npm_cli;
  if (found.ok()) {
    auto lines = split_lines(found->out);
    // The node path is printed first, the resolved npm script second. The && stops the command
    // when node is missing, so at least npm_cli stays empty when either tool is not found, and the
    // check below reports it.
    if (lines.size() >= 2) {
      node_path = std::string(lines[0]);
      npm_cli = std::string(lines[1]);
    }
  }
  if (node_path.empty() || npm_cli.empty()) ADD_FAILURE() << "node and npm must be on PATH";
  auto wrappers = dir_ / "node-wrap";
  // set_login_node_version builds its script from node_path_, so the member has to be set before
  // that call.
  node_path_ = node_path;
  set_login_node_version("22.13.0");
  // npm runs on the real node by absolute path, not through the wrapper that answers `-v`. The
  // single quotes keep paths with spaces in one piece.
  write_script(wrappers / "npm", "#!/bin/sh\nexec '" + node_path + "' '" + npm_cli + "' \"$@\"\n");
  env_.set("HOME", (dir_ / "home").string()).unset("USERPROFILE");
  env_.set("SHELL", write_fake_login_shell(dir_.path()).string());
  // The wrappers come first, so they win over a node or npm installed in /usr/bin.
  env_.set("FAKE_LOGIN_PATH", wrappers.string() + ":/usr/bin:/bin");
  env_.set("npm_config_registry", registry_->registry());
  env_.set("npm_config_cache", (dir_ / "npm-cache").string());
  env_.set("npm_config_fetch_retries", "0");
  env_.set("npm_config_audit", "false");
  env_.set("npm_config_fund", "false");
  env_.set("npm_config_update_notifier", "false");
  // Anything that is not loopback fails at once instead of reaching out.
  env_.set("npm_config_proxy", "http://127.0.0.1:9/");
  env_.set("npm_config_https_proxy", "http://127.0.0.1:9/");
  env_.set("npm_config_noproxy", "127.0.0.1,localhost,::1");
  // A daemon a crashed test leaves behind stops itself soon.
  env_.set("RAVO_STANDIN_MAX_LIFETIME_S", "120");
}

InstallFixture::~InstallFixture() { stop_daemon(); }

// The script answers only a lone `-v` and hands every other call to the real node: `node -v`
// prints v22.13.0, while `node --version` or `node script.js` reaches the real binary. A later
// call overwrites the script, so the next lookup sees the new version.
void InstallFixture::set_login_node_version(const std::string& version) {
  write_script(dir_ / "node-wrap/node",
               "#!/bin/sh\n[ \"$1\" = \"-v\" ] && [ $# -eq 1 ] && { echo v" + version +
                   "; exit 0; }\nexec '" + node_path_ + "' \"$@\"\n");
}

DaemonHubTarget InstallFixture::target() const {
  return DaemonHubTarget{"http://127.0.0.1:" + std::to_string(hub_ ? hub_->port() : 9), token_,
                         network_id_};
}

DaemonContext InstallFixture::context() const {
  DaemonContext ctx{DaemonDownloadSettings::production(), DaemonTimings{}};
  // Nothing here may leave the machine: closed loopback ports for Node.js.
  ctx.settings.node_dist_bases = {"http://127.0.0.1:9/dist/latest-v22.x",
                                  "http://127.0.0.1:9/mirrors/node/latest-v22.x"};
  ctx.settings.npm_mirror_registry = mirror_ ? mirror_->registry() : "http://127.0.0.1:9/";
  ctx.settings.npm_mirror_short_name = "npm-mirror";
  ctx.timings.online_wait = std::chrono::seconds(15);
  ctx.timings.online_poll = std::chrono::milliseconds(500);
  return ctx;
}

// Asks the installed tool to stop the daemon, then kills by pid what is still there. The result of
// the first step is ignored because the pid check follows either way, and the destructor runs all
// of this again after any call from a test.
void InstallFixture::stop_daemon() {
  auto cli = daemon_dir() / "ravo/bin/ravo";
  if (std::filesystem::is_regular_file(cli)) {
    (void)run_private_cli(
        cli.string(), {"node", "stop", "local-daemon"}, daemon_dir().string(), {},
        (daemon_dir() / "ravo/bin").string() + ":" + (dir_ / "node-wrap").string(), 30);
  }
  auto pid_text = ravo::testing::read_file(daemon_dir() / ".ravo/nodes/local-daemon/.pid");
  auto pid = parse_pid_text(pid_text);
  if (!pid) return;
  std::string cmdline = ravo::testing::read_file("/proc/" + std::to_string(*pid) + "/cmdline");
  // The kernel separates the arguments in cmdline with NUL bytes. Turned into spaces, the
  // arguments "daemon", "start" and "local-daemon" match the search text below.
  for (char& c : cmdline) {
    if (c == '\0') c = ' ';
  }
  // Only the daemon of this node, never anything found by name.
  if (cmdline.find("daemon start local-daemon") != std::string::npos) ::kill(*pid, SIGKILL);
}

}  // namespace ravo::local_daemon::testing
