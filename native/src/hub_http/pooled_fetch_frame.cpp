/*
 * Converts between length-framed bytes and requests or reply heads. Decoding checks the announced
 * length against the bytes present, parses the head, then turns the frame's own buffer into the
 * body. Reply heads are written straight into the caller's buffer as JSON, with strings passed
 * through one escaping routine.
 */
#include "hub_http/pooled_fetch_frame.h"

#include "hub_http/fetch_request_reader.h"
#include "hub_http/http_failure.h"
#include "hub_http/status_reason.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace ravo::hub_http {
namespace {

// The characters of a JSON string, without its quotes (which the caller
// writes together with the punctuation around them).
void append_json_escaped(std::string& out, std::string_view s) {
  // Runs of plain bytes are appended whole; only quotes, backslashes and
  // control bytes need escapes. Eight bytes are looked at together while
  // none of them does (the usual case for a whole URL or header value).
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  // A byte below n borrows when n is subtracted, which sets its high bit; ~w excludes bytes that
  // had that bit already, such as UTF-8 ones. A borrow may also mark the byte above a match, so
  // the result tells whether there is a match, not where. XOR with a repeated character turns
  // equal bytes into 0, found as below 1.
  auto any_below = [](uint64_t w, uint64_t n) { return (w - kOnes * n) & ~w & kHighs; };
  auto any_needs_escape = [&](uint64_t w) {
    return (any_below(w, 0x20) | any_below(w ^ (kOnes * '"'), 1) |
            any_below(w ^ (kOnes * '\\'), 1)) != 0;
  };
  // Start of the plain bytes not yet copied; they are appended when an escape or the end of the
  // string is reached.
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.size() - i >= 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, sizeof w);
      if (!any_needs_escape(w)) {
        // The loop's own increment adds the eighth byte.
        i += 7;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\t': out.append("\\t", 2); break;
      default: {
        // \u00XX, lower-case hex: c is below 0x20.
        const char escape[6] = {
            '\\', 'u', '0', '0', static_cast<char>('0' + (c >> 4)), "0123456789abcdef"[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(s.data() + run, s.size() - run);
}

}  // namespace

std::string encode_pooled_fetch_frame(std::string_view head, std::string_view body) {
  std::string frame;
  frame.reserve(4 + head.size() + body.size());
  auto n = static_cast<uint32_t>(head.size());
  frame.push_back(static_cast<char>(n >> 24));
  frame.push_back(static_cast<char>(n >> 16));
  frame.push_back(static_cast<char>(n >> 8));
  frame.push_back(static_cast<char>(n));
  frame.append(head);
  frame.append(body);
  return frame;
}

Result<FetchRequest> parse_request_meta(std::string_view head) {
  auto request = read_hub_fetch_request_meta(head);
  if (!request) return Error("bad meta json");
  return request;
}

Result<FetchRequest> decode_request_frame(std::string frame) {
  if (frame.size() < 4) {
    return Error::format("{}invalid binary request frame: truncated header", kNotSentPrefix);
  }
  auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(frame[i])); };
  uint64_t head_length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
  // The check above keeps size - 4 from wrapping. A 6-byte frame that announces 16 is refused
  // here, since 2 < 16.
  if (frame.size() - 4 < head_length) {
    return Error::format("{}invalid binary request frame: truncated meta", kNotSentPrefix);
  }
  auto request = parse_request_meta(std::string_view(frame).substr(4, head_length));
  if (!request) {
    return Error::format("{}invalid binary request frame: bad meta json", kNotSentPrefix);
  }
  size_t body_start = 4 + head_length;
  if (body_start < frame.size()) {
    // Must follow the parse, whose view points into this buffer. Shifting the body to the front
    // lets the request take over the buffer.
    frame.erase(0, body_start);
    request->body = std::move(frame);
  }
  return request;
}

long effective_timeout_ms(std::optional<uint64_t> requested, long default_ms) {
  if (!requested || *requested == 0) return default_ms;
  // Clamped while still unsigned 64-bit, so that a huge value is already at most 900000 when
  // narrowed to long.
  return static_cast<long>(std::clamp<uint64_t>(*requested, 1000, 900000));
}

void write_response_head(std::string& out, int status, std::string_view url,
                         const HeaderPairs& headers, size_t room_after) {
  std::string_view reason = status_reason(status);
  // The head's size when nothing needs an escape: one allocation at most.
  size_t size = 64 + reason.size() + url.size();
  // The 8 is the punctuation of a later pair: three characters before the name, three between name
  // and value, two after.
  for (const auto& [name, value] : headers) size += name.size() + value.size() + 8;
  out.reserve(out.size() + size + room_after);

  // The longest int, with its sign, takes 11 characters.
  char digits[16];
  char* digits_end = std::to_chars(digits, digits + sizeof digits, status).ptr;
  out.append("{\"status\":");
  out.append(digits, digits_end);
  out.append(",\"statusText\":\"");
  append_json_escaped(out, reason);
  out.append("\",\"url\":\"");
  append_json_escaped(out, url);
  out.append("\",\"headers\":[");
  bool first = true;
  for (const auto& [name, value] : headers) {
    out.append(first ? std::string_view("[\"") : std::string_view(",[\""));
    first = false;
    append_json_escaped(out, name);
    out.append("\",\"");
    append_json_escaped(out, value);
    out.append("\"]");
  }
  out.append("]}");
}

}  // namespace ravo::hub_http
