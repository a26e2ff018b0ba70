// Which log lines a page or a watch shows: a level, an oldest time and a
// case-insensitive text, and how many lines a page holds.
#pragma once

#include "node_logs/node_log_line.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::node_logs {

inline constexpr std::size_t kDefaultPageLines = 500;
inline constexpr std::size_t kMaxPageLines = 20000;
inline constexpr std::size_t kMaxGrepChars = 200;

struct LogFilter {
  std::optional<std::int64_t> since_ts;
  std::optional<std::string> level;  // "error", "info" or "warn"
  std::optional<std::string> grep;   // trimmed, at most 200 characters, never empty
  std::size_t limit = kDefaultPageLines;
  std::string grep_lower;  // the grep, lower-cased once for every line test
};

LogFilter build_log_filter(std::optional<std::uint64_t> lines,
                           const std::optional<std::string>& level,
                           const std::optional<std::string>& grep,
                           std::optional<std::int64_t> since_ts);

// The level and time tests, which do not read the text.
bool log_line_passes_level_and_time(const LogFilter& filter, std::optional<std::string_view> level,
                                    std::optional<std::int64_t> ts);
// The text test on the (already redacted) text.
bool log_text_matches_grep(const LogFilter& filter, std::string_view text);

bool log_line_matches_filter(const LogFilter& filter, const NodeLogLine& line);

// Full Unicode lower-casing in the root locale, so that the result does not
// depend on the user's language settings.
std::string unicode_lower(std::string_view text);

}  // namespace ravo::node_logs
