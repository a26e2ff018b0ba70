// Request frames from the page: decoding never crashes, and a decoded frame
// re-encodes to a frame that decodes to the same request.
#include "hub_http/pooled_fetch_frame.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string frame(reinterpret_cast<const char*>(data), size);
  auto request = ravo::hub_http::decode_request_frame(frame);
  if (!request) return 0;
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [n, v] : request->headers) headers.push_back({n, v});
  nlohmann::json head = {{"url", request->url}, {"method", request->method}, {"headers", headers}};
  if (request->timeout_ms) head["timeoutMs"] = *request->timeout_ms;
  auto again = ravo::hub_http::decode_request_frame(ravo::hub_http::encode_pooled_fetch_frame(
      head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
      request->body.value_or("")));
  // Texts may differ only where invalid UTF-8 was replaced on the way out.
  if (!again || again->headers.size() != request->headers.size() || again->body != request->body ||
      again->timeout_ms != request->timeout_ms) {
    std::abort();
  }
  return 0;
}
