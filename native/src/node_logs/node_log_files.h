// The log files of a node: which names count as logs, which of them a page
// or a watch reads, and how one is resolved and opened safely inside the
// node's directory tree.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::node_logs {

inline constexpr std::size_t kPageLogFiles = 14;
inline constexpr std::size_t kWatchLogFiles = 2;

struct ResolvedLogFile {
  std::filesystem::path path;  // canonical
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;  // a time before the epoch counts as the epoch
  std::int64_t mtime_nsec = 0;
  // What the resolution's lstat saw; an open must find the same file.
  dev_t dev = 0;
  ino_t ino = 0;
};

// A daily ("2025-01-31.log") or start-up ("start-*.log") log name.
bool is_log_file_name(std::string_view name);

// The file `name` in `logs_dir` when it is a regular file (not a link) whose
// canonical path lies inside `root` directly in `logs_dir`. Silent refusal.
std::optional<ResolvedLogFile> resolve_node_log_path(const std::filesystem::path& logs_dir,
                                                     const std::filesystem::path& root,
                                                     std::string_view name);

// `logs_dir` canonicalised, when it is a directory itself (not a link) whose
// canonical path lies inside `root`.
std::optional<std::filesystem::path> canonical_logs_dir(const std::filesystem::path& logs_dir,
                                                        const std::filesystem::path& root);

// The newest `wanted` daily log names, oldest first; without any daily log,
// only the newest start-up log. Empty whenever something is wrong.
std::vector<std::string> list_node_log_files(const std::filesystem::path& logs_dir,
                                             const std::filesystem::path& root, std::size_t wanted);

// Opens the resolved file without following links or blocking, and only when
// it is still the regular file the resolution saw; -1 otherwise. The caller
// closes the descriptor.
int open_resolved_log_file(const ResolvedLogFile& file);

struct ReadOutcome {
  std::size_t bytes = 0;  // read before the end of the file or the failure
  bool failed = false;
};

// Reads up to `length` bytes at `offset`, retrying interrupted and short
// reads; stops early at the end of the file or at a failing read.
ReadOutcome pread_fully(int fd, char* buffer, std::size_t length, std::uint64_t offset);

}  // namespace ravo::node_logs
