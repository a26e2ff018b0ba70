// The strict Base64 decoder: whatever it accepts must be exactly what the
// encoder writes for the decoded bytes, and every byte string must survive an
// encode-decode round trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  ravo::Result<std::string> decoded = ravo::base64_decode(input);
  if (decoded.ok()) {
    if (ravo::base64_encode(*decoded) != input) __builtin_trap();
  } else if (decoded.error().rfind("Invalid ", 0) != 0) {
    __builtin_trap();
  }

  const std::string encoded = ravo::base64_encode(input);
  ravo::Result<std::string> back = ravo::base64_decode(encoded);
  if (!back.ok() || *back != input) __builtin_trap();
  return 0;
}
