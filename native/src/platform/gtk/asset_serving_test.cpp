/*
 * Checks the embedded asset table, and the serving rules built on it, against a fixture build. The
 * first test compares the table with the files on disk; the lookup test then takes the table's own
 * bytes as the expected answer. Content types and the two content security policies are checked as
 * exact strings. A second table, made from the fixture's entries without the document, covers the
 * not-found path.
 */
#include "platform/gtk/asset_serving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "testing/temp_dir.h"

namespace ravo::assets {
// Declared outside the anonymous namespace below, which would give it internal linkage and keep it
// from matching the definition elsewhere.
const AssetTable& fixture_assets();
}

namespace ravo::assets {
namespace {

namespace fs = std::filesystem;

TEST(FixtureTable, EqualsTheDistTreeByteForByte) {
  const AssetTable& table = fixture_assets();
  std::vector<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(RAVO_FIXTURE_DIST)) {
    if (!entry.is_regular_file()) continue;
    // generic_string() gives forward slashes on every platform, and the leading "/" turns the
    // relative path into the form of a table key.
    std::string rel = "/" + fs::relative(entry.path(), RAVO_FIXTURE_DIST).generic_string();
    // Source maps must be absent from the table, so they are also kept out of the count compared
    // at the end.
    if (rel.ends_with(".map")) {
      EXPECT_FALSE(table.contains(rel)) << rel;
      continue;
    }
    on_disk.push_back(rel);
    auto bytes = table.get(rel);
    ASSERT_TRUE(bytes.has_value()) << rel;
    EXPECT_EQ(*bytes, testing::read_file(entry.path())) << rel;
  }
  // The loop has found each shipped file in the table; equal counts add the other direction, that
  // the table holds no entry without a file on disk.
  EXPECT_EQ(table.entries().size(), on_disk.size());
  EXPECT_EQ(table.script_hashes().size(), 2u);  // the chunk and the inline boot script
}

TEST(ServeAsset, FollowsTheLookupOrder) {
  const AssetTable& table = fixture_assets();
  // A null `served` marks a request that must fail. "/a/b/" loses its slash, misses as "/a/b" and
  // "/a/b.html", and is answered by "/a/b/index.html". "/x/y/z" misses three times and falls
  // through to the document. "/%zz" fails before any lookup, because its escape does not decode.
  struct Case {
    const char* request;
    const char* served;
    const char* type;
  } cases[] = {
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"", "/index.html", "text/html; charset=utf-8"},
      {"/index.html", "/index.html", "text/html; charset=utf-8"},
      {"/x/y/z", "/index.html", "text/html; charset=utf-8"},
      {"/__ipc/plugin%3Awindow%7Cset_focus", "/index.html", "text/html; charset=utf-8"},
      {"/a/b/", "/a/b/index.html", "text/html; charset=utf-8"},
      {"/a/b", "/a/b/index.html", "text/html; charset=utf-8"},
      {"/assets/with%20space.png", "/assets/with space.png", "image/png"},
      {"/metadata.json", "/metadata.json", "application/json; charset=utf-8"},
      {"/favicon.ico", "/favicon.ico", "image/x-icon"},
      {"/_velk/static/js/web/index-0f3a9c1d2b4e.js", "/_velk/static/js/web/index-0f3a9c1d2b4e.js",
       "text/javascript; charset=utf-8"},
      // Source maps are not shipped: the document answers.
      {"/_velk/static/js/web/index-0f3a9c1d2b4e.js.map", "/index.html", "text/html; charset=utf-8"},
      {"/%zz", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto served = serve_asset(table, c.request);
    if (c.served == nullptr) {
      EXPECT_FALSE(served.ok()) << c.request;
      continue;
    }
    // ASSERT rather than EXPECT, since the lines below dereference the result.
    ASSERT_TRUE(served.ok()) << c.request << ": " << served.error();
    EXPECT_EQ(served->path, c.served) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
    EXPECT_EQ(served->bytes, *table.get(c.served)) << c.request;
  }
  // Pins the literal content once, because the loop above compares the table only with itself.
  EXPECT_EQ(serve_asset(table, "/metadata.json")->bytes,
            R"({"version":0,"bundler":"vite","fileMetadata":{}})");
}

TEST(ServeAsset, WithoutADocumentAMissIsNotFound) {
  const AssetTable& full = fixture_assets();
  // Leaving out one entry keeps the others in path order, which the table's binary search depends
  // on.
  std::vector<AssetEntry> kept;
  for (const AssetEntry& e : full.entries())
    if (e.path != "/index.html") kept.push_back(e);
  const AssetEntry& first = full.entries().front();
  // The table does not expose its blob. An entry's compressed bytes begin at blob + offset, so
  // taking the offset away again gives the start of the blob, against which the kept entries'
  // offsets still hold.
  const auto* blob =
      reinterpret_cast<const unsigned char*>(full.compressed(first).data() - first.offset);
  AssetEntry entries[5];
  // The constructor deduces its size from a real array, so the count is fixed at compile time. The
  // check must stop the test before the copy, which would overrun `entries` if the fixture had
  // gained a file.
  ASSERT_EQ(kept.size(), 5u);
  std::copy(kept.begin(), kept.end(), entries);
  static constexpr std::string_view kNoHashes[] = {""};
  AssetTable table(entries, blob, 1 << 20, kNoHashes);
  // The message carries the path after its leading "/" is removed. In the next line "/" is first
  // reduced to nothing and then replaced by "index.html", which is why that name appears in the
  // error.
  EXPECT_EQ(serve_asset(table, "/deep/link").error(), "asset not found: deep/link");
  EXPECT_EQ(serve_asset(table, "/").error(), "asset not found: index.html");
  EXPECT_TRUE(table.script_hashes().empty());
}

TEST(ContentTypes, NameTextTypesWithTheirCharset) {
  // The extension is lowered before the lookup, so "CSS" finds "css".
  EXPECT_EQ(content_type_for("/x.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/x.svg"), "image/svg+xml; charset=utf-8");
  EXPECT_EQ(content_type_for("/x.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/x.wasm"), "application/wasm");
  EXPECT_EQ(content_type_for("/x.mjs"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/x.ttf"), "font/ttf");
  EXPECT_EQ(content_type_for("/x.webp"), "image/webp");
  // The last dot stands before the last slash, so it belongs to the directory: the file has no
  // extension and gets the fallback type.
  EXPECT_EQ(content_type_for("/dir.v2/file"), "application/octet-stream");
}

TEST(ContentSecurityPolicy, ListsTheTableHashesAndNoEval) {
  const AssetTable& table = fixture_assets();
  std::string csp = content_security_policy(table);
  for (std::string_view hash : table.script_hashes())
    EXPECT_NE(csp.find(std::string(hash)), std::string::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  // Equal offsets mean that a hash follows 'self' directly inside script-src, not somewhere else
  // in the policy.
  EXPECT_EQ(csp.find("script-src 'self' 'sha256-"), csp.find("script-src"));
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos);
}

TEST(ContentSecurityPolicy, TheScreenFrameAloneGetsItsOwnPolicy) {
  const std::string app = content_security_policy(fixture_assets());
  struct Case {
    const char* served;
    bool frame;
  } cases[] = {
      {"/screen-frame.html", true},
      // Only the exact table key: look-alikes and the document keep the app's.
      {"/screen-frame.htm", false},
      {"/a/screen-frame.html", false},
      {"/Screen-Frame.html", false},
      {"/index.html", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(html_policy_for(c.served, app), c.frame ? screen_frame_policy() : app) << c.served;

  // A build without the frame page answers its path with the document, which
  // must keep the app's policy rather than the frame's looser one.
  auto served = serve_asset(fixture_assets(), "/screen-frame.html");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(served->path, "/index.html");
  EXPECT_EQ(html_policy_for(served->path, app), app);
}

TEST(ContentSecurityPolicy, TheScreenFrameReachesNothingAndStaysOpaque) {
  const std::string policy(screen_frame_policy());
  // Cuts one directive out of the policy, from its name up to the next ";". The last directive,
  // sandbox, has no ";" after it and runs to the end. A missing directive gives empty text, which
  // fails the comparisons below.
  auto directive = [&](std::string_view name) {
    std::size_t at = policy.find(std::string(name) + " ");
    if (at == std::string::npos) return std::string();
    std::size_t end = policy.find(';', at);
    return policy.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  EXPECT_EQ(directive("default-src"), "default-src 'none'");
  EXPECT_EQ(directive("script-src"), "script-src 'unsafe-inline'");
  EXPECT_EQ(directive("img-src"), "img-src data:");
  EXPECT_EQ(directive("base-uri"), "base-uri 'none'");
  EXPECT_EQ(directive("form-action"), "form-action 'none'");
  // Scripts without same-origin: an opaque origin however the page is opened.
  EXPECT_EQ(directive("sandbox"), "sandbox allow-scripts");
  // Searched in the whole policy, not in one directive. Without connect-src, connections fall back
  // to default-src 'none'; frame-ancestors has no such fallback, so its absence leaves the page
  // embeddable.
  for (std::string_view loose :
       {"'self'", "http:", "https:", "blob:", "unsafe-eval", "connect-src", "allow-same-origin",
        "allow-top-navigation", "allow-popups", "allow-forms", "frame-ancestors"})
    EXPECT_EQ(policy.find(loose), std::string::npos) << loose;
}

}  // namespace
}  // namespace ravo::assets
