// Base64 with the standard alphabet (A–Z, a–z, 0–9, "+", "/") and "=" padding.
//
// The decoder is strict: it accepts exactly the texts the encoder produces
// (canonical padding, zero unused bits, nothing outside the alphabet), so a
// decoded payload always re-encodes to the text it came from. Its reasons are
// shown to the interface as they are:
//   "Invalid symbol {byte}, offset {offset}."
//   "Invalid input length: {length}"
//   "Invalid padding"
//   "Invalid last symbol {byte}, offset {offset}."
// with the byte in decimal and the offset counted from 0.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo {

std::string base64_encode(std::string_view bytes);

Result<std::string> base64_decode(std::string_view text);

}  // namespace ravo
