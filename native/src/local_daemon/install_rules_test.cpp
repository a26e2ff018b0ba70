// The pure rules the installation steps decide by.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/dom.h"
#include "common/sha256.h"
#include "local_daemon/child_spawn.h"
#include "local_daemon/cli_packages.h"
#include "local_daemon/daemon_context.h"
#include "local_daemon/daemon_init.h"
#include "local_daemon/daemon_pid.h"
#include "local_daemon/daemon_start.h"
#include "local_daemon/npm_output.h"
#include "local_daemon/private_node_download.h"
#include "local_daemon/temp_credentials.h"
#include "testing/temp_dir.h"

namespace ravo::local_daemon {
namespace {

const std::string kSha(64, 'a');

TEST(NodeArchiveSelection, SkipsDecoysAndTakesTheFirstOfficialName) {
  const std::string list = "\n" + kSha + "  node-v22.13.1-linux-x64.tar.xz\n" + kSha +
                           "  node-v22.13.1-darwin-x64.tar.gz\n" + kSha +
                           "  node-v1/../../x-linux-x64.tar.gz\n" + std::string(63, 'b') +
                           "  node-v22.13.0-linux-x64.tar.gz\n" + "lonely\n" + kSha +
                           "  node-v22.13.1-linux-x64.tar.gz extra words\r\n" +
                           std::string(64, 'c') + "  node-v22.13.2-linux-x64.tar.gz\n";
  EXPECT_EQ(select_node_archive(list, "linux", "x64"),
            (ShasumsEntry{kSha, "node-v22.13.1-linux-x64.tar.gz"}));
  EXPECT_EQ(select_node_archive(kSha + "  node-v1/../../x-linux-x64.tar.gz\n", "linux", "x64"),
            std::nullopt);
  EXPECT_EQ(select_node_archive(kSha + "  node-vX.1.2-linux-x64.tar.gz\n", "linux", "x64"),
            std::nullopt);
  // Capitals are still 64 characters: selected, and the mismatch shows later.
  EXPECT_TRUE(
      select_node_archive(std::string(64, 'A') + " node-v22.1.0-linux-x64.tar.gz", "linux", "x64"));
}

TEST(NodeArchiveSelection, ListingMustStayInsideTheUnpackDirectory) {
  const std::string dir = "node-v22.13.1-linux-x64";
  struct Case {
    std::string listing;
    bool want;
  };
  const Case cases[] = {
      {dir + "/\n" + dir + "/bin/node\n" + dir + "/lib/x\n", true},
      {"./" + dir + "/bin/node\n", true},
      {dir + "/bin/node\nravo/bin/ravo\n", false},
      {dir + "/../.ravo/nodes/local-daemon/config.json\n", false},
      {"/etc/passwd\n", false},
      {dir + "-evil/x\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(archive_listing_stays_inside(c.listing, dir), c.want) << c.listing;
  }
}

TEST(NpmOutput, ClassifiesTheTextsNpmPrints) {
  struct Case {
    std::string output;
    bool network;
    bool exact;
  };
  const Case cases[] = {
      {"npm error code E404\nnpm error 404 Not Found - GET "
       "http://127.0.0.1:4873/@tovrek%2fquillora "
       "- Not found",
       false, true},
      {"npm error code E404\nnpm error 404 Not Found - GET "
       "https://registry.example.test/@tovrek%2fquillora - Not found",
       true, true},
      {"npm error code ETARGET\nnpm error notarget No matching version found for "
       "@tovrek/quillora@2.3.0-preview.242.",
       false, true},
      {"npm error code ECONNREFUSED\nnpm error FetchError: request to http://127.0.0.1:9/ failed",
       true, true},
      {"npm error code E403\nnpm error 403 Forbidden", false, false},
      {"npm ERR! SOCKET HANG UP", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_network_error(c.output), c.network) << c.output;
    EXPECT_EQ(should_try_exact_cli_release(c.output), c.exact) << c.output;
  }
}

TEST(NpmCommands, QuotePathsAndTheRegistry) {
  EXPECT_EQ(npm_install_command("/p/bin:/n/bin", "/n/bin/npm", "/home/o'k/ravo",
                                "@tovrek/quillora@2.3.0-preview.242", "http://127.0.0.1:5/$(x)"),
            "export PATH='/p/bin:/n/bin':\"$PATH\"; '/n/bin/npm' install -g --prefix "
            "'/home/o'\\''k/ravo' @tovrek/quillora@2.3.0-preview.242 --registry "
            "'http://127.0.0.1:5/$(x)'");
  EXPECT_EQ(cli_archive_file_name(), "ravo-cli-2.3.0-preview.242.tgz");
}

TEST(CliArchive, SizeAndDigestChecks) {
  const std::string exact(kMaxCliArchiveBytes, 'x');
  const std::string digest = sha256_hex(exact);
  EXPECT_TRUE(verify_cli_tarball(exact, digest).ok());
  auto too_big = verify_cli_tarball(exact + "x", digest);
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error(), "CLI 下载大小不符合预期");
  EXPECT_EQ(verify_cli_tarball("", digest).error(), "CLI 下载大小不符合预期");
  EXPECT_EQ(verify_cli_tarball("abc", digest).error(), "CLI SHA256 校验失败，未安装下载包");
  DaemonContext ctx;
  auto none = download_cli_tarball(ctx);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no pinned CLI release archive in this build");
}

TEST(DaemonPid, ContentRules) {
  struct Case {
    std::string text;
    std::optional<pid_t> want;
  };
  const Case cases[] = {
      {"1", std::nullopt},   {"0", std::nullopt},          {"-3", std::nullopt},
      {"abc", std::nullopt}, {"", std::nullopt},           {"+4242", 4242},
      {" 4242\n", 4242},     {"2147483648", std::nullopt}, {"2147483647", 2147483647},
      {"++5", std::nullopt}, {"+-5", std::nullopt},        {"12 34", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pid_text(c.text), c.want) << c.text;
}

TEST(DaemonInit, NodeIdLinesAndPathProbe) {
  EXPECT_EQ(parse_init_node_id("hello\n  node_id:   dn-1  \r\nnode_id: dn-2\n"), "dn-1");
  EXPECT_EQ(parse_init_node_id("node_id: a b\nnode_id:\nnode_id: dn-3\n"), "dn-3");
  EXPECT_EQ(parse_init_node_id("registered\n"), std::nullopt);
  EXPECT_EQ(parse_daemon_path_probe("Welcome!\nRAVO_DAEMON_PATH=/a:/b\r\n"), "/a:/b");
  EXPECT_EQ(parse_daemon_path_probe(" RAVO_DAEMON_PATH=/a\n"), std::nullopt);
  EXPECT_EQ(parse_daemon_path_probe("RAVO_DAEMON_PATH=\n"), "");
}

TEST(DaemonInit, ExistingPathDirsAndTheRewrittenConfig) {
  ravo::testing::TempDir dir;
  std::filesystem::create_directories(dir / "bin");
  const std::string bin = (dir / "bin").string();
  EXPECT_EQ(
      existing_path_dirs(" " + bin + ":relative:" + (dir / "missing").string() + ":" + bin + " "),
      (std::vector<std::string>{bin, bin}));
  EXPECT_TRUE(existing_path_dirs("").empty());
  nlohmann::json config = nlohmann::json::parse(R"({"z":1,"node_id":"n","alias":"a"})");
  set_daemon_extra_path(config, {"/x"});
  EXPECT_EQ(json::dump_pretty(config),
            "{\n  \"alias\": \"a\",\n  \"daemonExtraPath\": [\n    \"/x\"\n  ],\n  \"node_id\": "
            "\"n\",\n  \"z\": 1\n}");
}

TEST(TempCredentials, WrittenAndErasedTexts) {
  EXPECT_EQ(temp_credentials_text("http://h", std::nullopt, "tok"),
            "{\n  \"hub\": \"http://h\",\n  \"network_id\": null,\n  \"token\": \"tok\"\n}");
  ravo::testing::TempDir dir;
  auto path = (dir / "sub/config.json").string();
  ravo::testing::write_file(dir / "placeholder", "");
  std::filesystem::create_directories(dir / "sub");
  ravo::testing::write_file(path, temp_credentials_text("http://h", "net", "tok"));
  {
    TempCredentialsGuard guard(path, "http://h", std::string("net"));
    // Leaving the scope by any way rewrites the file without the token.
  }
  EXPECT_EQ(ravo::testing::read_file(path),
            "{\n  \"hub\": \"http://h\",\n  \"network_id\": \"net\"\n}");
}

TEST(DaemonStart, CommandAndQueryAddress) {
  EXPECT_EQ(daemon_start_command("/d/it's/ravo", "/d/a b/start.log"),
            "if command -v setsid >/dev/null 2>&1; then setsid nohup '/d/it'\\''s/ravo' daemon "
            "start local-daemon >'/d/a b/start.log' 2>&1 </dev/null & else nohup "
            "'/d/it'\\''s/ravo' daemon start local-daemon >'/d/a b/start.log' 2>&1 </dev/null & "
            "fi; sleep 1; echo started");
  EXPECT_EQ(host_supervisors_url({"http://h:1", "t", std::nullopt}),
            "http://h:1/api/host-supervisors");
  EXPECT_EQ(host_supervisors_url({"http://h:1", "t", std::string("a&b=c d")}),
            "http://h:1/api/host-supervisors?network_id=a%26b%3Dc%20d");
}

TEST(DaemonContext, OverrideAddresses) {
  struct Case {
    std::string value;
    bool want;
  };
  const Case cases[] = {
      {"https://mirror.example/node", true},
      {"http://127.0.0.1:4873/", true},
      {"http://localhost/x", true},
      {"http://[::1]:80", true},
      {"http://127.0.0.1.evil.example/", false},
      {"http://localhost@evil/", false},
      {"http://example.com/", false},
      {"ftp://127.0.0.1/", false},
      {"https://a b/", false},
      {"https://a\n/", false},
      {"http://127.0.0.1:/", false},
      {"https://", false},
  };
  for (const auto& c : cases) EXPECT_EQ(acceptable_override_address(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace ravo::local_daemon
