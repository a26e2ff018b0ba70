// The stream parser fed in random chunk sizes must give the same events as
// fed in one piece, and never crash on any bytes.
#include "hub_events/sse_block_parser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t step = 1 + data[0] % 17;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  ravo::hub_events::SseBlockParser whole(1 << 16), chunked(1 << 16);
  std::vector<std::string> a, b;
  bool whole_ok = whole.feed(bytes, a).ok();
  bool chunked_ok = true;
  for (size_t i = 0; i < bytes.size() && chunked_ok; i += step) {
    chunked_ok = chunked.feed(bytes.substr(i, step), b).ok();
  }
  if (whole_ok && chunked_ok && a != b) std::abort();
  return 0;
}
