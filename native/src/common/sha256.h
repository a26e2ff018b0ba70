// SHA-256 digests as the node rules use them: the access scope and the
// socket names of local nodes are lower-case hexadecimal digests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ravo {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// Lower-case hexadecimal, two digits per byte, in order.
std::string lower_hex(const std::uint8_t* bytes, std::size_t size);

// The 64-digit lower-case hexadecimal digest of `bytes`.
std::string sha256_hex(std::string_view bytes);

}  // namespace ravo
