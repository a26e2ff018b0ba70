/*
 * Checks the asset generator at two levels: the library functions directly on a fixture web build,
 * and the finished tool as a separate process. The library tests follow the data from the
 * directory walk through script extraction and hashing to the depfile text. The tool tests compare
 * the files of two runs and look at the exit code for a missing tree.
 */
#include "asset_gen/asset_bundle.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace ravo::asset_gen {
namespace {

namespace fs = std::filesystem;

// Computes the policy hash with GLib's own SHA-256 and Base64, so script_hashes is checked against
// a second implementation and not against itself.
std::string glib_hash(std::string_view bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

TEST(ReadDistTree, SortsBytewiseAndSkipsSourceMaps) {
  std::vector<std::string> inputs;
  auto files = read_dist_tree(RAVO_FIXTURE_DIST, &inputs);
  ASSERT_TRUE(files.ok()) << files.error();
  std::vector<std::string> paths;
  for (const DistFile& f : *files) paths.push_back(f.url_path);
  // Byte order decides here: '_' (0x5f) comes before 'a' (0x61), and "/a/" before "/as" because
  // '/' (0x2f) is below 's'.
  EXPECT_EQ(paths, (std::vector<std::string>{"/_velk/static/js/web/index-0f3a9c1d2b4e.js",
                                             "/a/b/index.html", "/assets/with space.png",
                                             "/favicon.ico", "/index.html", "/metadata.json"}));
  // The depfile inputs: every file kept and every directory, so that an added
  // file reruns the generator too.
  for (const DistFile& f : *files)
    EXPECT_NE(std::find(inputs.begin(), inputs.end(),
                        fs::absolute(fs::path(RAVO_FIXTURE_DIST) / f.url_path.substr(1)).string()),
              inputs.end())
        << f.url_path;
  // Joining the empty entry to the fixture path leaves a trailing slash, so the root is accepted
  // with or without one.
  for (const char* dir : {"", "a", "a/b", "assets", "_velk/static/js/web"}) {
    fs::path p = fs::absolute(fs::path(RAVO_FIXTURE_DIST) / dir);
    std::string s = p.string();
    if (!s.empty() && s.back() == '/') s.pop_back();
    EXPECT_TRUE(std::find(inputs.begin(), inputs.end(), s) != inputs.end() ||
                std::find(inputs.begin(), inputs.end(), s + "/") != inputs.end())
        << dir;
  }
}

TEST(ScriptHashes, CoverEveryScriptFileAndTheInlineBootScriptOnly) {
  auto files = read_dist_tree(RAVO_FIXTURE_DIST, nullptr);
  ASSERT_TRUE(files.ok());
  std::string html, chunk;
  for (const DistFile& f : *files) {
    if (f.url_path == "/index.html") html = f.bytes;
    if (f.url_path.ends_with(".js")) chunk = f.bytes;
  }
  std::vector<std::string> inline_bodies = inline_scripts(html);
  ASSERT_EQ(inline_bodies.size(), 1u);  // the module script has a src
  EXPECT_EQ(inline_bodies[0].substr(0, 4), "try{");
  // The chunk's hash comes first because "/_velk/..." sorts before "/index.html", and
  // script_hashes keeps file order.
  EXPECT_EQ(script_hashes(*files),
            (std::vector<std::string>{glib_hash(chunk), glib_hash(inline_bodies[0])}));
}

TEST(InlineScripts, TakeTheBytesBetweenTheTagAndItsEnd) {
  // Tags match in any letter case, but the body is cut from the original text, so " b " keeps its
  // spaces; a type attribute does not exclude a script.
  EXPECT_EQ(inline_scripts(
                "<SCRIPT>a</script><script src=\"/x.js\"></script><script type=m> b </script>"),
            (std::vector<std::string>{"a", " b "}));
  // Without an end tag the scan stops and yields nothing, not the rest of the document.
  EXPECT_TRUE(inline_scripts("<script>unterminated").empty());
}

TEST(Depfile, EscapesSpaces) {
  EXPECT_EQ(depfile_text("/o/x.cpp", {"/d/with space.png", "/d/a"}),
            "/o/x.cpp: \\\n  /d/with\\ space.png \\\n  /d/a\n");
}

TEST(AssetGenTool, TwoRunsWriteIdenticalBytes) {
  testing::TempDir dir;
  for (const char* out : {"one", "two"}) {
    auto run = testing::run_binary({RAVO_ASSET_GEN_BIN, "--dist", RAVO_FIXTURE_DIST, "--out-dir",
                                    (dir / out).string(), "--symbol", "t", "--quality", "5"});
    ASSERT_TRUE(run.ok()) << run.error();
    ASSERT_EQ(run->exit_code(), 0) << run->err;
  }
  // The assembly embeds the blob's path, so only the blob and the index are compared across the
  // two output directories.
  for (const char* file : {"t.bin", "t_index.cpp"}) {
    std::string a = testing::read_file(dir / "one" / file);
    EXPECT_FALSE(a.empty()) << file;
    EXPECT_EQ(a, testing::read_file(dir / "two" / file)) << file;
  }
  std::string assembly = testing::read_file(dir / "one" / "t.S");
  EXPECT_NE(assembly.find(".incbin"), std::string::npos);
  EXPECT_NE(assembly.find(".section .note.GNU-stack,\"\",@progbits"), std::string::npos);
  std::string depfile = testing::read_file(dir / "one" / "t.d");
  EXPECT_NE(depfile.find("with\\ space.png"), std::string::npos);
  // Source maps are skipped before they reach the input list, so changing one does not rerun the
  // generator.
  EXPECT_EQ(depfile.find(".map"), std::string::npos);
}

TEST(AssetGenTool, RefusesAMissingTree) {
  testing::TempDir dir;
  auto run = testing::run_binary({RAVO_ASSET_GEN_BIN, "--dist", (dir / "nope").string(),
                                  "--out-dir", dir.str(), "--symbol", "t"});
  ASSERT_TRUE(run.ok());
  // The tool has to turn the error from read_dist_tree into a failing exit code, so that a build
  // step stops here.
  EXPECT_EQ(run->exit_code(), 1);
  EXPECT_NE(run->err.find("not a directory"), std::string::npos);
}

}  // namespace
}  // namespace ravo::asset_gen
