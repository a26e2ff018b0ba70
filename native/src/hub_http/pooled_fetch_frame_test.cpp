/*
 * Pins the frame layout and the exact error texts of decoding, then the time-out range and the
 * bytes of the reply head. Request frames are mostly built with the encoder, while the cases of a
 * broken length are written out byte by byte, since the encoder cannot produce them.
 */
#include "hub_http/pooled_fetch_frame.h"

#include "hub_http/status_reason.h"

#include <gtest/gtest.h>

namespace ravo::hub_http {
namespace {

std::string frame_of(std::string_view head, std::string_view body = {}) {
  return encode_pooled_fetch_frame(head, body);
}

TEST(PooledFetchFrame, EncodesBigEndianLengthHeadAndBody) {
  // 300 is 0x012c, so the length fills two bytes and a swapped byte order would show. The body
  // then starts at 4 + 300 = 304.
  std::string head(300, 'h');
  std::string frame = encode_pooled_fetch_frame(head, "BODY");
  ASSERT_EQ(frame.size(), 4 + 300 + 4);
  EXPECT_EQ(frame.substr(0, 4), std::string("\x00\x00\x01\x2c", 4));
  EXPECT_EQ(frame.substr(304), "BODY");
}

TEST(PooledFetchFrame, DecodeRefusals) {
  struct Case {
    std::string frame;
    std::string error;
  };
  const std::string prefix = "pooled_fetch/not_sent: invalid binary request frame: ";
  // Explicit lengths keep the NUL bytes, at which construction from a plain literal would stop.
  // The second frame announces 16 bytes and holds 2; the third announces 4294967295 and holds
  // none.
  std::vector<Case> cases = {
      {std::string("\x00\x00\x00", 3), prefix + "truncated header"},
      {std::string("\x00\x00\x00\x10{}", 6), prefix + "truncated meta"},
      {std::string("\xff\xff\xff\xff", 4), prefix + "truncated meta"},
      {frame_of(R"(["u","GET",[],null,1])"), prefix + "bad meta json"},
      {frame_of(R"({"url":"u","method":"GET","headers":[],"timeoutMs":1,"timeout_ms":1})"),
       prefix + "bad meta json"},
      {frame_of(R"({"url":"u","url":"v","method":"GET","headers":[]})"), prefix + "bad meta json"},
      {frame_of("   "), prefix + "bad meta json"},
      {frame_of(R"({"url":"u","method":"GET","headers":[]} x)"), prefix + "bad meta json"},
      {frame_of(R"({"url":"u","method":"GET","headers":[],"timeoutMs":-1})"),
       prefix + "bad meta json"},
      {frame_of(R"({"url":"u","method":"GET","headers":[],"timeoutMs":1.5})"),
       prefix + "bad meta json"},
      {frame_of(R"({"url":"u","method":"GET","headers":[["a"]]})"), prefix + "bad meta json"},
      {frame_of(R"({"url":"u","method":"GET"})"), prefix + "bad meta json"},
      {frame_of(R"("u")"), prefix + "bad meta json"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_request_frame(c.frame);
    ASSERT_FALSE(decoded.ok()) << c.frame;
    EXPECT_EQ(decoded.error(), c.error) << c.frame;
  }
}

TEST(PooledFetchFrame, DecodesObjectAndArrayHeads) {
  // The unknown key, even with an object as its value, is ignored, and the repeated header name
  // keeps both pairs in order.
  auto obj = decode_request_frame(frame_of(
      R"({"method":"POST","url":"http://h/x","headers":[["a","1"],["a","2"]],"timeout_ms":2500,"extra":{"k":1}})",
      "payload"));
  ASSERT_TRUE(obj.ok()) << obj.error();
  EXPECT_EQ(obj->url, "http://h/x");
  EXPECT_EQ(obj->method, "POST");
  ASSERT_EQ(obj->headers.size(), 2u);
  EXPECT_EQ(obj->headers[1], (std::pair<std::string, std::string>("a", "2")));
  EXPECT_EQ(obj->timeout_ms, 2500u);
  EXPECT_EQ(obj->body, "payload");

  auto arr = decode_request_frame(frame_of(R"(["http://h/","GET",[],null])"));
  ASSERT_TRUE(arr.ok());
  // A null time-out in the array form counts as none given.
  EXPECT_FALSE(arr->timeout_ms.has_value());
  // A head that ends the frame means no body at all, not an empty one.
  EXPECT_FALSE(arr->body.has_value());
}

TEST(PooledFetchFrame, TimeoutClamp) {
  struct Case {
    std::optional<uint64_t> requested;
    long expected;
  };
  // 1 and 999 are raised to 1000 and 5000000 is lowered to 900000, while 900000 itself stays. An
  // absent value and 0 both take the default rather than the lower bound.
  for (auto c : {Case{std::nullopt, 300000}, Case{0, 300000}, Case{1, 1000}, Case{999, 1000},
                 Case{2500, 2500}, Case{900000, 900000}, Case{5000000, 900000}}) {
    EXPECT_EQ(effective_timeout_ms(c.requested, 300000), c.expected);
  }
}

TEST(PooledFetchFrame, ResponseHeadIsCompactWithStandardPhrase) {
  struct Case {
    int status;
    std::string url;
    HeaderPairs headers;
    std::string head;
  };
  // The third URL is given its length, 23, because it contains a NUL; its final 0x7f must come out
  // unescaped. The x-long literal is split after \x1b, as the digits that follow would otherwise
  // be read as part of the hex escape.
  const Case cases[] = {
      {404,
       "http://h/a\"b\\c\x01",
       {{"x-a", "1\t2"}, {"x-a", "3"}},
       R"({"status":404,"statusText":"Not Found","url":"http://h/a\"b\\c\u0001","headers":[["x-a","1\t2"],["x-a","3"]]})"},
      {599, "http://h/", {}, R"({"status":599,"statusText":"","url":"http://h/","headers":[]})"},
      // Control bytes other than tab escape as \u00XX with lower-case hex,
      // wherever they stand in a long run of plain bytes.
      {200,
       std::string("http://h/0123456789\n\x1f\x00\x7f", 23),
       {{"x-long", "0123456789abcdef\x1b"
                   "0123456789\"\x0e"},
        {"x", "\\"}},
       R"({"status":200,"statusText":"OK","url":"http://h/0123456789\u000a\u001f\u0000)"
       "\x7f"
       R"(","headers":[["x-long","0123456789abcdef\u001b0123456789\"\u000e"],["x","\\"]]})"},
  };
  for (const auto& c : cases) {
    // The writer appends, so text already in the buffer must survive in front of the head.
    std::string head = "prefix";
    write_response_head(head, c.status, c.url, c.headers);
    EXPECT_EQ(head, "prefix" + c.head) << c.url;
  }
}

// Codes without a phrase give an empty string, not a substitute, and the reply head then carries
// an empty statusText.
TEST(StatusReason, RegistryPhrases) {
  EXPECT_EQ(status_reason(404), "Not Found");
  EXPECT_EQ(status_reason(409), "Conflict");
  EXPECT_EQ(status_reason(413), "Content Too Large");
  EXPECT_EQ(status_reason(422), "Unprocessable Content");
  EXPECT_EQ(status_reason(306), "");
  EXPECT_EQ(status_reason(418), "");
  EXPECT_EQ(status_reason(599), "");
}

}  // namespace
}  // namespace ravo::hub_http
