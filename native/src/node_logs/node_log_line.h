// Lines of a node's log files: the parsed record, the per-file parse state
// that carries a header's time and level to the lines after it, and the
// parser that cuts a chunk of a file into lines.
//
//   LogLineCarry carry;                       // one per file, kept across chunks
//   auto chunk = parse_node_log_chunk("2025-01-31.log", text, 4096, false, carry);
//   // chunk.lines[0].key == "2025-01-31.log:4096"
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::node_logs {

struct NodeLogLine {
  std::optional<std::int64_t> ts;    // ms since the epoch
  std::optional<std::string> level;  // "debug", "info", "warn" or "error"
  std::string text;                  // without trailing "\r" and "\n"
  std::string key;                   // "<file name>:<byte offset>"
  friend bool operator==(const NodeLogLine&, const NodeLogLine&) = default;
};

// {"ts":..,"level":..,"text":..,"key":..}; ts and level as null when absent.
nlohmann::ordered_json node_log_line_json(const NodeLogLine& line);

struct LogLineCarry {
  std::optional<std::int64_t> ts;
  std::optional<std::string> level;
};

struct ParsedLogChunk {
  std::vector<NodeLogLine> lines;
  std::uint64_t start_offset = 0;  // file offset of the first byte parsed
};

// One line as the parser sees it, before anything is copied. `level` points
// at a static text; `text` into the chunk.
struct LogLineView {
  std::optional<std::int64_t> ts;
  std::optional<std::string_view> level;
  std::string_view text;
  std::uint64_t offset;  // file offset of the line's first byte
};

// The date in a daily log file's name, when it is a real calendar date.
std::optional<std::chrono::sys_days> daily_log_file_date(std::string_view file_name);

// Walks the chunk's lines in file order, updating `carry`, and returns the
// offset of the first byte parsed. With `starts_mid_line`, everything up to
// and including the first "\n" is skipped (without one, nothing is parsed).
// Offsets count the bytes of `text` as given.
std::uint64_t for_each_node_log_line(std::string_view file_name, std::string_view text,
                                     std::uint64_t base_offset, bool starts_mid_line,
                                     LogLineCarry& carry,
                                     const std::function<void(const LogLineView&)>& on_line);

ParsedLogChunk parse_node_log_chunk(std::string_view file_name, std::string_view text,
                                    std::uint64_t base_offset, bool starts_mid_line,
                                    LogLineCarry& carry);

// "<file name>:<offset>".
std::string node_log_line_key(std::string_view file_name, std::uint64_t offset);

}  // namespace ravo::node_logs
