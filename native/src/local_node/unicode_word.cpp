/*
 * Decodes the code points on either side of a byte offset with ICU and decides whether a Unicode
 * word boundary lies there. The ends of the text and ill-formed bytes both decode to none, which
 * counts as a non-word character.
 */
#include "local_node/unicode_word.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ravo::local_node {

bool is_unicode_word_character(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
           cp == '_';
  }
  const auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  // The mask covers the general categories for marks, decimal digits and connector punctuation.
  if ((U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0) return true;
  return u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL) != 0;
}

// ICU's macros index with int32_t; looking at no more than four bytes around
// `pos` keeps them valid for texts of any length.
std::optional<char32_t> code_point_before(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos > text.size()) return std::nullopt;
  const std::size_t window = std::min<std::size_t>(pos, 4);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + pos - window);
  auto i = static_cast<int32_t>(window);
  UChar32 c = 0;
  // Steps `i` back from the window's end, never below 0, and makes `c` negative for ill-formed
  // bytes.
  U8_PREV(bytes, 0, i, c);
  if (c < 0) return std::nullopt;
  return static_cast<char32_t>(c);
}

namespace {

// The code point at `pos` and its byte length; c < 0 when ill-formed.
std::pair<UChar32, std::size_t> decode_at(std::string_view text, std::size_t pos) {
  // Callers must ensure pos < text.size(); U8_NEXT reads at least one byte.
  const auto window = static_cast<int32_t>(std::min<std::size_t>(text.size() - pos, 4));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + pos);
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, i, window, c);
  return {c, static_cast<std::size_t>(i)};
}

}  // namespace

std::optional<char32_t> code_point_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto [c, length] = decode_at(text, pos);
  if (c < 0) return std::nullopt;
  return static_cast<char32_t>(c);
}

// Between "k" and "é" this is false, though an ASCII `\b` would hold there.
bool is_unicode_word_boundary(std::string_view text, std::size_t pos) {
  const auto before = code_point_before(text, pos);
  const auto after = code_point_at(text, pos);
  const bool word_before = before && is_unicode_word_character(*before);
  const bool word_after = after && is_unicode_word_character(*after);
  return word_before != word_after;
}

std::size_t code_point_length_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 1;
  const auto [c, length] = decode_at(text, pos);
  // U8_NEXT may step over several bytes of a broken sequence, so its length is not used. The
  // result is at least 1, which keeps a search moving.
  return c < 0 ? 1 : length;
}

}  // namespace ravo::local_node
