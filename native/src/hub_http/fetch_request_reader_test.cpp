/*
 * Checks which JSON shapes the two request readers take, what they make of them and with which
 * message they refuse. The request tests parse the text first and hand over the root node, while
 * the frame head test passes raw text and looks at acceptance alone. The cases sit in tables, and
 * the loops print the input so that a failure names its case.
 */
#include "hub_http/fetch_request_reader.h"

#include "common/json/document.h"

#include <gtest/gtest.h>

namespace ravo::hub_http {
namespace {

// For text that parses; syntax errors belong in the frame head test, whose reader does its own
// parsing. The result owns its strings and so may outlive the local document.
Result<FetchRequest> read(std::string_view text) {
  auto document = json::parse(text);
  EXPECT_TRUE(document.ok()) << text;
  return read_hub_fetch_request(document->root());
}

TEST(HubFetchRequestReader, ObjectAndArrayForms) {
  // Covers several rules at once: keys in any order, a repeated header name kept in sequence, the
  // time-out alias and an ignored unknown key.
  auto object = read(
      R"({"headers":[["a","1"],["a","2"]],"data":[0,255,10],"method":"PUT","url":"http://h/","timeout_ms":5,"x":{}})");
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(object->url, "http://h/");
  EXPECT_EQ(object->method, "PUT");
  EXPECT_EQ(object->headers, (HeaderPairs{{"a", "1"}, {"a", "2"}}));
  // The length is needed because the first byte is zero: built from the pointer alone, the
  // expected string would be empty.
  EXPECT_EQ(object->body, std::string("\x00\xff\n", 3));
  EXPECT_EQ(object->timeout_ms, 5u);

  // An empty array is an empty body; null or absent is none.
  struct BodyCase {
    std::string_view text;
    std::optional<std::string> body;
    std::optional<std::uint64_t> timeout;
  };
  // In the last case 65 is the byte of "A" and 2500, in fifth place, is the time-out.
  for (const BodyCase& c : {
           BodyCase{R"({"url":"u","method":"GET","headers":[],"data":[]})", "", std::nullopt},
           BodyCase{R"({"url":"u","method":"GET","headers":[],"data":null})", std::nullopt,
                    std::nullopt},
           BodyCase{R"({"url":"u","method":"GET","headers":[],"timeoutMs":null})", std::nullopt,
                    std::nullopt},
           BodyCase{R"(["u","GET",[],null])", std::nullopt, std::nullopt},
           BodyCase{R"(["u","GET",[],[65],2500])", "A", 2500},
       }) {
    auto r = read(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(r->body, c.body) << c.text;
    EXPECT_EQ(r->timeout_ms, c.timeout) << c.text;
  }
}

// Messages are compared whole, so a changed `expecting` text in the reader shows up here.
TEST(HubFetchRequestReader, RefusalsCarryTheReadersMessage) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // The two time-out cases differ in key order because read_fields tests each order with its own
  // half of a condition. Both expect `timeoutMs` in the message, whichever came last.
  const Case cases[] = {
      {R"({"url":"u","url":"v","method":"GET","headers":[]})", "duplicate field `url`"},
      {R"({"url":"u","method":"GET","headers":[],"timeoutMs":1,"timeout_ms":2})",
       "duplicate field `timeoutMs`"},
      {R"({"url":"u","method":"GET","headers":[],"timeout_ms":1,"timeoutMs":2})",
       "duplicate field `timeoutMs`"},
      {R"({"url":"u","method":"GET"})", "missing field `headers`"},
      {R"({"url":5,"method":"GET","headers":[]})", "invalid type: integer `5`, expected a string"},
      {R"({"url":"u","method":"GET","headers":[],"data":[256]})",
       "invalid value: integer `256`, expected u8"},
      {R"({"url":"u","method":"GET","headers":[],"data":[-1]})",
       "invalid value: integer `-1`, expected u8"},
      {R"({"url":"u","method":"GET","headers":[],"data":"AA=="})",
       "invalid type: string \"AA==\", expected a sequence"},
      {R"({"url":"u","method":"GET","headers":[],"timeoutMs":-1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"url":"u","method":"GET","headers":[],"timeoutMs":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"url":"u","method":"GET","headers":[["a"]]})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"url":"u","method":"GET","headers":[{"a":"1"}]})",
       "invalid type: map, expected a tuple of size 2"},
      {R"({"url":"u","method":"GET","headers":[["a",1]]})",
       "invalid type: integer `1`, expected a string"},
      // The array form needs `data` (null allowed) and takes at most five.
      {R"(["u","GET",[]])", "invalid length 3, expected struct HubFetchRequest with 5 elements"},
      {R"(["u","GET",[],null,1,2])",
       "invalid length 6, expected struct HubFetchRequest with 5 elements"},
      {R"("u")", "invalid type: string \"u\", expected struct HubFetchRequest"},
  };
  for (const Case& c : cases) {
    auto r = read(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(HubFetchRequestMetaReader, ShapesOfTheFrameHead) {
  // The string under `data` would be refused in the full request form; here the key is unknown.
  // The spaces around that object are allowed too.
  const std::string_view accepted[] = {
      R"(["u","GET",[]])",
      R"(["u","GET",[],null])",
      R"( {"url":"u","method":"GET","headers":[],"data":"ignored"} )",
  };
  for (std::string_view head : accepted) {
    EXPECT_TRUE(read_hub_fetch_request_meta(head).ok()) << head;
  }
  // Five elements are one more than the head has fields, and two leave out the headers. The last
  // case gives both time-out spellings the same value: the names alone make it a duplicate.
  const std::string_view refused[] = {
      R"(["u","GET",[],null,1])",
      R"(["u","GET"])",
      R"({"url":"u","method":"GET","headers":[]} {})",
      "",
      " ",
      R"({"url":"u","method":"GET","headers":[],"timeoutMs":1,"timeout_ms":1})",
  };
  for (std::string_view head : refused) {
    EXPECT_FALSE(read_hub_fetch_request_meta(head).ok()) << head;
  }
}

}  // namespace
}  // namespace ravo::hub_http
