// One page of a node's log: the newest lines before a position in the byte
// range that the newest log files form together, read backwards in bounded
// chunks, filtered and redacted, with the position of the next older page.
//
// A page reads at most 2 MiB in chunks of at most 256 KiB from the end of
// the range, so its cost follows the lines it returns, not the log's size.
#pragma once

#include "node_logs/log_filter.h"
#include "node_logs/node_log_line.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ravo::node_logs {

inline constexpr std::uint64_t kPageReadBudget = 2097152;
inline constexpr std::uint64_t kPageChunkBytes = 262144;

struct LogPage {
  std::vector<std::string> files;
  std::vector<NodeLogLine> lines;  // oldest first, redacted
  bool truncated = false;
  std::uint64_t matched_count = 0;
  bool has_more = false;
  std::optional<std::uint64_t> next_cursor;
};

LogPage read_log_page(const std::filesystem::path& logs_dir, const std::filesystem::path& root,
                      std::span<const std::string> secret_values, const LogFilter& filter,
                      std::optional<std::uint64_t> cursor);

}  // namespace ravo::node_logs
