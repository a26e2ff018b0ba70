// Names a syntax fault in our own words.
//
// nlohmann's parse_error text quotes the input ("last read: '"secret-TOKEN-1"
// o'"), so it never leaves the parser. Instead the tree builder remembers what
// the grammar expected after the last complete token and where that token
// ended; from there this module looks at the next token itself and picks one
// message of a fixed set, with the offset just after the offending byte.
#pragma once

#include "common/json/document.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ravo::json {

// What the grammar expects after the last complete token.
enum class Expect : std::uint8_t {
  root_value,     // nothing read yet
  end_of_text,    // the top-level value is complete
  first_element,  // just after "["
  after_element,  // "," or "]"
  first_key,      // just after "{"
  colon,          // after a key
  after_member,   // "," or "}"
};

// The fault in `text` at or after `from` given what was expected there, or
// nothing if the text there looks well-formed to us (the caller then falls
// back to a generic message at nlohmann's position).
std::optional<SyntaxFault> find_syntax_fault(std::string_view text, std::uint32_t from,
                                             Expect expect);

}  // namespace ravo::json
