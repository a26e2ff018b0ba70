/*
 * Walks UTF-8 text with ICU's U8_NEXT to find character boundaries. Cutting and counting step in
 * the same way, so a text cut to n characters never counts as more than n.
 */
#include "local_node_fs/truncate_chars.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace ravo::local_node_fs {

namespace {

// The byte offset after `n` characters (or the end).
std::size_t offset_after(std::string_view text, std::size_t n) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  // Stops at whichever comes first, n or the end. For "aéb" and n = 2, i goes 0, 1, 3, so the cut
  // keeps three bytes.
  for (std::size_t counted = 0; counted < n && i < length; ++counted) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    (void)c;
  }
  return static_cast<std::size_t>(i);
}

}  // namespace

std::string truncate_chars(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, offset_after(text, n)));
}

std::size_t char_count(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  std::size_t count = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    (void)c;
    ++count;
  }
  return count;
}

}  // namespace ravo::local_node_fs
