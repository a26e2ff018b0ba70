/*
 * Turns one framed message into a request and its two transfer options. The frame is read twice:
 * here for the options in the JSON head, and by hub_http for the request itself.
 */
#include "updater/http_plugin_request.h"

#include "common/json/read.h"
#include "hub_http/http_failure.h"
#include "hub_http/pooled_fetch_frame.h"

namespace ravo::updater {

Result<HttpPluginRequest> decode_http_plugin_request(std::string frame) {
  std::string head;
  if (frame.size() >= 4) {
    // The length is big-endian: bytes 00 00 01 02 give 258.
    std::uint32_t length = (std::uint32_t(std::uint8_t(frame[0])) << 24) |
                           (std::uint32_t(std::uint8_t(frame[1])) << 16) |
                           (std::uint32_t(std::uint8_t(frame[2])) << 8) | std::uint8_t(frame[3]);
    // The size check above keeps the subtraction from wrapping; a length past the end leaves head
    // empty.
    if (length <= frame.size() - 4) head = frame.substr(4, length);
  }
  HttpPluginRequest request;
  // This moves frame away, so head has to be copied out before it.
  request.fetch = TRY(hub_http::decode_request_frame(std::move(frame)));
  const Error bad_meta(std::string(hub_http::kNotSentPrefix) + "bad meta json");
  auto doc = json::parse(head);
  if (!doc.ok()) return bad_meta;
  // A missing key, or one whose last value is null, gives none; otherwise a repeated key is
  // refused, as is a value above limit.
  auto number = [&](std::string_view key, long limit) -> Result<std::optional<long>> {
    auto values = json::find_members(doc->root(), key);
    if (values.empty() || values.back()->is_null()) return std::optional<long>();
    if (values.size() > 1) return bad_meta;
    auto n = json::read_value<json::U32Count>(*values[0]);
    if (!n.ok() || *n > static_cast<std::uint64_t>(limit)) {
      return bad_meta;
    }
    return std::optional<long>(static_cast<long>(*n));
  };
  request.max_redirections = TRY(number("maxRedirections", 1000));
  // A timeout of 0 is accepted but keeps the default of 10000 ms.
  if (auto connect = TRY(number("connectTimeout", 900000)); connect && *connect > 0) {
    request.connect_timeout_ms = *connect;
  }
  return request;
}

}  // namespace ravo::updater
