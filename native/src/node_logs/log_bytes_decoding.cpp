/*
 * Checks log bytes by skipping ASCII in blocks and passing each longer sequence to the common
 * checker, so that text is copied only when the check fails.
 */
#include "node_logs/log_bytes_decoding.h"

#include "common/text.h"

#include <cstdint>
#include <cstring>

namespace ravo::node_logs {

bool is_valid_log_utf8(std::string_view bytes) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      // A high bit in any of the eight bytes ends the block skip; the byte loop below then finds
      // which one, so byte order does not matter.
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
    if (i == size) return true;
    const auto lead = static_cast<unsigned char>(data[i]);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // The exact rules (overlongs, surrogates, the upper limit) are the
    // common decoder's; it sees one sequence at a time here.
    if (length == 0 || i + length > size || !is_valid_utf8(bytes.substr(i, length))) return false;
    i += length;
  }
  return true;
}

std::string_view decode_log_bytes(std::string_view bytes, std::string& storage) {
  // The result points into either the caller's bytes or storage, so it must not outlive them.
  // Valid input leaves storage untouched.
  if (is_valid_log_utf8(bytes)) return bytes;
  storage = to_lossy_utf8(bytes);
  return storage;
}

}  // namespace ravo::node_logs
