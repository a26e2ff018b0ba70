/*
 * Covers how requests are read from JSON and how run_node_resource_op caches its answers. The
 * reader tests feed texts to the parsers and compare the fault message. The command tests run
 * against a real working directory with FakeServices, whose settable clock and count of locate
 * calls show whether an answer came from the cache: a hit leaves the count unchanged.
 */
#include "local_node_fs/resource_command.h"

#include "common/json/document.h"
#include "local_node/node_identity.h"
#include "local_node_fs/file_requests.h"
#include "local_node_fs/hostile_workdir_for_tests.h"

#include <gtest/gtest.h>

namespace ravo::local_node_fs {
namespace {

using testing::FakeServices;
using testing::HostileWorkdir;

// Returns "ok" or the reader's message; the "parse: " prefix keeps broken JSON apart from a
// request the reader refused.
template <typename Reader>
std::string reading_error(Reader reader, std::string_view text) {
  auto doc = json::parse(text);
  if (doc.is_error()) return "parse: " + doc.error();
  auto read = reader(doc->root());
  return read.ok() ? "ok" : read.error();
}

// Only the inner fields, without braces, so a case can put further fields before or after them.
const std::string kSession = R"("node_id":"n1","server_url":"http://hub","token":"t")";

// Requests come as an object or as an array with the operation first. The counts in the array
// messages leave the operation out: ["read_rules","n1","s","t"] is length 3 of 4. list_files may
// omit its path in both forms, while read_file may not.
TEST(ResourceRequestReader, Faults) {
  const std::pair<std::string, std::string> cases[] = {
      {"{" + kSession + "}", "missing field `op`"},
      {R"({"op":"nope",)" + kSession + "}", "unknown variant `nope`, expected one of `read_rules`, "
                                            "`list_skills`, `read_skill`, `list_files`, "
                                            "`read_file`"},
      {R"({"op":"read_file",)" + kSession + "}", "missing field `path`"},
      {R"({"op":"read_skill",)" + kSession + "}", "missing field `name`"},
      {"{" + kSession + R"(,"op":"list_files"})", "ok"},
      {R"({"op":"read_rules","node_id":"a","node_id":"b","server_url":"s","token":"t"})",
       "duplicate field `node_id`"},
      {R"(["read_rules","n1","s","t",null])", "ok"},
      {R"(["read_rules","n1","s","t"])", "invalid length 3, expected struct variant "
                                         "LocalNodeResourceRequest::ReadRules with 4 elements"},
      {R"(["list_files","n1","s","t",null])", "ok"},
      {R"(["read_file","n1","s","t",null])", "invalid length 4, expected struct variant "
                                             "LocalNodeResourceRequest::ReadFile with 5 elements"},
      {R"("text")",
       "invalid type: string \"text\", expected internally tagged enum LocalNodeResourceRequest"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    // Compares only as much as the expected text covers, so whatever a message adds after it is
    // ignored.
    EXPECT_EQ(reading_error(read_local_node_resource_request, text).substr(0, expected.size()),
              expected);
  }
}

// In array form a field cannot be skipped. In ["n","s","t","p"] the "p" fills the fourth place,
// where the accepted rows have null, and the path is then missing. Optional fields at the end may
// be left off, so five elements suffice for a struct of six. Unknown object fields are ignored.
TEST(FileRequestReaders, Faults) {
  EXPECT_EQ(reading_error(read_node_file_path_request, "{" + kSession + "}"),
            "missing field `local_rel_path`");
  EXPECT_EQ(reading_error(read_node_file_path_request, R"(["n","s","t",null,"p"])"), "ok");
  EXPECT_EQ(reading_error(read_node_file_path_request, R"(["n","s","t","p"])"),
            "invalid length 4, expected struct LocalNodeFilePathRequest with 6 elements");
  EXPECT_EQ(reading_error(read_reply_index_request, R"(["n","s","t",null])"), "ok");
  EXPECT_EQ(reading_error(read_reply_index_request, R"(["n","s","t"])"),
            "invalid length 3, expected struct ReadLocalReplyIndexRequest with 5 elements");
  EXPECT_EQ(reading_error(read_stage_request, R"(["n","s","t",null,"f.txt"])"), "ok");
  EXPECT_EQ(reading_error(read_stage_request, R"(["n","s","t","f.txt"])"),
            "invalid length 4, expected struct StageLocalAttachmentRequest with 10 elements");
  EXPECT_EQ(reading_error(read_stage_request, "{" + kSession + R"(,"file_name":"f","extra":[1]})"),
            "ok");
}

class ResourceCommand : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fx.ok()); }
  LocalNodeResourceRequest read_file(std::string path) {
    return ReadFileRequest{"n1", "http://hub", "tok", std::nullopt, std::move(path)};
  }
  // Must stay above `fake`: members are initialised in declaration order, and `fake` is built from
  // fx.node().
  HostileWorkdir fx;
  FakeServices fake{fx.node()};
};

// Each request carries one bad field: an id of 129 bytes, a blank token, a blank server address,
// an id with a slash, an empty token. The payload has the shape of its operation but no error
// text, so the cause does not show.
TEST_F(ResourceCommand, EarlyRefusalsHaveEmptyPayloadsAndAreNotCached) {
  const LocalNodeResourceRequest requests[] = {
      ReadRulesRequest{std::string(129, 'n'), "http://hub", "tok", std::nullopt},
      ListSkillsRequest{"n1", "http://hub", " ", std::nullopt},
      ReadSkillRequest{"n1", " ", "tok", std::nullopt, "s"},
      ListFilesRequest{"a/b", "http://hub", "tok", std::nullopt, ""},
      ReadFileRequest{"n1", "http://hub", "", std::nullopt, "x"},
  };
  const std::string expected[] = {
      R"({"op":"read_rules","matched":false,"file_name":null,"exists":false,"content":"","error":null})",
      R"({"op":"list_skills","matched":false,"skills":[],"roots":[],"warnings":[],"error":null})",
      R"({"op":"read_skill","matched":false,"skill":null,"error":null})",
      R"({"op":"list_files","matched":false,"listing":null,"error":null})",
      R"({"op":"read_file","matched":false,"file":null,"error":null})",
  };
  for (std::size_t i = 0; i < std::size(requests); ++i) {
    EXPECT_EQ(run_node_resource_op(requests[i], fake.services).dump(), expected[i]);
  }
  // The same read_file payload comes back when authorisation fails and when no node is found,
  // which are the two later exits before the operation runs.
  fake.allow = false;
  EXPECT_EQ(run_node_resource_op(read_file("a.txt"), fake.services).dump(), expected[4]);
  fake.allow = true;
  fake.node.reset();
  EXPECT_EQ(run_node_resource_op(read_file("a.txt"), fake.services).dump(), expected[4]);
  EXPECT_EQ(fake.cache.size(), 0u);
}

TEST_F(ResourceCommand, ResultsAreReusedBelowSixSeconds) {
  fx.write("a.txt", "one");
  const auto first = run_node_resource_op(read_file("a.txt"), fake.services);
  EXPECT_EQ(first["file"]["content"], "one");
  fx.write("a.txt", "two");
  // At age 5 the old content is still served although the file has changed, and the node is not
  // located again.
  fake.now += 5;
  EXPECT_EQ(run_node_resource_op(read_file("a.txt"), fake.services), first);
  EXPECT_EQ(fake.locate_calls, 1);
  // Age 6 is no longer fresh, so the file is read again.
  fake.now += 1;
  EXPECT_EQ(run_node_resource_op(read_file("a.txt"), fake.services)["file"]["content"], "two");
  EXPECT_EQ(fake.locate_calls, 2);
  // The argument as sent is part of the key.
  run_node_resource_op(read_file("./a.txt"), fake.services);
  EXPECT_EQ(fake.locate_calls, 3);
}

TEST_F(ResourceCommand, RefusalsAreCachedAndTheOldestEntryIsEvicted) {
  const std::uint64_t t0 = fake.now;
  // Spelled out by hand, so this key must change together with the one built in
  // run_node_resource_op.
  const std::string oldest = local_node::access_scope_key("http://hub", "tok", std::nullopt) +
                             "|n1|file_read|node_modules/x/index.js";
  const auto refused = run_node_resource_op(read_file("node_modules/x/index.js"), fake.services);
  EXPECT_EQ(
      refused.dump(),
      R"({"op":"read_file","matched":true,"file":null,"error":"该文件位于禁止进入的目录内，不允许读取"})");
  EXPECT_EQ(fake.cache.size(), 1u);
  // lookup takes the time as an argument; passing the time of storing makes the age 0, so the
  // answer depends only on whether the entry exists.
  EXPECT_NE(fake.cache.lookup(oldest, t0), nullptr);
  // Adds 127 keys, one second apart, which fills the cache to 128 with distinct ages. f0 is stored
  // at t0 + 1 and f126 at t0 + 127. None of these files exists, and their refusals are cached too.
  for (int i = 0; i < 127; ++i) {
    fake.now += 1;
    run_node_resource_op(read_file("f" + std::to_string(i)), fake.services);
  }
  EXPECT_EQ(fake.cache.size(), 128u);
  const int before = fake.locate_calls;
  // The cache is full here, but the key is present and fresh, so the call neither locates the node
  // nor evicts.
  run_node_resource_op(read_file("f126"), fake.services);  // stored, fresh: no eviction
  EXPECT_EQ(fake.locate_calls, before);
  fake.now += 1;
  // The 129th key pushes out one entry, chosen by the earliest store time.
  run_node_resource_op(read_file("new"), fake.services);
  EXPECT_EQ(fake.cache.size(), 128u);
  // Asked at t0, where the entry would be fresh, so null means it was evicted and not merely
  // stale. f0, the next oldest, is still there, which shows that eviction stopped after one entry.
  EXPECT_EQ(fake.cache.lookup(oldest, t0), nullptr);
  EXPECT_NE(fake.cache.lookup(local_node::access_scope_key("http://hub", "tok", std::nullopt) +
                                  "|n1|file_read|f0",
                              t0 + 1),
            nullptr);
}

}  // namespace
}  // namespace ravo::local_node_fs
