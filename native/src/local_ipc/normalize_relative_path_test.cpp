#include "local_ipc/normalize_relative_path.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include <optional>
#include <string>

namespace ravo::local_ipc {
namespace {

TEST(NormalizeRelativePath, CasesTable) {
  struct Case {
    std::string input;
    std::optional<std::string> clean;  // nullopt: refused
  } cases[] = {
      // Clean-up.
      {"a/b/c", "a/b/c"},
      {"./a//b/", "a/b"},
      {"  a/b  ", "a/b"},
      {"\u00A0a/b\u3000", "a/b"},  // Unicode White_Space is trimmed too
      {"a/./b", "a/b"},
      {"a b/c d", "a b/c d"},
      // Nothing left is the empty path, not a refusal.
      {"", ""},
      {"   ", ""},
      {".", ""},
      {"./", ""},
      {"//./", std::nullopt},  // but a leading "/" is absolute
      // Absolute, home, share and drive forms.
      {"/etc/passwd", std::nullopt},
      {"//server/share", std::nullopt},
      {"~/x", std::nullopt},
      {"~", std::nullopt},
      {"C:/x", std::nullopt},
      {"c:x", std::nullopt},
      {"  C:x", std::nullopt},  // the drive test reads the trimmed text
      {"1:/x", "1:/x"},         // a digit is no drive letter
      {"ab: c", "ab: c"},       // a colon elsewhere is ordinary
      {"a b:c", "a b:c"},
      {"a: b", std::nullopt},  // a letter and a colon begin it: a drive form
      // Parent segments.
      {"a/../b", std::nullopt},
      {"..", std::nullopt},
      {"a/..", std::nullopt},
      {"..a/b..", "..a/b.."},
      {"a/...", "a/..."},
      // Backslashes and control bytes anywhere, even at the ends.
      {"a\\b", std::nullopt},
      {"a\tb", std::nullopt},
      {"a/b\n", std::nullopt},
      {"\ta/b", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"a\x7f", std::nullopt},
      {"a\u0085b", "a\u0085b"},  // C1 as UTF-8 is not a control byte here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_relative_path(c.input), c.clean) << "input: \"" << c.input << "\"";
  }
}

// The interface's path rules run the same table, so both sides refuse the
// same texts.
TEST(NormalizeRelativePath, SharedCaseTable) {
  std::ifstream file(RAVO_TESTDATA_DIR "/rel-paths.json");
  ASSERT_TRUE(file.good());
  const auto table = nlohmann::json::parse(file);
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    const auto input = c.at("input").get<std::string>();
    const std::optional<std::string> expected =
        c.at("clean").is_null() ? std::nullopt
                                : std::optional<std::string>(c.at("clean").get<std::string>());
    EXPECT_EQ(normalize_relative_path(input), expected) << "input: \"" << input << "\"";
  }
}

}  // namespace
}  // namespace ravo::local_ipc
