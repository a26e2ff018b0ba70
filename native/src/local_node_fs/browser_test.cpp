/*
 * Checks directory listings and text previews through list_node_dir and read_node_text_file, then
 * the ordering and redaction helpers by direct calls. The Browser tests build a small tree in the
 * fixture's working directory, call one function on it and compare the JSON, down to which keys
 * are left out. They run once for each beneath backend. The two plain tests at the end pass values
 * in and need no files.
 */
#include "local_node_fs/browser.h"

#include "local_node_fs/hostile_workdir_for_tests.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ravo::local_node_fs {
namespace {

using nlohmann::ordered_json;
using testing::HostileWorkdir;

class Browser : public testing::PerBackend {
 protected:
  // The base SetUp comes first, and a fatal failure here keeps the test body from running on a
  // half-built tree.
  void SetUp() override {
    PerBackend::SetUp();
    ASSERT_TRUE(fx.ok());
  }
  std::string error_of(const ordered_json& r) {
    return r["error"].is_null() ? "" : r["error"].get<std::string>();
  }
  HostileWorkdir fx;
};

// Keeps the order of the listing, so comparing the result checks the sorting as well as the set of
// names.
std::vector<std::string> names(const ordered_json& listing) {
  std::vector<std::string> out;
  for (const auto& e : listing["entries"]) out.push_back(e["name"]);
  return out;
}

TEST_P(Browser, ListingOrderAndMarks) {
  for (const char* f : {".env", "B.txt", "a.txt", "b.txt"}) fx.write(std::string("box/") + f, "x");
  fx.mkdir("box/node_modules");
  fx.mkdir("box/src");
  fx.mkdir("box/.git");
  // The link leads to a directory but is listed by its own type, so it sorts among the files.
  fx.symlink(fx.w() / "box/src", "box/link");
  const auto r = list_node_dir(fx.node(), "box");
  ASSERT_TRUE(r["error"].is_null()) << r.dump();
  // Directories lead. Among the rest '.' precedes letters, a.txt precedes B.txt because case is
  // folded, and B.txt precedes b.txt because the folded tie falls back to bytes, 0x42 before 0x62.
  EXPECT_EQ(names(r["listing"]), (std::vector<std::string>{".git", "node_modules", "src", ".env",
                                                           "a.txt", "B.txt", "b.txt", "link"}));
  const auto& e = r["listing"]["entries"];
  EXPECT_EQ(e[0]["hidden_reason"], "secret");
  EXPECT_EQ(e[0]["no_descend"], true);
  EXPECT_EQ(e[1]["hidden_reason"], "skipped");
  EXPECT_EQ(e[1]["no_descend"], true);
  // An ordinary entry leaves these keys out instead of holding null or false. Indexing a const
  // JSON object with an absent key is undefined, hence contains.
  EXPECT_FALSE(e[2].contains("hidden_reason"));
  EXPECT_FALSE(e[2].contains("no_descend"));
  EXPECT_EQ(e[3]["hidden_reason"], "secret");
  // A credential file is listed, but not even its size is given.
  EXPECT_FALSE(e[3].contains("size"));
  EXPECT_EQ(e[4]["size"], 1);
  EXPECT_EQ(e[7]["type"], "symlink");
  EXPECT_FALSE(e[7].contains("size"));
  EXPECT_EQ(r["listing"]["path"], "box");
}

TEST_P(Browser, ListingRefusals) {
  fx.mkdir("node_modules");
  fx.mkdir(".git");
  fx.write("plain.txt", "x");
  fx.symlink(fx.x(), "out");
  const std::pair<std::string, std::string> cases[] = {
      {"../x", "目录路径不合法，仅允许浏览节点工作目录以内的相对路径"},
      {"/etc", "目录路径不合法，仅允许浏览节点工作目录以内的相对路径"},
      {"node_modules", "该目录为跳过目录，不允许进入浏览"},
      {".git", "该目录属于敏感凭据目录，不允许浏览"},
      {"out", "目标目录不存在或指向工作目录外部（符号链接已拦截）"},
      {"missing", "目标目录不存在或指向工作目录外部（符号链接已拦截）"},
      {"plain.txt", "目标不是可浏览的目录，请返回上一级重试"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    const auto r = list_node_dir(fx.node(), path);
    // Comparing the dump also fixes the key order and the explicit null listing. The link to the
    // outside and the missing name share one message, so the reply does not tell them apart.
    EXPECT_EQ(
        r.dump(),
        ordered_json(
            {{"op", "list_files"}, {"matched", true}, {"listing", nullptr}, {"error", message}})
            .dump());
  }
  for (const std::string root : {"", "."}) {
    const auto r = list_node_dir(fx.node(), root);
    EXPECT_EQ(r["listing"]["path"], "");
  }
}

TEST_P(Browser, BigListingAndTimesBeforeTheEpoch) {
  // One more than kListingMaxEntries: 500 entries come back, while total still reports 501.
  for (int i = 0; i < 501; ++i) fx.write("many/f" + std::to_string(i), "");
  // The pair is access time, then modification time, both five seconds before 1970. In sorted
  // order f0 is entry 0 and f1 is entry 1, so just the first loses its mtime.
  const struct timespec before_epoch[2] = {{-5, 0}, {-5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (fx.w() / "many/f0").c_str(), before_epoch, AT_SYMLINK_NOFOLLOW),
            0);
  const auto r = list_node_dir(fx.node(), "many");
  EXPECT_EQ(r["listing"]["entries"].size(), 500u);
  EXPECT_EQ(r["listing"]["truncated"], true);
  EXPECT_EQ(r["listing"]["total"], 501);
  EXPECT_FALSE(r["listing"]["entries"][0].contains("mtime"));
  EXPECT_TRUE(r["listing"]["entries"][1].contains("mtime"));
}

TEST_P(Browser, Previews) {
  // The limit is inclusive: 262144 bytes are shown as text, and one byte more gives too_large with
  // a size but no content.
  fx.write("exact.txt", std::string(262144, 'a'));
  fx.write("over.txt", std::string(262145, 'a'));
  // The explicit length 3 keeps the bytes after the NUL, which would otherwise end the literal.
  fx.write("nul.bin", std::string("a\0b", 3));
  fx.write("latin.bin", "\xff\xfe");
  // Covers three rules at once: CR LF becomes LF, the canary value is redacted, and a CR without
  // LF stays.
  fx.write("crlf.txt", "one\r\nkey " + fx.canary() + "\r\nlone\rcr\n");
  fx.mkdir("dir");
  fx.symlink(fx.w() / "crlf.txt", "link.txt");
  const auto node = fx.node();
  EXPECT_EQ(read_node_text_file(node, "exact.txt")["file"]["kind"], "text");
  const auto over = read_node_text_file(node, "over.txt");
  EXPECT_EQ(over["file"]["kind"], "too_large");
  EXPECT_EQ(over["file"]["size"], 262145);
  EXPECT_FALSE(over["file"].contains("content"));
  EXPECT_EQ(read_node_text_file(node, "nul.bin")["file"]["kind"], "binary");
  EXPECT_EQ(read_node_text_file(node, "latin.bin")["file"]["kind"], "binary");
  EXPECT_EQ(read_node_text_file(node, "crlf.txt")["file"]["content"],
            "one\nkey [REDACTED]\nlone\rcr\n");

  // A credential name is an answer with its own kind, not an error, and it carries neither size
  // nor content.
  EXPECT_EQ(
      read_node_text_file(node, ".env").dump(),
      R"({"op":"read_file","matched":true,"file":{"path":".env","name":".env","kind":"secret","hidden_reason":"secret"},"error":null})");
  // link.txt points to a readable file inside the working directory and is refused all the same.
  const std::pair<std::string, std::string> refusals[] = {
      {"", "文件路径不合法，仅允许查看工作目录以内的文件"},
      {"../x/canary.txt", "文件路径不合法，仅允许查看工作目录以内的文件"},
      {"node_modules/x/index.js", "该文件位于禁止进入的目录内，不允许读取"},
      {"dir", "该条目不是可预览的普通文件"},
      {"link.txt", "文件不存在或指向工作目录外部（符号链接已拦截）"},
      {"missing.txt", "文件不存在或指向工作目录外部（符号链接已拦截）"},
  };
  for (const auto& [path, message] : refusals) {
    SCOPED_TRACE(path);
    const auto r = read_node_text_file(node, path);
    EXPECT_TRUE(r["file"].is_null());
    EXPECT_EQ(r["error"], message);
  }
}

TEST(ListingOrder, FoldedThenRaw) {
  const auto entry = [](std::string name, std::string type) {
    ListingEntry e;
    e.name = std::move(name);
    e.type = std::move(type);
    return e;
  };
  EXPECT_TRUE(compare_listing_entries(entry("z", "dir"), entry("a", "file")));
  EXPECT_TRUE(compare_listing_entries(entry("ab", "file"), entry("abc", "file")));
  // Equal after folding, so raw bytes decide; in the next check folding decides, since raw bytes
  // would put B before a.
  EXPECT_TRUE(compare_listing_entries(entry("B", "file"), entry("b", "file")));
  EXPECT_TRUE(compare_listing_entries(entry("a", "file"), entry("B", "file")));
  // Bytes above 0x7F sort after ASCII, as unsigned values.
  EXPECT_TRUE(compare_listing_entries(entry("z", "file"), entry("\xC3\xA9", "file")));
  // Equal entries must compare false, as the strict weak ordering of a sort demands.
  EXPECT_FALSE(compare_listing_entries(entry("b", "file"), entry("b", "file")));
}

TEST(RedactTextContent, LinesAreRedactedOneByOne) {
  const std::vector<std::string> secrets = {"s3cr3t-value"};
  EXPECT_EQ(redact_text_content(secrets, "a s3cr3t-value\r\nb\n"), "a [REDACTED]\nb\n");
  // The cut applies to each line: 4100 characters shrink to 4000 plus the marker, and the
  // following line is untouched.
  const std::string long_line(4100, 'x');
  const std::string out = redact_text_content(secrets, long_line + "\nnext");
  EXPECT_EQ(out, std::string(4000, 'x') + " …(截断)\nnext");
}

INSTANTIATE_TEST_SUITE_P(Backends, Browser,
                         ::testing::Values(BeneathBackend::openat2, BeneathBackend::segment_walk),
                         testing::backend_name);

}  // namespace
}  // namespace ravo::local_node_fs
