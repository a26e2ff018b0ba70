/*
 * Compares the plain head reader with the strict one on the same heads. For heads in the plain
 * shape both must give equal requests. For heads outside it the plain reader must answer nothing,
 * while the strict reader and the combined one must agree on whether the head can be read at all.
 */
#include "hub_http/plain_meta_reader.h"

#include "hub_http/fetch_request_reader.h"

#include <gtest/gtest.h>

namespace ravo::hub_http {
namespace {

// The plain reader never sets body, so comparing it also demands that the strict reader leaves it
// at its default for these heads.
bool same_request(const FetchRequest& a, const FetchRequest& b) {
  return a.url == b.url && a.method == b.method && a.headers == b.headers && a.body == b.body &&
         a.timeout_ms == b.timeout_ms;
}

TEST(PlainMetaReader, ReadsWhatTheStrictReaderReads) {
  // These cover white space between tokens, keys in another order, empty strings, a repeated
  // header name, both time-out spellings and a time-out of 0. The last count has 19 digits, the
  // most plain_count accepts, and is above the signed 64-bit range but within uint64_t.
  const std::string_view heads[] = {
      R"({"url":"http://127.0.0.1:8080/api/nodes","method":"GET","headers":[]})",
      " {\r\n\t\"method\" : \"POST\" ,\"headers\":[ [\"content-type\",\"application/json\"] ,"
      "[\"authorization\",\"Bearer utsv_x\"]],\"url\":\"https://hub.example/a?b=1\"}\n",
      R"({"url":"u","method":"get","headers":[["x-empty",""],["x-empty","2"]],"timeoutMs":0})",
      R"({"url":"","method":"","headers":[],"timeout_ms":1500})",
      R"({"url":"u","method":"GET","headers":[],"timeoutMs":9999999999999999999})",
  };
  for (std::string_view head : heads) {
    auto plain = read_plain_fetch_request_meta(head);
    auto strict = read_hub_fetch_request_meta_strictly(head);
    ASSERT_TRUE(plain.has_value()) << head;
    ASSERT_TRUE(strict.ok()) << head << ": " << strict.error();
    EXPECT_TRUE(same_request(*plain, *strict)) << head;
  }
  // Equal requests would not show a mistake both readers share, so one head is also checked
  // against literal values.
  auto timed = read_plain_fetch_request_meta(
      R"({"url":"u","method":"GET","headers":[["a","1"]],"timeoutMs":2500})");
  ASSERT_TRUE(timed.has_value());
  EXPECT_EQ(timed->timeout_ms, 2500u);
  EXPECT_EQ(timed->headers, (HeaderPairs{{"a", "1"}}));
}

// Every head outside the plain shape goes to the strict reader, which either
// reads it (escapes, other keys, the array form, null) or words the fault.
TEST(PlainMetaReader, LeavesEverythingElseToTheStrictReader) {
  struct Case {
    std::string_view head;
    bool strict_reads;
  };
  const Case cases[] = {
      {R"({"url":"a\/b","method":"GET","headers":[]})", true},
      {R"({"url":"caf\u00e9","method":"GET","headers":[]})", true},
      {"{\"url\":\"caf\xc3\xa9\",\"method\":\"GET\",\"headers\":[]}", true},
      {R"({"url":"u","method":"GET","headers":[],"data":"ignored"})", true},
      {R"({"url":"u","method":"GET","headers":[],"timeoutMs":null})", true},
      {R"(["u","GET",[]])", true},
      {R"({"url":"u","method":"GET","headers":[],"url":"v"})", false},
      {R"({"url":"u","method":"GET","headers":[],"timeoutMs":1,"timeout_ms":1})", false},
      {R"({"url":"u","method":"GET"})", false},
      {R"({})", false},
      {R"({"url":"u","method":"GET","headers":[],})", false},
      {R"({"url":"u","method":"GET","headers":[["a"]]})", false},
      {R"({"url":"u","method":"GET","headers":[["a","b","c"]]})", false},
      {R"({"url":"u","method":"GET","headers":[],"timeoutMs":-1})", false},
      {R"({"url":"u","method":"GET","headers":[],"timeoutMs":1.5})", false},
      {R"({"url":"u","method":"GET","headers":[],"timeoutMs":1e3})", false},
      {R"({"url":"u","method":"GET","headers":[],"timeoutMs":01})", false},
      {R"({"url":"u","method":"GET","headers":[],"timeoutMs":18446744073709551616})", false},
      {R"({"url":"u","method":"GET","headers":[]} {})", false},
      {R"({"url":"u","method":"GET","headers":[])", false},
      {"{\"url\":\"a\tb\",\"method\":\"GET\",\"headers\":[]}", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_plain_fetch_request_meta(c.head).has_value()) << c.head;
    EXPECT_EQ(read_hub_fetch_request_meta_strictly(c.head).ok(), c.strict_reads) << c.head;
    // An empty plain answer must not turn into a refusal: the combined reader has to accept the
    // same six heads as the strict one.
    EXPECT_EQ(read_hub_fetch_request_meta(c.head).ok(), c.strict_reads) << c.head;
  }
}

}  // namespace
}  // namespace ravo::hub_http
