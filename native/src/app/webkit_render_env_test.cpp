/*
 * Runs the choice of variables against environments held in maps, leaving the process's own
 * untouched.
 */
#include "app/webkit_render_env.h"

#include <map>

#include <gtest/gtest.h>

namespace ravo {
namespace {

TEST(WebkitRenderVariables, OnlyUnderCiAndNeverOverTheUsersValue) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no CI", {}, {}},
      {"empty CI", {{"CI", ""}}, {}},
      {"CI", {{"CI", "true"}}, {"WEBKIT_DISABLE_COMPOSITING_MODE"}},
      {"user's value", {{"CI", "1"}, {"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}}, {}},
      {"user's empty value", {{"CI", "1"}, {"WEBKIT_DISABLE_COMPOSITING_MODE", ""}}, {}},
  };
  for (const Case& c : cases) {
    // Keeps unset (nullptr) apart from set but empty (""), the difference the last case rests on;
    // the returned pointer stays valid because c.env outlives the call.
    auto lookup = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(webkit_render_variables_to_set(lookup), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace ravo
