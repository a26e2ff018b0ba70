#include "hub_http/pooled_fetch_frame.h"

#include "hub_http/fetch_request_reader.h"
#include "hub_http/http_failure.h"
#include "hub_http/status_reason.h"

#include <algorithm>

namespace ravo::hub_http {
namespace {

void append_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  // Runs of plain bytes are appended whole; only quotes, backslashes and
  // control bytes need escapes.
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      default: out += fmt::format("\\u{:04x}", c);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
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
  if (frame.size() - 4 < head_length) {
    return Error::format("{}invalid binary request frame: truncated meta", kNotSentPrefix);
  }
  auto request = parse_request_meta(std::string_view(frame).substr(4, head_length));
  if (!request) {
    return Error::format("{}invalid binary request frame: bad meta json", kNotSentPrefix);
  }
  size_t body_start = 4 + head_length;
  if (body_start < frame.size()) {
    frame.erase(0, body_start);
    request->body = std::move(frame);
  }
  return request;
}

long effective_timeout_ms(std::optional<uint64_t> requested, long default_ms) {
  if (!requested || *requested == 0) return default_ms;
  return static_cast<long>(std::clamp<uint64_t>(*requested, 1000, 900000));
}

void write_response_head(std::string& out, int status, std::string_view url,
                         const HeaderPairs& headers) {
  out += fmt::format("{{\"status\":{},\"statusText\":", status);
  append_json_string(out, status_reason(status));
  out += ",\"url\":";
  append_json_string(out, url);
  out += ",\"headers\":[";
  bool first = true;
  for (const auto& [name, value] : headers) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('[');
    append_json_string(out, name);
    out.push_back(',');
    append_json_string(out, value);
    out.push_back(']');
  }
  out += "]}";
}

}  // namespace ravo::hub_http
