#include "hub_http/pooled_fetch_frame.h"

#include "hub_http/http_failure.h"
#include "hub_http/status_reason.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace ravo::hub_http {
namespace {

using nlohmann::json;

constexpr const char* kBadMeta = "bad meta json";

// Parses `text` as JSON, refusing a key repeated inside one object (nlohmann
// would keep the last one silently).
std::optional<json> parse_without_duplicate_keys(std::string_view text) {
  std::vector<std::set<std::string>> keys_per_object;
  bool duplicate = false;
  json::parser_callback_t callback = [&](int /*depth*/, json::parse_event_t event,
                                         json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        keys_per_object.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys_per_object.empty()) keys_per_object.pop_back();
        break;
      case json::parse_event_t::key:
        if (!keys_per_object.empty() && parsed.is_string() &&
            !keys_per_object.back().insert(parsed.get_ref<const std::string&>()).second) {
          duplicate = true;
        }
        break;
      default:
        break;
    }
    return true;
  };
  json value = json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
  if (duplicate || value.is_discarded()) return std::nullopt;
  return value;
}

bool read_headers(const json& value, HeaderPairs& out) {
  if (!value.is_array()) return false;
  out.reserve(value.size());
  for (const auto& pair : value) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return false;
    }
    out.emplace_back(pair[0].get_ref<const std::string&>(), pair[1].get_ref<const std::string&>());
  }
  return true;
}

bool read_timeout(const json& value, std::optional<uint64_t>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (!value.is_number_unsigned()) return false;
  out = value.get<uint64_t>();
  return true;
}

void append_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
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
  auto parsed = parse_without_duplicate_keys(head);
  if (!parsed) return Error(kBadMeta);
  const json& meta = *parsed;
  FetchRequest request;
  if (meta.is_object()) {
    auto url = meta.find("url");
    auto method = meta.find("method");
    auto headers = meta.find("headers");
    if (url == meta.end() || !url->is_string()) return Error(kBadMeta);
    if (method == meta.end() || !method->is_string()) return Error(kBadMeta);
    if (headers == meta.end() || !read_headers(*headers, request.headers)) return Error(kBadMeta);
    auto timeout = meta.find("timeoutMs");
    auto alias = meta.find("timeout_ms");
    if (timeout != meta.end() && alias != meta.end()) return Error(kBadMeta);
    if (timeout == meta.end()) timeout = alias;
    if (timeout != meta.end() && !read_timeout(*timeout, request.timeout_ms)) {
      return Error(kBadMeta);
    }
    request.url = url->get_ref<const std::string&>();
    request.method = method->get_ref<const std::string&>();
    return request;
  }
  if (meta.is_array()) {
    if (meta.size() < 3 || meta.size() > 4) return Error(kBadMeta);
    if (!meta[0].is_string() || !meta[1].is_string()) return Error(kBadMeta);
    if (!read_headers(meta[2], request.headers)) return Error(kBadMeta);
    if (meta.size() == 4 && !read_timeout(meta[3], request.timeout_ms)) return Error(kBadMeta);
    request.url = meta[0].get_ref<const std::string&>();
    request.method = meta[1].get_ref<const std::string&>();
    return request;
  }
  return Error(kBadMeta);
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
