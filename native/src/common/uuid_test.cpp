/*
 * Generates a thousand UUIDs and checks the length, alphabet, hyphens, version and variant of
 * each, then that no two are equal.
 */
#include "common/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace ravo {
namespace {

TEST(RandomUuidV4, FormVersionVariantAndUniqueness) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    Result<std::string> id = random_uuid_v4();
    ASSERT_TRUE(id.ok()) << id.error();
    const std::string& u = *id;
    ASSERT_EQ(u.size(), 36u);
    for (std::size_t k = 0; k < u.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        ASSERT_EQ(u[k], '-') << u;
      } else {
        ASSERT_TRUE((u[k] >= '0' && u[k] <= '9') || (u[k] >= 'a' && u[k] <= 'f')) << u;
      }
    }
    // Byte 6 starts after 12 digits and 2 hyphens, at index 14; byte 8 after 16 and 3, at 19.
    EXPECT_EQ(u[14], '4') << u;
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace ravo
