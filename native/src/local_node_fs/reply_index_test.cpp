/*
 * Checks which reply indexes are read, which are refused and which of their entries survive, by
 * comparing whole serialized results. The fixture gives each test its own HostileWorkdir; a test
 * writes an index to kIndex there and calls the worker directly with that node, so no session is
 * involved. Each ReplyIndex test runs once per backend listed at the bottom and expects the same
 * outcome from both. The file id rules are tested apart, without a working directory.
 */
#include "local_node_fs/reply_index.h"

#include "local_node_fs/hostile_workdir_for_tests.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ravo::local_node_fs {
namespace {

using nlohmann::json;
using testing::HostileWorkdir;

const std::string kIndex = ".ravo/local-attachments/reply-index.json";

class ReplyIndex : public testing::PerBackend {
 protected:
  void SetUp() override {
    PerBackend::SetUp();
    ASSERT_TRUE(fx.ok());
  }
  void write_index(const json& index) { fx.write(kIndex, index.dump()); }
  // Returns plain json, whose keys are sorted, so a dump of it does not show the key order that
  // write_reply_index_result produced.
  json read(std::optional<std::vector<std::string>> task_ids = std::nullopt,
            const std::string& node = "n1") {
    return write_reply_index_result(read_reply_index_worker(fx.node(), node, task_ids));
  }
  // Keys in extra replace the defaults, and the default local_node_id matches the node id that
  // read() passes.
  static json element(const std::string& path, json extra = json::object()) {
    json e = {{"local_node_id", "n1"}, {"local_rel_path", path}};
    e.update(extra);
    return e;
  }
  static json index_with(json tasks) {
    return {{"version", 1}, {"node_id", "n1"}, {"tasks", tasks}};
  }
  // Sorted the same way as the result of read(), so the two dumps can be compared as text.
  static std::string refusal(std::string_view message) {
    return json{{"matched", true}, {"ok", false}, {"tasks", json::object()}, {"error", message}}
        .dump();
  }

  HostileWorkdir fx;
};

// Adds one directory level at a time: no .ravo, no staging directory, then no index file. Each
// stage is a success with no tasks and no error key.
TEST_P(ReplyIndex, MissingPiecesAreAnEmptySuccess) {
  const std::string empty = R"({"matched":true,"ok":true,"tasks":{}})";
  EXPECT_EQ(read().dump(), empty);
  fx.mkdir(".ravo");
  EXPECT_EQ(read().dump(), empty);
  fx.mkdir(".ravo/local-attachments");
  EXPECT_EQ(read().dump(), empty);
  auto node = fx.node();
  node.workdir.reset();
  // Dumps the ordered result without going through read(), so this line also pins the key order. A
  // node without a working directory is unmatched and not ok, yet carries no error.
  EXPECT_EQ(write_reply_index_result(read_reply_index_worker(node, "n1", std::nullopt)).dump(),
            R"({"matched":false,"ok":false,"tasks":{}})");
}

TEST_P(ReplyIndex, FileRules) {
  // A valid index outside .ravo. The link rows point at it, so their refusal can only come from
  // the link and not from the content, and it survives the cleanup between rows.
  fx.write("real.json", index_with(json::object()).dump());
  struct Row {
    std::string label;
    std::function<void()> build;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"product dir link", [&] { fx.symlink(fx.x(), ".ravo"); },
       "本机回复附件索引路径存在符号链接，已拒绝读取"},
      {"staging as file", [&] { fx.write(".ravo/local-attachments", "x"); },
       "本机附件索引父目录异常，已拒绝读取"},
      {"index link inside",
       [&] {
         fx.mkdir(".ravo/local-attachments");
         fx.symlink(fx.w() / "real.json", kIndex);
       },
       "本机回复附件索引路径存在符号链接，已拒绝读取"},
      {"index hard link",
       [&] {
         fx.mkdir(".ravo/local-attachments");
         fx.hard_link(fx.w() / "real.json", kIndex);
       },
       "本机回复附件索引存在硬链接或无法确认链接数，已拒绝读取"},
      {"index fifo",
       [&] {
         fx.mkdir(".ravo/local-attachments");
         // Opening a FIFO for reading in blocking mode waits for a writer, so a reader that did so
         // would hang here instead of failing.
         fx.fifo(kIndex);
       },
       "本机回复附件索引不是普通文件，已拒绝读取"},
      {"too large", [&] { fx.write(kIndex, std::string(524289, ' ')); },
       "本机回复附件索引超过 512 KiB 上限，已拒绝读取"},
      {"not json", [&] { fx.write(kIndex, "{"); }, "本机回复附件索引 JSON 格式无效"},
      {"version 2", [&] { fx.write(kIndex, R"({"version":2,"node_id":"n1"})"); },
       "本机回复附件索引版本不受支持"},
      {"version text", [&] { fx.write(kIndex, R"({"version":"1","node_id":"n1"})"); },
       "本机回复附件索引版本不受支持"},
      {"version float", [&] { fx.write(kIndex, R"({"version":1.0,"node_id":"n1"})"); },
       "本机回复附件索引版本不受支持"},
      {"top-level array", [&] { fx.write(kIndex, "[1]"); }, "本机回复附件索引版本不受支持"},
      {"other node", [&] { fx.write(kIndex, R"({"version":1,"node_id":"n2"})"); },
       "本机回复附件索引 node_id 与目标节点不匹配"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Each row starts without .ravo. Removing a symbolic link leaves its target alone, and
    // removing the hard link brings real.json back to a single link.
    std::filesystem::remove_all(fx.w() / ".ravo");
    row.build();
    EXPECT_EQ(read().dump(), refusal(row.message));
  }
}

// Trailing spaces are valid JSON, so padding reaches 524288 bytes without changing the content.
// The "too large" row above has one byte more and is refused.
TEST_P(ReplyIndex, IndexOfExactlyTheLimitIsRead) {
  std::string text = index_with(json::object()).dump();
  text.append(524288 - text.size(), ' ');
  fx.write(kIndex, text);
  EXPECT_EQ(read()["ok"], true);
}

// Of the nine attachments of t1 three remain. "a/./b.txt" and "a//b.txt" both normalise to
// "a/b.txt", and only the first is kept; the secret, restricted, escaping and other-node entries
// are dropped. A bad optional field costs only that field: c.txt loses its id, size and mime and
// falls back to its file name, because the given name holds a tab.
TEST_P(ReplyIndex, EntriesAreCheckedAndFiltered) {
  json many = json::array();
  // Twenty useless elements use up the per-task limit, which counts elements before they are
  // checked. late.txt is the 21st and is never reached, so t2 ends up with no entries and is left
  // out.
  for (int i = 0; i < 20; ++i) many.push_back("not an object");
  many.push_back(element("late.txt"));
  write_index(index_with({
      {" t1 ",
       {{"attachments",
         {element("a/./b.txt", {{"file_id", " file-0001 "},
                                {"name", " Report "},
                                {"mime", "text/plain"},
                                {"size", 12}}),
          element("a//b.txt"),
          element(".env"),
          element(".git/config"),
          element("node_modules/x.js"),
          element("../out.txt"),
          element("c.txt", {{"file_id", "local_abc12345"},
                            {"size", -1},
                            {"mime", std::string(101, 'm')},
                            {"name", "tab\there"}}),
          element("d.txt", {{"file_id", "abc"}, {"size", 1.5}, {"local_only", false}}),
          {{"local_node_id", "other"}, {"local_rel_path", "e.txt"}}}}}},
      {"t2", {{"attachments", many}}},
      {"t3", "not an object"},
      {"  ", {{"attachments", {element("blank-key.txt")}}}},
  }));
  const json tasks = read()["tasks"];
  ASSERT_EQ(tasks.size(), 1u);
  // When the index does not send local_only, the entry that keeps its file_id gets false and
  // c.txt, whose id was rejected, gets true. d.txt also loses its id but keeps the false it sent.
  EXPECT_EQ(tasks["t1"].dump(), json::array({
                                                {{"type", "file"},
                                                 {"file_id", "file-0001"},
                                                 {"name", "Report"},
                                                 {"mime", "text/plain"},
                                                 {"size", 12},
                                                 {"local_rel_path", "a/b.txt"},
                                                 {"local_node_id", "n1"},
                                                 {"local_only", false}},
                                                {{"type", "file"},
                                                 {"name", "c.txt"},
                                                 {"local_rel_path", "c.txt"},
                                                 {"local_node_id", "n1"},
                                                 {"local_only", true}},
                                                {{"type", "file"},
                                                 {"name", "d.txt"},
                                                 {"local_rel_path", "d.txt"},
                                                 {"local_node_id", "n1"},
                                                 {"local_only", false}},
                                            })
                                    .dump());
}

TEST_P(ReplyIndex, TaskFilterAndTaskCap) {
  json tasks = json::object();
  for (int i = 0; i < 250; ++i) {
    // The zero-padded number makes the sorted key order equal the numeric order, so the cap of 200
    // keeps task-000 to task-199.
    tasks[fmt::format("task-{:03}", i)] = {{"attachments", {element("f.txt")}}};
  }
  write_index(index_with(tasks));
  const json all = read()["tasks"];
  ASSERT_EQ(all.size(), 200u);
  EXPECT_TRUE(all.contains("task-000"));
  EXPECT_TRUE(all.contains("task-199"));
  EXPECT_FALSE(all.contains("task-200"));
  // task-249 lies beyond the first 200 and is still found, so the filter applies before the cap.
  // Its blanks are trimmed, while "task-7" matches nothing because ids are compared whole and the
  // key is "task-007".
  EXPECT_EQ(read(std::vector<std::string>{" task-249 ", "task-7"})["tasks"].size(), 1u);
  // A list with only blank ids counts as no filter, not as a filter that matches nothing.
  EXPECT_EQ(read(std::vector<std::string>{" ", ""})["tasks"].size(), 200u);
  // The index's own id may carry blanks around it.
  fx.write(kIndex, R"({"version":1,"node_id":" n1 ","tasks":{}})");
  EXPECT_EQ(read()["ok"], true);
}

// Each rejected text breaks a single rule: 3 bytes is below the minimum of 8, 65 is above the
// maximum of 64, "." is outside the alphabet, and "local_abc12345" fails on its prefix alone.
TEST(ReplyAttachmentFileId, Rules) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {" abcd-123_ ", "abcd-123_"},         {"abc", std::nullopt},
      {"local_abc12345", std::nullopt},     {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), std::nullopt}, {"abcd.1234", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(reply_attachment_file_id(input), expected) << input.value_or("<none>");
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ReplyIndex,
                         ::testing::Values(BeneathBackend::openat2, BeneathBackend::segment_walk),
                         testing::backend_name);

}  // namespace
}  // namespace ravo::local_node_fs
