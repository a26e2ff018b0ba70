// The workspace file browser: one directory listed, one file previewed as
// text, with credential files marked and never read, restricted folders
// marked and never entered.
#pragma once

#include "local_node/local_node_info.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ravo::local_node_fs {

inline constexpr std::size_t kListingMaxEntries = 500;
inline constexpr std::size_t kPreviewLimit = 262144;

struct ListingEntry {
  std::string name;
  std::string type;  // "dir", "file", "symlink", "other"
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> mtime;
  std::optional<std::string> hidden_reason;
  bool no_descend = false;
};

// Directories first; then names folded in the ASCII range; then raw bytes.
bool compare_listing_entries(const ListingEntry& a, const ListingEntry& b);

// Milliseconds since the epoch; none before it.
std::optional<std::uint64_t> system_time_to_millis(const struct timespec& time);

// CR LF becomes LF; each line is redacted on its own; LFs are kept.
std::string redact_text_content(std::span<const std::string> secret_values, std::string_view text);

// The `list_files` and `read_file` results (op, matched, payload, error).
nlohmann::ordered_json list_node_dir(const local_node::LocalNodeInfo& node, std::string_view path);
nlohmann::ordered_json read_node_text_file(const local_node::LocalNodeInfo& node,
                                           std::string_view path);

}  // namespace ravo::local_node_fs
