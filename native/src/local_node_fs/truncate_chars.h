// Cutting texts by characters (Unicode scalar values), never inside one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ravo::local_node_fs {

// The first `n` characters of `text`, the whole text when it has no more.
// An invalid byte counts as one character, so arbitrary bytes are safe.
std::string truncate_chars(std::string_view text, std::size_t n);

// The number of characters, counted the same way.
std::size_t char_count(std::string_view text);

}  // namespace ravo::local_node_fs
