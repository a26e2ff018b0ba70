/*
 * Runs one table of ids through both the yes-or-no check and the Result form, with lengths 80 and
 * 81 on either side of the limit.
 */
#include "profiles/profile_id.h"

#include <gtest/gtest.h>

namespace ravo::profiles {
namespace {

TEST(ProfileId, Rule) {
  const struct {
    // A std::string, not a C string, so the id with a NUL inside keeps all three bytes.
    std::string id;
    bool valid;
  } cases[] = {
      {std::string(80, 'a'), true},
      {std::string(81, 'a'), false},
      {"aB-9", true},
      {"0b6b2f0e-1c3d-4e5f-8a9b-0c1d2e3f4a5b", true},
      {"", false},
      {"_", false},
      {".", false},
      {"..", false},
      {"a b", false},
      {"é", false},
      {"a/b", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_profile_id(c.id), c.valid) << c.id;
    auto checked = check_profile_id(c.id);
    if (!c.valid) {
      EXPECT_EQ(checked.error(), "invalid profile id");
    }
  }
}

}  // namespace
}  // namespace ravo::profiles
