#include "local_node_fs/staging.h"

#include "common/base64.h"
#include "common/sha256.h"
#include "local_node_fs/hostile_workdir_for_tests.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ravo::local_node_fs {
namespace {

using testing::FakeServices;
using testing::HostileWorkdir;

constexpr std::string_view kUuid = "0123456789abcdef0123456789abcdef";
const std::string kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

class Staging : public testing::PerBackend {
 protected:
  void SetUp() override {
    PerBackend::SetUp();
    ASSERT_TRUE(fx.ok());
  }
  StageLocalAttachmentRequest single(std::string file_name, std::string bytes) {
    StageLocalAttachmentRequest req;
    req.node_id = "n1";
    req.file_name = std::move(file_name);
    req.bytes_base64 = base64_encode(bytes);
    return req;
  }
  StageLocalAttachmentRequest chunk(std::string session, std::optional<std::string> bytes,
                                    bool finish) {
    StageLocalAttachmentRequest req;
    req.node_id = "n1";
    req.file_name = "big.dat";
    req.stage_session_id = std::move(session);
    if (bytes) req.chunk_base64 = base64_encode(*bytes);
    req.finish = finish;
    return req;
  }
  StageLocalAttachmentResult stage(const StageLocalAttachmentRequest& req) {
    return stage_attachment_worker(fx.node(), "scope", req, fake.services);
  }
  std::filesystem::path dated() const { return fx.w() / ".ravo/local-attachments/20260101"; }

  HostileWorkdir fx;
  FakeServices fake;
};

TEST_P(Staging, SingleCallStoresTheCleanedNameInTheDatedFolder) {
  fake.uuids = {std::string(kUuid)};
  const auto r = stage(single("../../x/evil.sh", "hello"));
  EXPECT_EQ(write_stage_result(r).dump(),
            R"({"matched":true,"ok":true,"local_rel_path":".ravo/local-attachments/20260101/)" +
                std::string(kUuid) +
                R"(_evil.sh","local_node_id":"n1","name":"evil.sh",)"
                R"("mime":"application/octet-stream","size":5,"sha256":")" +
                ravo::sha256_hex("hello") + "\"}");
  EXPECT_EQ(ravo::testing::read_file(dated() / (std::string(kUuid) + "_evil.sh")), "hello");
  EXPECT_FALSE(std::filesystem::exists(dated() / ("." + std::string(kUuid) + ".part")));
  EXPECT_TRUE(fx.new_outside().empty());
}

TEST_P(Staging, EmptyFileAndMissingOrBadData) {
  const auto empty = stage(single("e.txt", ""));
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(empty.sha256, kEmptySha);
  EXPECT_EQ(empty.mime, "text/plain");

  auto missing = single("m.txt", "");
  missing.bytes_base64.reset();
  EXPECT_EQ(stage(missing).error, "缺少待落盘的附件数据");
  auto bad = single("b.txt", "");
  bad.bytes_base64 = "abc";
  EXPECT_EQ(stage(bad).error, "附件数据编码无效，请重试");
}

TEST_P(Staging, SizeLimitAndSecretNames) {
  fake.services.staging_limit = 10;
  EXPECT_TRUE(stage(single("ten.bin", std::string(10, 'x'))).ok);
  EXPECT_EQ(stage(single("eleven.bin", std::string(11, 'x'))).error, "文件超过本机直传 200MB 上限");
  for (const std::string name : {"C:\\Users\\me\\.ssh\\id_rsa", ".env", "config.json"}) {
    SCOPED_TRACE(name);
    const auto r = stage(single(name, "k"));
    EXPECT_EQ(write_stage_result(r).dump(),
              R"({"matched":true,"ok":false,"error":"涉及敏感凭据文件名，已拒绝本机直传"})");
  }
}

TEST_P(Staging, PlantedTemporaryLinkAndPlantedFinalFile) {
  std::filesystem::create_directories(dated());
  const std::string uuid(kUuid);
  ASSERT_EQ(::symlink((fx.x() / "planted").c_str(), (dated() / ("." + uuid + ".part")).c_str()), 0);
  fake.uuids = {uuid};
  EXPECT_EQ(stage(single("a.txt", "A")).error, "无法创建本机附件临时文件，请检查目录权限");
  EXPECT_TRUE(fx.new_outside().empty());

  const std::string other = std::string(32, 'b');
  HostileWorkdir::write_abs(dated() / (other + "_a.txt"), "PLANTED");
  fake.uuids = {other};
  EXPECT_EQ(stage(single("a.txt", "A")).error, "完成本机附件落盘失败，请重试");
  EXPECT_EQ(ravo::testing::read_file(dated() / (other + "_a.txt")), "PLANTED");
  EXPECT_FALSE(std::filesystem::exists(dated() / ("." + other + ".part")));
}

TEST_P(Staging, FolderConflicts) {
  fx.symlink(fx.x(), ".ravo");
  EXPECT_EQ(stage(single("a.txt", "A")).error,
            "本机附件目录存在符号链接或同名文件冲突，已拒绝写入");
  std::filesystem::remove(fx.w() / ".ravo");
  fx.write(".ravo/local-attachments", "file");
  EXPECT_EQ(stage(single("a.txt", "A")).error,
            "本机附件目录存在符号链接或同名文件冲突，已拒绝写入");
  EXPECT_TRUE(fx.new_outside().empty());
}

TEST_P(Staging, FolderAndFileModes) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    std::filesystem::remove_all(fx.w() / ".ravo");
    const mode_t old = ::umask(mask);
    const auto r = stage(single("m.txt", "M"));
    ::umask(old);
    ASSERT_TRUE(r.ok) << r.error.value_or("");
    EXPECT_EQ(mode_of(fx.w() / ".ravo"), mask == 022 ? 0755u : 0700u);
    EXPECT_EQ(mode_of(fx.w() / ".ravo/local-attachments"), 0700u);
    EXPECT_EQ(mode_of(dated()), 0700u);
    EXPECT_EQ(mode_of(fx.w() / *r.local_rel_path), 0600u);
  }
}

TEST_P(Staging, ChunkedSessionMatchesTheSingleCall) {
  const auto first = stage(chunk("s1", "hello ", false));
  EXPECT_EQ(
      write_stage_result(first).dump(),
      R"({"matched":true,"ok":true,"local_node_id":"n1","name":"big.dat","mime":"application/octet-stream","size":6})");
  EXPECT_TRUE(stage(chunk("s1", "world", false)).ok);
  const auto done = stage(chunk("s1", std::nullopt, true));  // a finish without a chunk completes
  ASSERT_TRUE(done.ok) << done.error.value_or("");
  EXPECT_EQ(done.size, 11u);
  EXPECT_EQ(done.sha256, stage(single("big.dat", "hello world")).sha256);
  EXPECT_EQ(ravo::testing::read_file(fx.w() / *done.local_rel_path), "hello world");
  EXPECT_TRUE(fake.sessions.table().empty());

  const auto one_shot = stage(chunk("s2", "only", true));
  EXPECT_TRUE(one_shot.ok);
  EXPECT_EQ(ravo::testing::read_file(fx.w() / *one_shot.local_rel_path), "only");
}

TEST_P(Staging, SessionIdsAndChunkEncoding) {
  for (const std::string& id : std::vector<std::string>{"", "a b", std::string(65, 'a'), "x/y"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(stage(chunk(id, "x", false)).error, "本机直传分片会话标识不合法");
  }
  EXPECT_TRUE(stage(chunk(" ok-id_1 ", "x", false)).ok);
  auto bad = chunk("ok-id_1", std::nullopt, false);
  bad.chunk_base64 = "***";
  EXPECT_EQ(stage(bad).error, "附件分片编码无效，请重试");
  EXPECT_EQ(fake.sessions.table().size(), 1u);  // the session is untouched
  EXPECT_EQ(stage(chunk("ok-id_1", "y", false)).size, 2u);
}

TEST_P(Staging, SessionCapSweepAndLimit) {
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(stage(chunk("s" + std::to_string(i), "x", false)).ok);
  EXPECT_EQ(stage(chunk("s16", "x", false)).error, "当前并发本机直传任务过多，请稍后重试");

  fake.now += 600;
  EXPECT_EQ(stage(chunk("s0", "y", false)).size, 2u);  // 600 s old is still alive
  fake.now += 1;
  const auto restarted = stage(chunk("s0", "z", false));  // 601 s: swept, a new session begins
  EXPECT_EQ(restarted.size, 1u);
  EXPECT_EQ(fake.sessions.table().size(), 1u);
  std::size_t parts = 0;
  for (const auto& e : std::filesystem::directory_iterator(dated())) {
    parts += e.path().extension() == ".part";
  }
  EXPECT_EQ(parts, 1u);  // the swept sessions' temporary files are gone

  fake.services.staging_limit = 3;
  EXPECT_EQ(stage(chunk("s0", "abc", false)).error, "文件超过本机直传 200MB 上限");
  EXPECT_TRUE(fake.sessions.table().empty());
}

TEST_P(Staging, TemporaryFileLinkedBetweenChunks) {
  ASSERT_TRUE(stage(chunk("h", "one", false)).ok);
  const auto& session = fake.sessions.table().begin()->second;
  const auto temp = dated() / session.temp_name;
  ASSERT_EQ(::link(temp.c_str(), (fx.w() / "second-name").c_str()), 0);
  EXPECT_EQ(stage(chunk("h", "two", false)).error,
            "本机附件临时文件存在硬链接或符号链接异常，已中止写入");
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_TRUE(fake.sessions.table().empty());

  ASSERT_TRUE(stage(chunk("l", "one", false)).ok);
  const auto temp2 = dated() / fake.sessions.table().begin()->second.temp_name;
  std::filesystem::remove(temp2);
  ASSERT_EQ(::symlink((fx.x() / "canary.txt").c_str(), temp2.c_str()), 0);
  EXPECT_EQ(stage(chunk("l", "two", false)).error,
            "本机附件临时文件存在硬链接或符号链接异常，已中止写入");
  EXPECT_EQ(ravo::testing::read_file(fx.x() / "canary.txt"), fx.canary());
}

TEST(StagingNames, Cleaning) {
  const std::string stem200(200, 's');
  const std::string dotted = std::string(100, 'n') + "." + std::string(16, 'e');
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Users\\me\\report.pdf", "report.pdf"},
      {"a/b/", "attachment.bin"},
      {" . . ..", "attachment.bin"},
      {"con.txt", "_con.txt"},
      {"CON", "_CON"},
      {"COM0.txt", "COM0.txt"},
      {"con.tar.gz", "con.tar.gz"},
      {"a:b?.txt", "a_b_.txt"},
      {"a\tb.txt", "a_b.txt"},
      {"a\xC2\x85"
       "b.txt",
       "a_b.txt"},
      {stem200 + ".txt", std::string(92, 's') + ".txt"},
      {dotted, dotted.substr(0, 96)},
      {std::string(120, 'e') + "\xE4\xB8\xAD", std::string(96, 'e')},
      {"report. ", "report"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(clean_attachment_name(input), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Staging,
                         ::testing::Values(BeneathBackend::openat2, BeneathBackend::segment_walk),
                         testing::backend_name);

}  // namespace
}  // namespace ravo::local_node_fs
