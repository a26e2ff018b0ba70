/*
 * Turns a byte offset into a line and column by hopping from newline to newline, and appends that
 * place to fault messages.
 */
#include "common/json/position.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace ravo::json {

Position position_at(std::string_view text, std::uint32_t offset) {
  const std::size_t end = std::min<std::size_t>(offset, text.size());
  Position p;
  std::size_t line_start = 0;
  const char* data = text.data();
  while (line_start < end) {
    const void* nl = std::memchr(data + line_start, '\n', end - line_start);
    if (nl == nullptr) break;
    ++p.line;
    line_start = static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1;
  }
  p.column = static_cast<std::uint32_t>(end - line_start);
  return p;
}

std::string with_position(std::string_view message, std::string_view text, std::uint32_t offset) {
  const Position p = position_at(text, offset);
  return fmt::format("{} at line {} column {}", message, p.line, p.column);
}

}  // namespace ravo::json
