// Downloading the private Node.js from loopback distribution servers: the
// checksum is checked before anything unpacks, and nothing outside the
// unpack directory can be written.
#include "local_daemon/private_node_download.h"

#include <gtest/gtest.h>

#include "common/sha256.h"
#include "local_daemon/child_spawn.h"
#include "local_daemon/testing/fake_tools.h"
#include "local_daemon/testing/loopback_static_server.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::local_daemon {
namespace {

using ravo::testing::read_file;
using testing::LoopbackStaticServer;
using testing::StaticRoute;

constexpr const char* kArchive = "node-v22.13.1-linux-x64.tar.gz";
constexpr const char* kPrimary = "/dist/latest-v22.x";
constexpr const char* kMirror = "/mirrors/node/latest-v22.x";

// A few-KB archive whose bin/node is a shell script; `extra` adds a member
// beside the unpack directory.
std::string make_archive(const std::filesystem::path& stage, const std::string& extra = "") {
  const auto top = stage / "node-v22.13.1-linux-x64";
  testing::write_script(top / "bin/node", "#!/bin/sh\necho v22.13.1\n");
  testing::write_script(top / "bin/npm", "#!/bin/sh\n");
  std::vector<std::string> argv = {"/bin/tar", "-czf",         (stage / "out.tgz").string(),
                                   "-C",       stage.string(), "node-v22.13.1-linux-x64"};
  if (!extra.empty()) {
    testing::write_script(stage / extra, "#!/bin/sh\necho replaced\n");
    argv.push_back(extra.substr(0, extra.find('/')));
  }
  EXPECT_TRUE(run_direct(argv).ok());
  return read_file(stage / "out.tgz");
}

class PrivateNodeDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.unset("RAVO_PACKAGED_SMOKE").unset("RAVO_PACKAGED_SMOKE_ROOT");
    env_.set("HOME", dir_.str());
    archive_ = make_archive(dir_ / "stage");
    ctx_.settings = DaemonDownloadSettings::production();
    ctx_.settings.node_dist_bases = {server_.base() + kPrimary, server_.base() + kMirror};
  }
  void serve(const char* base, const std::string& sha, const std::string& bytes) {
    server_.set_route(std::string(base) + "/SHASUMS256.txt",
                      StaticRoute{200, "text/plain", sha + "  " + kArchive + "\n"});
    server_.set_route(std::string(base) + "/" + kArchive,
                      StaticRoute{200, "application/gzip", bytes});
  }
  std::filesystem::path daemon() const { return dir_ / ".ravo/app/local-daemon"; }

  ravo::testing::TempDir dir_;
  ravo::testing::ScopedEnv env_;
  LoopbackStaticServer server_;
  DaemonContext ctx_;
  std::string archive_;
};

TEST_F(PrivateNodeDownload, VerifiedArchiveIsPlacedAndTheArchiveRemoved) {
  // Decoys first: an .xz line, another platform, a traversal name.
  const std::string sha = sha256_hex(archive_);
  server_.set_route(std::string(kPrimary) + "/SHASUMS256.txt",
                    StaticRoute{200, "text/plain",
                                sha + "  node-v22.13.1-linux-x64.tar.xz\n" + sha +
                                    "  node-v22.13.1-darwin-arm64.tar.gz\n" + sha +
                                    "  node-v1/../../x-linux-x64.tar.gz\n" + sha + "  " + kArchive +
                                    "\n"});
  server_.set_route(std::string(kPrimary) + "/" + kArchive, StaticRoute{200, "x", archive_});
  std::string log;
  auto placed = download_private_node(ctx_, log);
  ASSERT_TRUE(placed.ok()) << placed.error() << "\n" << log;
  EXPECT_EQ(placed->version, "22.13.1");
  EXPECT_EQ(placed->path, (daemon() / "node/bin/node").string());
  EXPECT_EQ(log, "下载 " + server_.base() + kPrimary + "/" + kArchive + "\nSHA256 校验通过(" +
                     std::to_string(archive_.size()) + " 字节)\n");
  EXPECT_FALSE(std::filesystem::exists(daemon() / "node-download.tar.gz"));
  EXPECT_FALSE(std::filesystem::exists(daemon() / "node-v22.13.1-linux-x64"));
}

TEST_F(PrivateNodeDownload, FailingSourcesAreLoggedAndTheMirrorTried) {
  const std::string sha = sha256_hex(archive_);
  std::string upper = sha;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    std::function<void()> set_up;
    bool ok;
    std::string error;    // the whole error when not ok
    std::string log_has;  // a line the log must hold
  };
  const std::string primary = server_.base() + kPrimary;
  const std::string mirror = server_.base() + kMirror;
  const Case cases[] = {
      {"primary list 404, mirror good", [&] { serve(kMirror, sha, archive_); }, true, "",
       primary + ": " + primary + "/SHASUMS256.txt answered 404 Not Found\n"},
      {"upper-case checksum on both",
       [&] {
         serve(kPrimary, upper, archive_);
         serve(kMirror, upper, archive_);
       },
       false,
       std::string("私有 Node 下载失败:") + kArchive + " SHA256 不符:期望 " + upper + ",实际 " +
           sha,
       primary + ": " + kArchive + " SHA256 不符"},
      {"63-character checksum",
       [&] {
         serve(kPrimary, sha.substr(1), archive_);
         serve(kMirror, sha.substr(1), archive_);
       },
       false, "私有 Node 下载失败:SHASUMS256.txt 里没有 linux-x64 的安装包", ""},
      {"not gzip",
       [&] {
         serve(kPrimary, sha256_hex("plain bytes"), "plain bytes");
         serve(kMirror, sha256_hex("plain bytes"), "plain bytes");
       },
       false, "私有 Node 下载失败:tar 解压失败:exit status: 2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* base : {kPrimary, kMirror}) {
      server_.set_route(std::string(base) + "/SHASUMS256.txt", StaticRoute{404, "text/plain", ""});
    }
    c.set_up();
    std::filesystem::remove_all(daemon());
    std::string log;
    auto placed = download_private_node(ctx_, log);
    EXPECT_EQ(placed.ok(), c.ok) << log;
    if (!placed.ok()) {
      EXPECT_EQ(placed.error(), c.error);
      EXPECT_FALSE(std::filesystem::exists(daemon() / "node"));
      EXPECT_FALSE(std::filesystem::exists(daemon() / "node-download.tar.gz"));
    }
    EXPECT_NE(log.find(c.log_has), std::string::npos) << log;
  }
}

TEST_F(PrivateNodeDownload, ArchiveReachingOutsideItsDirectoryIsRefused) {
  std::string evil = make_archive(dir_ / "evil-stage", "ravo/bin/ravo");
  serve(kPrimary, sha256_hex(evil), evil);
  serve(kMirror, sha256_hex(evil), evil);
  std::string log;
  auto placed = download_private_node(ctx_, log);
  ASSERT_FALSE(placed.ok());
  EXPECT_EQ(placed.error(),
            std::string("私有 Node 下载失败:") + kArchive + " 的目录结构不符合预期");
  EXPECT_FALSE(std::filesystem::exists(daemon() / "ravo/bin/ravo"));
  EXPECT_FALSE(std::filesystem::exists(daemon() / "node"));
}

}  // namespace
}  // namespace ravo::local_daemon
