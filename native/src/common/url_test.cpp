// The case table was written by scripts/gen-url-cases.mjs from Node.js's URL.
#include "common/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace ravo::url {
namespace {

std::string cases_file() { return RAVO_URL_CASES_JSON; }

TEST(Url, AgreesWithBrowserParserOnCaseTable) {
  std::ifstream in(cases_file());
  ASSERT_TRUE(in.good()) << cases_file();
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the array
  // check below then rejects.
  auto rows = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(rows.is_array());
  // Without a minimum row count, an emptied or cut-off table would pass with the loop checking
  // next to nothing.
  ASSERT_GT(rows.size(), 50u);
  for (const auto& row : rows) {
    std::string input = row["input"].get<std::string>();
    std::optional<Url> base;
    // Indexing a const row needs the key to exist, so each row has to carry "base"; a null there
    // means the input is parsed on its own.
    if (row["base"].is_string()) {
      auto parsed_base = parse(row["base"].get<std::string>());
      ASSERT_TRUE(parsed_base.ok()) << row["base"];
      base = *parsed_base;
    }
    auto parsed = parse(input, base ? &*base : nullptr);
    std::string label = row.dump();
    if (row.contains("failure")) {
      EXPECT_FALSE(parsed.ok()) << label << " gave " << (parsed ? parsed->href() : "");
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << label;
    EXPECT_EQ(parsed->href(), row["href"].get<std::string>()) << label;
    EXPECT_EQ(parsed->origin(), row["origin"].get<std::string>()) << label;
  }
}

TEST(Url, FormUrlencode) {
  // Escaping works byte by byte: é is C3 A9 in UTF-8 and becomes two escapes. Note that "~" is
  // escaped here but kept by percent_encode_segment.
  EXPECT_EQ(form_urlencode("aZ9*-._ ~/?&=%é"), "aZ9*-._+%7E%2F%3F%26%3D%25%C3%A9");
}

TEST(Url, PercentEncodeSegmentLeavesNoSeparator) {
  EXPECT_EQ(percent_encode_segment("a/b?c#d%e f~._-"), "a%2Fb%3Fc%23d%25e%20f~._-");
}

TEST(Url, AppendQueryPair) {
  auto u = parse("https://hub/events/users/me");
  ASSERT_TRUE(u.ok());
  u->append_query_pair("network_id", "a b&c");
  EXPECT_EQ(u->href(), "https://hub/events/users/me?network_id=a+b%26c");
  // The query is no longer empty at this point, so this pair has to be joined with "&".
  u->append_query_pair("x", "1");
  EXPECT_EQ(u->href(), "https://hub/events/users/me?network_id=a+b%26c&x=1");
}

TEST(Url, OtherSchemesAreRecognisedOnly) {
  auto mail = parse("MAILTO:x@y");
  ASSERT_TRUE(mail.ok());
  EXPECT_EQ(mail->scheme(), "mailto");
  EXPECT_FALSE(mail->is_http_or_https());
  EXPECT_EQ(mail->origin(), "null");
}

}  // namespace
}  // namespace ravo::url
