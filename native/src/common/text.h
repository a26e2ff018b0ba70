// UTF-8 text helpers that work by code point.
//
// Input may be arbitrary bytes (file names, environment values); invalid
// sequences are never dropped silently, only where a function says so.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace ravo {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Unicode White_Space: U+0009–000D, 0020, 0085, 00A0, 1680, 2000–200A, 2028,
// 2029, 202F, 205F, 3000.
bool is_unicode_white_space(char32_t cp);

// Control characters: U+0000–001F and U+007F–009F.
bool is_control_character(char32_t cp);

// Removes leading and trailing White_Space code points. Trimming stops at the
// first byte that does not start a well-formed sequence.
std::string_view trim_white_space(std::string_view text);

// True when nothing but White_Space remains after trimming.
bool is_blank(std::string_view text);

// Drops every control character (by code point, so U+0085 as C2 85 goes but a
// lone 0x85 byte stays, being no character at all).
std::string remove_control_characters(std::string_view text);

// Replaces each maximal invalid subsequence with one U+FFFD, the same result
// nlohmann's dump gives with error_handler_t::replace.
std::string to_lossy_utf8(std::string_view bytes);

// Byte-wise comparison folding only ASCII letters.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// `text` with the ASCII letters lowered and every other byte as it is (no
// locale: GTK sets one from the environment).
std::string ascii_lowercase(std::string_view text);
void ascii_lowercase_in_place(std::string& text);

// Whether any of `needles` occurs in `text` (byte-wise).
bool contains_any(std::string_view text, std::span<const std::string_view> needles);
inline bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  return contains_any(text, std::span(needles.begin(), needles.size()));
}

// Not empty, and nothing but the ASCII digits 0-9 (no sign, no space).
bool is_ascii_digits(std::string_view text);

// The first `max_chars` characters (Unicode scalar values) of `text`, never
// cut inside one; the whole text when it has no more. An invalid byte counts
// as one character, so arbitrary bytes are safe.
std::string_view truncate_chars(std::string_view text, std::size_t max_chars);

// The number of characters of `text`, counted the same way.
std::size_t char_count(std::string_view text);

// How much of a caller-given value an error text quotes.
inline constexpr std::size_t kQuotedValueMaxChars = 200;

// `value` as an error text quotes it: whole up to kQuotedValueMaxChars
// characters, else that many (cut as truncate_chars does) and "…", so that an
// answer never repeats a huge argument.
std::string quoted_value_excerpt(std::string_view value);

}  // namespace ravo
