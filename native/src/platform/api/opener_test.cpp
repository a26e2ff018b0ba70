/*
 * Feeds accepted and refused links to check_openable_url and compares the full error text.
 */
#include "platform/api/opener.h"

#include <gtest/gtest.h>

namespace ravo::platform {
namespace {

TEST(CheckOpenableUrl, OnlyWebMailAndPhoneLinks) {
  for (const char* url : {"https://example.org/a?b", "http://localhost:9200/", "mailto:a@b.c",
                          "tel:+123", "HTTPS://EXAMPLE.ORG"}) {
    EXPECT_TRUE(check_openable_url(url).ok()) << url;
  }
  // Near misses are included: one slash short, a leading space, an empty string and a scheme that
  // merely begins with http.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://host/", "https:/x",
                          "", "steam://run/1", " https://example.org", "httpx://a"}) {
    auto r = check_openable_url(url);
    ASSERT_TRUE(r.is_error()) << url;
    EXPECT_EQ(r.error(), std::string("Not allowed to open url ") + url);
  }
}

}  // namespace
}  // namespace ravo::platform
