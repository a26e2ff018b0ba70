// The quick frame-head reader against the strict one: whatever head the quick
// reader accepts, the strict reader accepts as the same request.
#include "hub_http/fetch_request_reader.h"
#include "hub_http/plain_meta_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  auto plain = ravo::hub_http::read_plain_fetch_request_meta(head);
  if (!plain) return 0;
  auto strict = ravo::hub_http::read_hub_fetch_request_meta_strictly(head);
  if (!strict || strict->url != plain->url || strict->method != plain->method ||
      strict->headers != plain->headers || strict->timeout_ms != plain->timeout_ms ||
      strict->body != plain->body) {
    std::abort();
  }
  return 0;
}
