// Line and column of a byte offset, the way every JSON fault text of this
// program gives them: lines from 1, only "\n" ends a line, and the column is
// the number of bytes consumed on the current line (0 before its first byte).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ravo::json {

struct Position {
  std::uint32_t line = 1;
  std::uint32_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

Position position_at(std::string_view text, std::uint32_t offset);

// message + " at line L column C" for the position of `offset` in `text`.
std::string with_position(std::string_view message, std::string_view text, std::uint32_t offset);

}  // namespace ravo::json
