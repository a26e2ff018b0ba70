// The npm steps against a scripted npm: which runs happen, with which words,
// and what the step reports.
#include "local_daemon/cli_packages.h"

#include <gtest/gtest.h>

#include "common/sha256.h"
#include "local_daemon/daemon_paths.h"
#include "local_daemon/testing/fake_tools.h"
#include "local_daemon/testing/loopback_static_server.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::local_daemon {
namespace {

using ravo::testing::read_file;

// Each call takes the next plan line "exit|output text|sleep seconds",
// logs its arguments, and on exit 0 places the package it was asked for.
constexpr const char* kFakeNpm = R"(#!/bin/sh
printf '%s\n' "$*" >> "$FAKE_NPM_LOG"
n=$(wc -l < "$FAKE_NPM_LOG")
line=$(sed -n "${n}p" "$FAKE_NPM_PLAN")
code=${line%%|*}; rest=${line#*|}; text=${rest%%|*}; pause=${rest#*|}
[ -n "$pause" ] && [ "$pause" != 0 ] && sleep "$pause"
printf '%s\n' "$text"
[ "$code" = 0 ] || exit "$code"
prefix=$4
case "$5" in
  *agent-node*)
    mkdir -p "$prefix/lib/node_modules/@tovrek/agent-node/dist"
    : > "$prefix/lib/node_modules/@tovrek/agent-node/dist/cli.js"
    echo '{"version":"2.5.0-preview.210"}' > "$prefix/lib/node_modules/@tovrek/agent-node/package.json" ;;
  *)
    [ -f "$5" ] && cp "$5" "$FAKE_NPM_SEEN_ARCHIVE"
    mkdir -p "$prefix/bin" "$prefix/lib/node_modules/@tovrek/quillora"
    printf '#!/bin/sh\necho 2.3.0-preview.242\n' > "$prefix/bin/ravo"; chmod 755 "$prefix/bin/ravo"
    echo '{"version":"2.3.0-preview.242"}' > "$prefix/lib/node_modules/@tovrek/quillora/package.json" ;;
esac
)";

class CliPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.unset("RAVO_PACKAGED_SMOKE").set("HOME", dir_.str());
    env_.set("SHELL", testing::write_fake_login_shell(dir_.path()).string());
    env_.set("FAKE_LOGIN_PATH", "/usr/bin:/bin");
    env_.set("FAKE_NPM_LOG", (dir_ / "npm.log").string());
    env_.set("FAKE_NPM_PLAN", (dir_ / "npm.plan").string());
    env_.set("FAKE_NPM_SEEN_ARCHIVE", (dir_ / "seen.tgz").string());
    testing::write_script(dir_ / "n/bin/npm", kFakeNpm);
    where_ = {(dir_ / "n/bin/npm").string(), private_cli_prefix().value(),
              private_cli_prefix().value() + "/bin:" + (dir_ / "n/bin").string(),
              daemon_dir().value()};
    std::filesystem::create_directories(where_.daemon_dir);
    ctx_.settings = DaemonDownloadSettings::production();
    ctx_.settings.npm_mirror_registry = "http://127.0.0.1:7/";
    ctx_.settings.npm_mirror_short_name = "npm-mirror";
  }
  ravo::testing::TempDir dir_;
  ravo::testing::ScopedEnv env_;
  PackageLocations where_;
  DaemonContext ctx_;
};

TEST_F(CliPackages, FallbackMatrix) {
  testing::LoopbackStaticServer release;
  const std::string archive = "packed-tool-bytes";
  release.set_route("/good.tgz", {200, "application/gzip", archive});
  release.set_route("/big.tgz",
                    {200, "application/gzip", std::string(kMaxCliArchiveBytes + 1, 'x')});
  const std::string cli = "install -g --prefix " + where_.prefix +
                          " @tovrek/quillora@2.3.0-preview.242";
  const std::string agent = "install -g --prefix " + where_.prefix +
                            " @tovrek/agent-node@2.5.0-preview.210";
  const std::string archive_path = where_.daemon_dir + "/ravo-cli-2.3.0-preview.242.tgz";
  struct Case {
    std::string name;
    std::string plan;
    std::string archive_url;  // empty: no pinned archive
    std::uint64_t npm_timeout_s;
    std::optional<std::string> error;
    std::vector<std::string> argv;
    std::vector<std::string> log_has;
  };
  const Case cases[] = {
      {"plain success",
       "0|added 1 package|0\n0|added 1 package|0\n",
       "",
       600,
       std::nullopt,
       {cli, agent},
       {"added 1 package"}},
      {"E403: no fallback",
       "1|npm error code E403|0\n",
       "",
       600,
       "npm 安装失败,见上面的输出。",
       {cli},
       {"E403"}},
      {"network: no archive in this build, then the mirror",
       "1|npm error code ECONNRESET|0\n0|mirror ok|0\n0||0\n",
       "",
       600,
       std::nullopt,
       {cli, cli + " --registry http://127.0.0.1:7/", agent},
       {"\n--- exact CLI package via GitHub release ---\n",
        "独立下载未完成: no pinned CLI release archive in this build\n",
        "\n--- retry via npm-mirror ---\nmirror ok"}},
      {"ETARGET: the verified archive installs, no mirror",
       "1|npm error code ETARGET|0\n0|from archive|0\n0||0\n",
       release.base() + "/good.tgz",
       600,
       std::nullopt,
       {cli, "install -g --prefix " + where_.prefix + " " + archive_path, agent},
       {"CLI SHA256 已校验\nfrom archive"}},
      {"E404 and an archive one byte too big",
       "1|npm error code E404|0\n",
       release.base() + "/big.tgz",
       600,
       "npm 安装失败,见上面的输出。",
       {cli},
       {"独立下载未完成: CLI 下载大小不符合预期"}},
      {"time-out: neither archive nor mirror",
       "0|slow|3\n",
       release.base() + "/good.tgz",
       1,
       "npm 安装超时(10 分钟)。",
       {cli},
       {}},
      {"agent-node through the mirror",
       "0||0\n1|npm error code ETIMEDOUT|0\n0|mirror ok|0\n",
       "",
       600,
       std::nullopt,
       {cli, agent, agent + " --registry http://127.0.0.1:7/"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(where_.prefix);
    std::filesystem::remove(dir_ / "npm.log");
    std::filesystem::remove(dir_ / "seen.tgz");
    ravo::testing::write_file(dir_ / "npm.plan", c.plan);
    ctx_.settings.cli_archive_url = c.archive_url;
    ctx_.settings.cli_archive_sha256 = c.archive_url.empty() ? "" : sha256_hex(archive);
    ctx_.timings.npm_timeout_s = c.npm_timeout_s;
    DaemonInstallOutcome outcome;
    InstalledPackages installed;
    auto flow = install_cli_packages(ctx_, where_, outcome, installed);
    ASSERT_TRUE(flow.ok()) << flow.error();
    EXPECT_EQ(*flow == StepFlow::kFailed, c.error.has_value());
    EXPECT_EQ(outcome.error, c.error);
    std::string log = read_file(dir_ / "npm.log");
    std::string want_argv;
    for (const auto& a : c.argv) want_argv += a + "\n";
    EXPECT_EQ(log, want_argv);
    ASSERT_FALSE(outcome.steps.empty());
    for (const auto& text : c.log_has) {
      EXPECT_NE(outcome.steps.front().output.find(text), std::string::npos)
          << outcome.steps.front().output;
    }
    EXPECT_FALSE(std::filesystem::exists(archive_path));
    if (c.archive_url == release.base() + "/good.tgz" && !c.error && c.npm_timeout_s > 1) {
      EXPECT_EQ(read_file(dir_ / "seen.tgz"), archive);
    }
    if (!c.error) {
      EXPECT_EQ(installed.cli.version, "2.3.0-preview.242");
      EXPECT_EQ(installed.agent_node.version, "2.5.0-preview.210");
    }
  }
}

TEST_F(CliPackages, InstalledCopiesAreReusedAndABrokenToolFails) {
  ravo::testing::write_file(dir_ / "npm.plan", "0||0\n0||0\n");
  DaemonInstallOutcome first;
  InstalledPackages installed;
  ASSERT_TRUE(install_cli_packages(ctx_, where_, first, installed).ok());
  std::filesystem::remove(dir_ / "npm.log");
  DaemonInstallOutcome again;
  ASSERT_TRUE(install_cli_packages(ctx_, where_, again, installed).ok());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "npm.log"));
  ASSERT_EQ(again.steps.size(), 2u);
  EXPECT_EQ(again.steps[0].name, "ravo CLI 版本确认");
  EXPECT_EQ(again.steps[0].output, "2.3.0-preview.242 (" + where_.prefix + "/bin/ravo)");
  EXPECT_EQ(again.steps[1].name, "agent-node(私有,与 ravo 同目录)");
  testing::write_script(where_.prefix + "/bin/ravo", "#!/bin/sh\necho gone; exit 127\n");
  DaemonInstallOutcome broken;
  auto flow = install_cli_packages(ctx_, where_, broken, installed);
  ASSERT_TRUE(flow.ok());
  EXPECT_EQ(broken.error, "私有 ravo CLI 无法执行: gone");
  EXPECT_TRUE(broken.steps.empty());
}

}  // namespace
}  // namespace ravo::local_daemon
