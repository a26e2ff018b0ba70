/*
 * Turns a path text into a clean relative one, or refuses it, in two stages: checks on the text as
 * a whole, then a walk over its segments that rebuilds the path.
 */
#include "local_ipc/normalize_relative_path.h"

#include "common/text.h"

namespace ravo::local_ipc {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> normalize_relative_path(std::string_view text) {
  // Raw bytes, before any decoding: C1 characters are not refused here.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') return std::nullopt;
  }
  // Trimming follows the byte check, so a leading tab is refused, not trimmed away.
  const std::string_view trimmed = trim_white_space(text);
  if (!trimmed.empty() && (trimmed.front() == '/' || trimmed.front() == '~')) return std::nullopt;
  if (trimmed.size() >= 2 && is_ascii_letter(trimmed[0]) && trimmed[1] == ':') return std::nullopt;

  std::string clean;
  std::size_t start = 0;
  // `<=` lets the text after the last slash, even an empty one, count as a segment: "a//b" has
  // length 4 and gives "a", "" and "b", then `start` becomes 5 and the loop ends.
  while (start <= trimmed.size()) {
    std::size_t end = trimmed.find('/', start);
    if (end == std::string_view::npos) end = trimmed.size();
    const std::string_view segment = trimmed.substr(start, end - start);
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") {
      if (!clean.empty()) clean.push_back('/');
      clean.append(segment);
    }
    start = end + 1;
  }
  return clean;
}

}  // namespace ravo::local_ipc
