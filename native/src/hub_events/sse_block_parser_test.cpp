/*
 * Feeds byte chunks to SseBlockParser and compares the serialised events that come out, covering
 * block ends, line ends, split input and text that is not JSON. Further tests call sse_block_event
 * directly for the nesting limit, and check the scanning cost and the pending limit. Events gather
 * in a vector owned by the caller, so they outlive a parser that fails.
 */
#include "hub_events/sse_block_parser.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ravo::hub_events {
namespace {

// One parser takes all chunks, so state carries over between them. Text left without a block end
// disappears with the parser.
std::vector<std::string> feed_all(const std::vector<std::string>& chunks,
                                  size_t limit = kDefaultSsePendingLimit) {
  SseBlockParser parser(limit);
  std::vector<std::string> events;
  for (const auto& c : chunks) EXPECT_TRUE(parser.feed(c, events).ok());
  return events;
}

TEST(SseBlockParser, BlocksToEvents) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> events;
  };
  // In the case split across chunks, 17 bytes are pending before the last "\n". The search resumes
  // at offset 14, three bytes back, and so finds the "\n\n" at 16 that spans two chunks.
  std::vector<Case> cases = {
      {"json object re-serialised with sorted keys",
       {"data: {\"b\":1,\"a\":2}\n\n"},
       {R"({"a":2,"b":1})"}},
      {"two data lines joined by LF",
       {"data: 1\ndata: 2\n\n"},
       {R"({"_raw":"1\n2","type":"unknown"})"}},
      {"other fields and comments ignored",
       {": hi\nevent: x\nid: 3\nretry: 5\ndata: [1]\n\n"},
       {"[1]"}},
      {"comment only gives nothing", {": keepalive\n\n"}, {}},
      {"empty data gives nothing", {"data:\n\n", "data:   \n\n"}, {}},
      {"CRLF lines",
       {"data: \"a\"\r\ndata: \"b\"\r\n\r\n"},
       {R"({"_raw":"\"a\"\n\"b\"","type":"unknown"})"}},
      {"CRLF block end alone cuts", {"data: 7\r\n\r\ndata: 8\r\n\r\n"}, {"7", "8"}},
      // Cut at "\n\n": the block ends in a CR with no LF after it, which stays.
      {"final lone CR stays", {"data: x\r\n\n"}, {R"({"_raw":"x\r","type":"unknown"})"}},
      {"split across chunks", {"da", "ta: {\"k\"", ":tr", "ue}\n", "\n"}, {R"({"k":true})"}},
      {"split multibyte character", {"data: \"\xE2\x82", "\xAC\"\n\n"}, {"\"\xE2\x82\xAC\""}},
      {"invalid bytes become U+FFFD", {"data: \"\xFF\"\n\n"}, {"\"\xEF\xBF\xBD\""}},
      {"unicode white space after data:", {"data:\xE3\x80\x80\t 5\n\n"}, {"5"}},
      {"case-sensitive field name", {"Data: 1\n\n"}, {}},
      {"unterminated block dropped", {"data: 1\n"}, {}},
      {"data without space", {"data:null\n\n"}, {"null"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed_all(c.chunks), c.events) << c.what;
  }
}

TEST(SseBlockParser, DepthLimit) {
  // The depth check fails only above 127, so 127 brackets are parsed and dumped unchanged, while
  // the 128th makes the whole text come back as _raw.
  std::string deep127 = std::string(127, '[') + std::string(127, ']');
  std::string deep128 = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(sse_block_event("data: " + deep127), deep127);
  EXPECT_EQ(sse_block_event("data: " + deep128),
            R"({"_raw":")" + deep128 + R"(","type":"unknown"})");
  // Brackets inside strings do not count.
  std::string in_string = "[\"" + std::string(200, '[') + "\"]";
  EXPECT_EQ(sse_block_event("data: " + in_string), in_string);
}

TEST(SseBlockParser, LargeBlockInTinyChunksIsLinear) {
  std::string block = "data: \"" + std::string(1 << 20, 'x') + "\"\n\n";
  SseBlockParser parser;
  std::vector<std::string> events;
  auto start = std::chrono::steady_clock::now();
  // Each call rescans only the last few bytes. Searching from the start every time would visit
  // about 2^39 bytes in total and miss the time limit.
  for (char c : block) ASSERT_TRUE(parser.feed(std::string_view(&c, 1), events).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(events.size(), 1u);
  // The 2^20 letters plus the two quotes of the JSON string.
  EXPECT_EQ(events[0].size(), (1u << 20) + 2);
}

TEST(SseBlockParser, PendingOverflowEndsTheStream) {
  SseBlockParser parser(64 * 1024);
  std::vector<std::string> events;
  // Complete blocks are cut before the size check, so only the 61440 letters count against 65536.
  // The next 8192 make 69632, which is too many.
  EXPECT_TRUE(parser.feed("data: 1\n\n" + std::string(60 * 1024, 'a'), events).ok());
  auto over = parser.feed(std::string(8 * 1024, 'b'), events);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "event stream block exceeds 64 KiB");
  EXPECT_EQ(events, std::vector<std::string>{"1"});
  // One byte over the default limit; exactly 8 MiB would still pass. A limit in whole MiB is also
  // worded in MiB.
  EXPECT_EQ(SseBlockParser().feed(std::string(8 * 1024 * 1024 + 1, 'c'), events).error(),
            "event stream block exceeds 8 MiB");
}

}  // namespace
}  // namespace ravo::hub_events
