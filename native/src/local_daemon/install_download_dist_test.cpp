// A whole installation that downloads the real Node.js 22 archive from a
// loopback distribution server, because the login shell's node is too old.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "local_daemon/install_local_daemon.h"
#include "local_daemon/testing/install_fixture.h"
#include "local_daemon/testing/loopback_static_server.h"
#include "testing/temp_dir.h"

namespace ravo::local_daemon {
namespace {

std::optional<std::filesystem::path> assembled_dist() {
  const char* cache = std::getenv("RAVO_TEST_NODE_DIST_CACHE");
  if (cache == nullptr) return std::nullopt;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(cache, ec)) {
    if (entry.path().filename().string().starts_with("node-dist-22.13.1-npm-") &&
        std::filesystem::exists(entry.path() / "SHASUMS256.txt")) {
      return entry.path();
    }
  }
  return std::nullopt;
}

TEST(InstallDownloadingNode, OldLoginNodeGetsThePrivateRuntime) {
  auto dist = assembled_dist();
  ASSERT_TRUE(dist.has_value())
      << "run scripts/make-test-node-dist.sh first (the CTest setup does)";
  testing::InstallFixture fx;
  ASSERT_FALSE(::testing::Test::HasFailure());
  fx.set_login_node_version("20.0.0");
  testing::LoopbackStaticServer server;
  const std::string archive = "node-v22.13.1-linux-x64.tar.gz";
  for (const std::string& name : {std::string("SHASUMS256.txt"), archive}) {
    server.set_route("/dist/latest-v22.x/" + name,
                     {200, "application/octet-stream", ravo::testing::read_file(*dist / name)});
  }
  auto ctx = fx.context();
  ctx.settings.node_dist_bases = {server.base() + "/dist/latest-v22.x",
                                  server.base() + "/mirrors/node/latest-v22.x"};
  auto outcome = install_local_daemon_with(fx.target(), ctx);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  std::string report;
  for (const auto& s : outcome->steps) report += s.name + "\n" + s.output + "\n";
  ASSERT_TRUE(outcome->ok) << outcome->error.value_or("") << "\n" << report;
  ASSERT_GE(outcome->steps.size(), 2u);
  EXPECT_EQ(outcome->steps[1].name, "下载私有 Node 22(不动系统)");
  const std::string node = (fx.daemon_dir() / "node/bin/node").string();
  EXPECT_NE(outcome->steps[1].output.find("私有 Node 22.13.1 就绪:" + node), std::string::npos)
      << outcome->steps[1].output;
  EXPECT_TRUE(std::filesystem::exists(fx.daemon_dir() / "node/bin/npm"));
  EXPECT_FALSE(std::filesystem::exists(fx.daemon_dir() / "node-download.tar.gz"));
}

}  // namespace
}  // namespace ravo::local_daemon
