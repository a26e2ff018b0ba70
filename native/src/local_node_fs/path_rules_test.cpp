/*
 * Checks the name rules through tables of inputs and expected answers, plus the text helpers
 * truncate_chars and char_count. The path table goes through hidden_reason_for_path, so each row
 * exercises splitting, directory checks and name rules together. Neighbouring rows often differ in
 * one detail, which shows where a rule stops.
 */
#include "local_node_fs/path_rules.h"

#include "common/text.h"

#include <gtest/gtest.h>

namespace ravo::local_node_fs {
namespace {

struct PathCase {
  std::string rel;
  std::string workdir;
  std::optional<std::string_view> hidden;  // what hidden_reason_for_path gives
};

TEST(NameRules, SecretAndRestrictedPaths) {
  // 32 hex digits put the "_" of the rows below at index 32. The row with nothing after "_" stays
  // visible because there is no upload name to judge.
  const std::string hex32(32, 'a');
  const std::string uuid = "01234567-89ab-cdef-0123-456789abcdef";
  const PathCase cases[] = {
      {"Docs/.ENV", "/w", "secret"},
      {".env.example", "/w", std::nullopt},
      {".env.example.bak", "/w", "secret"},
      {"#auth.json#", "/w", "secret"},
      {".#auth.json", "/w", "secret"},
      {"auth.json~", "/w", "secret"},
      {"auth.json.swp", "/w", "secret"},
      {".auth.json.swp", "/w", "secret"},
      {"auth.json.bak", "/w", "secret"},
      {"my-api_key.txt", "/w", "secret"},
      {"service.privatekeys.yaml", "/w", "secret"},
      {"tokenizer.json", "/w", std::nullopt},
      {"token.py", "/w", std::nullopt},
      {"config.json", "/w", std::nullopt},
      {".ravo/config.json", "/w", "secret"},
      {"config.json", "/w/.ravo", "secret"},
      {".ravo/local-ipc.json.tmp", "/w", "secret"},
      {".ravo/local-attachments/20260101/" + hex32 + "_id_rsa", "/w", "secret"},
      {".ravo/local-attachments/20260101/" + hex32 + "_", "/w", std::nullopt},
      {".ravo/local-attachments/d/" + uuid + "_.npmrc", "/w", "secret"},
      {".ravo/other/" + hex32 + "_id_rsa", "/w", std::nullopt},  // not the staging area
      {".ravo/other/" + hex32 + "_notes", "/w", std::nullopt},
      {"x/.SSH/known_hosts", "/w", "secret"},
      {"a.txt", "/home/u/.codex/w", "secret"},
      {"a.txt", "/srv/x\\.git", "secret"},
      {"node_modules/x/index.js", "/w", "skipped"},
      {"a.txt", "/srv/node_modules/w", std::nullopt},
      {"cred.pem", "/w", "secret"},
      {".pem", "/w", "secret"},
      {"pem", "/w", std::nullopt},
      {"server.keystore", "/w", "secret"},
      {"README.md", "/w", std::nullopt},
      {"passwords.csv", "/w", "secret"},
      {"api-keys.toml", "/w", "secret"},
      {"apikeys.py", "/w", std::nullopt},
  };
  for (const PathCase& c : cases) {
    // Names the row in a failure message, since all rows share one assertion.
    SCOPED_TRACE(c.rel + " in " + c.workdir);
    const auto reason = hidden_reason_for_path(c.rel, c.workdir);
    // An empty optional on both sides counts as a match, which is how the visible paths are
    // checked.
    EXPECT_EQ(reason ? std::optional<std::string>(*reason) : std::nullopt,
              c.hidden ? std::optional<std::string>(*c.hidden) : std::nullopt);
  }
}

TEST(NameRules, SplitAndShares) {
  // Covers both separators, an empty segment, a dropped "." and a ".." that is kept, not resolved.
  EXPECT_EQ(split_path_components("A/./B\\..//c"), (std::vector<std::string>{"a", "b", "..", "c"}));
  EXPECT_TRUE(is_unc_path("//srv/share"));
  EXPECT_TRUE(is_unc_path("  \\\\srv\\share"));
  // Starts with two backslashes, yet is a local drive once the prefix is removed.
  EXPECT_FALSE(is_unc_path("\\\\?\\C:\\x"));
  EXPECT_FALSE(is_unc_path("/srv/share"));
  EXPECT_EQ(simplified_path_text("\\\\?\\C:\\x"), "C:\\x");
  // The invalid byte must come back as it was, not as a replacement character.
  EXPECT_EQ(simplified_path_text("/srv/a\xff"), "/srv/a\xff");  // bytes unchanged
}

TEST(NameRules, Extensions) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"script.sh. ", "sh"},   {"RUN.SH", "sh"},           {".bashrc", std::nullopt},
      {"name.", std::nullopt}, {"x.AppImage", "appimage"}, {"archive.tar.gz", "gz"},
      {"plain", std::nullopt}, {" a.b.. . ", "b"},
  };
  for (const auto& [name, ext] : cases) EXPECT_EQ(file_extension_of(name), ext) << name;
}

TEST(NameRules, MimeTypes) {
  // A name without a dot is looked up whole, so "md" has a type while "README" gets the default.
  const std::pair<std::string, std::string> cases[] = {
      {"photo.JPG", "image/jpeg"},
      {"archive.tar.gz", "application/gzip"},
      {"md", "text/markdown"},
      {"README", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
      {"deck.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
  };
  for (const auto& [name, mime] : cases) EXPECT_EQ(mime_for_extension(name), mime) << name;
}

TEST(TruncateChars, CountsScalarValues) {
  EXPECT_EQ(truncate_chars("中文abc", 2), "中文");
  EXPECT_EQ(truncate_chars("ab", 5), "ab");
  // The literal is split because "\xffb" would be read as one longer hex escape. The invalid byte
  // counts as one character and is kept.
  EXPECT_EQ(truncate_chars("a\xff"
                           "b",
                           2),
            "a\xff");
  EXPECT_EQ(char_count("中文\xff"), 3u);
}

}  // namespace
}  // namespace ravo::local_node_fs
