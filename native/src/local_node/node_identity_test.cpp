#include "local_node/node_identity.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

namespace ravo::local_node {
namespace {

EnvironmentLookup env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(LocalHomeDir, HomeDecidesWhenSet) {
  EXPECT_EQ(local_home_dir(env({{"HOME", "/home/u"}, {"USERPROFILE", "/other"}})), "/home/u");
  // A set but unusable HOME is not replaced by USERPROFILE.
  EXPECT_EQ(local_home_dir(env({{"HOME", ""}, {"USERPROFILE", "/other"}})), std::nullopt);
  EXPECT_EQ(local_home_dir(env({{"HOME", "rel/home"}, {"USERPROFILE", "/other"}})), std::nullopt);
  EXPECT_EQ(local_home_dir(env({{"USERPROFILE", "/other"}})), "/other");
  EXPECT_EQ(local_home_dir(env({{"USERPROFILE", "C:\\Users\\u"}})), std::nullopt);
  EXPECT_EQ(local_home_dir(env({})), std::nullopt);
  // Raw bytes: neither trimmed nor decoded.
  EXPECT_EQ(local_home_dir(env({{"HOME", "/h\xff "}})), "/h\xff ");
}

TEST(ValidateNodeId, Rules) {
  struct Case {
    std::string input;
    std::optional<std::string> accepted;
  } cases[] = {
      {"node-1", "node-1"},
      {"  node-1 \u3000", "node-1"},
      {std::string(128, 'a'), std::string(128, 'a')},
      {" " + std::string(128, 'a') + " ", std::string(128, 'a')},
      {std::string(129, 'a'), std::nullopt},
      {[] {
         std::string s;
         for (int i = 0; i < 43; ++i) s += "中";
         return s;
       }(),
       std::nullopt},
      {".", "."},
      {"a.b", "a.b"},
      {"..", std::nullopt},
      {"a..b", std::nullopt},
      {"a/b", std::nullopt},
      {"a\\b", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"a b", std::nullopt},
      {"a\u00A0b", std::nullopt},
      {"a\u0085b", std::nullopt},
      {"a\u0001b", std::nullopt},
      {"a\u009Fb", std::nullopt},
      {"a\u2028b", std::nullopt},  // White_Space
      {"", std::nullopt},
      {"    ", std::nullopt},
      {"a\xff", std::nullopt},  // not UTF-8
      {"节点", "节点"},
  };
  for (const auto& c : cases) {
    auto result = validate_node_id(c.input);
    if (c.accepted) {
      ASSERT_TRUE(result.ok()) << c.input;
      EXPECT_EQ(*result, *c.accepted);
    } else {
      ASSERT_FALSE(result.ok()) << c.input;
      EXPECT_EQ(result.error(), "invalid node_id");
    }
  }
}

// The interface refuses the same ids before any native call; both suites run
// this table.
TEST(ValidateNodeId, SharedCaseTable) {
  std::ifstream file(RAVO_TESTDATA_DIR "/node-ids.json");
  ASSERT_TRUE(file.good());
  const auto table = nlohmann::json::parse(file);
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    const auto input = c.at("input").get<std::string>();
    auto result = validate_node_id(input);
    if (c.at("id").is_null()) {
      EXPECT_FALSE(result.ok()) << input;
    } else {
      ASSERT_TRUE(result.ok()) << input;
      EXPECT_EQ(*result, c.at("id").get<std::string>());
    }
  }
}

TEST(AccessScopeKey, KnownVectorsAndNormalisation) {
  const std::string base = access_scope_key(" http://127.0.0.1:3000/// ", " tok-123 ", "  ");
  EXPECT_EQ(base, "914d3a12d9da378c2433a1dde16b606157179fbc2d73678bc78d5f5b9d858616");
  EXPECT_EQ(access_scope_key(" http://127.0.0.1:3000/// ", " tok-123 ", " net-1 "),
            "e7eb56e0688969fbf43aebdf5f35874c433f7068d77b25118b91b42a38d9645d");

  // Trailing slashes, surrounding blanks and blank or absent networks agree.
  EXPECT_EQ(access_scope_key("http://127.0.0.1:3000", "tok-123", std::nullopt), base);
  EXPECT_EQ(access_scope_key("http://127.0.0.1:3000/", "tok-123", ""), base);
  EXPECT_EQ(access_scope_key("http://127.0.0.1:3000", "tok-123", " net-1"),
            access_scope_key("http://127.0.0.1:3000", "tok-123", "net-1 "));
  // The text is neither parsed nor case-folded, and whitespace before the
  // slashes stays.
  EXPECT_NE(access_scope_key("HTTP://127.0.0.1:3000", "tok-123", std::nullopt), base);
  EXPECT_NE(access_scope_key("http://127.0.0.1:3000 /", "tok-123", std::nullopt), base);
  EXPECT_NE(access_scope_key("http://127.0.0.1:3000", "tok-124", std::nullopt), base);
  EXPECT_EQ(base.size(), 64u);
}

}  // namespace
}  // namespace ravo::local_node
