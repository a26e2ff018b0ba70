// Node-written log bytes through the lossy decode and the line parser, from
// a line start and from inside a line: keys strictly increase and match the
// piece offsets, the pieces cover the text after the dropped prefix, and no
// line text holds "\n" or ends in "\r".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "node_logs/node_log_line.h"

using ravo::node_logs::LogLineCarry;
using ravo::node_logs::LogLineView;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      ravo::to_lossy_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  constexpr std::uint64_t kBase = 1000;
  for (const bool mid_line : {false, true}) {
    LogLineCarry carry;
    std::uint64_t expected = 0;
    bool first = true;
    std::uint64_t last = 0;
    const std::uint64_t start = ravo::node_logs::for_each_node_log_line(
        "2025-01-31.log", text, kBase, mid_line, carry, [&](const LogLineView& line) {
          if (first) {
            expected = line.offset;
          } else if (line.offset <= last) {
            __builtin_trap();
          }
          if (line.offset != expected) __builtin_trap();  // pieces are contiguous
          if (line.text.find('\n') != std::string_view::npos) __builtin_trap();
          if (!line.text.empty() && line.text.back() == '\r') __builtin_trap();
          // The piece is the text, its stripped line end, and at most one "\n".
          const std::size_t at = static_cast<std::size_t>(line.offset - kBase);
          if (text.compare(at, line.text.size(), line.text) != 0) __builtin_trap();
          std::size_t end = at + line.text.size();
          while (end < text.size() && text[end] == '\r') ++end;
          if (end < text.size() && text[end] == '\n') ++end;
          expected = kBase + end;
          last = line.offset;
          first = false;
        });
    const std::size_t dropped = static_cast<std::size_t>(start - kBase);
    if (dropped > text.size()) __builtin_trap();
    if (first) {
      // No line: only an empty rest, or a mid-line text without a newline.
      if (dropped != text.size()) __builtin_trap();
    } else if (expected != kBase + text.size()) {
      __builtin_trap();  // the pieces sum to the text after the dropped prefix
    }
    if (!mid_line && dropped != 0) __builtin_trap();
    const auto parsed =
        ravo::node_logs::parse_node_log_chunk("start-x.log", text, 0, mid_line, carry);
    for (const auto& line : parsed.lines) {
      if (!ravo::is_valid_utf8(line.text)) __builtin_trap();
    }
  }
  return 0;
}
