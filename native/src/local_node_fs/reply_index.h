// The reply-attachment index a node writes for its finished tasks
// (".ravo/local-attachments/reply-index.json"), read under strict file
// rules and filtered to entries that name harmless files of the working
// directory.
#pragma once

#include "local_node/local_node_info.h"
#include "local_node_fs/file_requests.h"
#include "local_node_fs/node_fs_services.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ravo::local_node_fs {

inline constexpr std::size_t kReplyIndexLimit = 524288;
inline constexpr std::size_t kReplyIndexMaxTasks = 200;
inline constexpr std::size_t kReplyIndexElementsPerTask = 20;

struct ReplyAttachmentEntry {
  std::optional<std::string> file_id;
  std::string name;
  std::optional<std::string> mime;
  std::optional<std::uint64_t> size;
  std::string local_rel_path;
  std::string local_node_id;
  bool local_only = true;
};

struct LocalReplyIndexResult {
  bool matched = false;
  bool ok = false;
  std::map<std::string, std::vector<ReplyAttachmentEntry>> tasks;
  std::optional<std::string> error;
};

nlohmann::ordered_json write_reply_index_result(const LocalReplyIndexResult& result);

LocalReplyIndexResult read_local_node_reply_attachments(const ReadLocalReplyIndexRequest& req,
                                                        const NodeFsServices& services);

LocalReplyIndexResult read_reply_index_worker(
    const local_node::LocalNodeInfo& node, const std::string& node_id,
    const std::optional<std::vector<std::string>>& task_ids);

// The trimmed, non-blank requested ids; none means every task.
std::optional<std::set<std::string>> task_id_filter(
    const std::optional<std::vector<std::string>>& ids);

// The trimmed id when it is 8 to 64 bytes of ASCII letters, digits, "-" and
// "_" and does not begin with "local_".
std::optional<std::string> reply_attachment_file_id(const std::optional<std::string>& text);

}  // namespace ravo::local_node_fs
