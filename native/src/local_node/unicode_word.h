// Unicode word characters and the code points around a byte offset, for the
// word-boundary checks of the secret patterns.
//
// RE2's `\b` knows only ASCII word characters. Every pattern's `\b` stands
// next to an ASCII letter, so RE2 finds a superset of the Unicode matches and
// the redaction rejects the extra ones with these helpers.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ravo::local_node {

// Alphabetic, a mark, a decimal digit, a connector punctuation or a join
// control: the word characters of a Unicode `\b`.
bool is_unicode_word_character(char32_t cp);

// The code point that ends just before byte `pos`; none at the start of the
// text or when the bytes there are not well-formed UTF-8.
std::optional<char32_t> code_point_before(std::string_view text, std::size_t pos);

// The code point that starts at byte `pos`; none at the end of the text or
// when the bytes there are not well-formed UTF-8.
std::optional<char32_t> code_point_at(std::string_view text, std::size_t pos);

// True when a Unicode word boundary holds at byte `pos`.
bool is_unicode_word_boundary(std::string_view text, std::size_t pos);

// The byte length of the code point at `pos` (1 for a byte that does not
// start a well-formed sequence), so that a search can step past it.
std::size_t code_point_length_at(std::string_view text, std::size_t pos);

}  // namespace ravo::local_node
