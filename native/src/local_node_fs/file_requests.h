// The `req` arguments of the path, reply-index and staging commands, read by
// key (unknown keys ignored, a repeated key refused) or as an array of the
// values in declaration order. The readers do not trim: the commands do.
#pragma once

#include "common/json/node.h"
#include "common/json/record_table.h"
#include "common/result.h"
#include "local_node_fs/node_preamble.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravo::local_node_fs {

struct LocalNodeFilePathRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
  std::string local_rel_path;
  std::optional<std::uint64_t> max_bytes;
};

struct ReadLocalReplyIndexRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
  std::optional<std::vector<std::string>> task_ids;
};

struct StageLocalAttachmentRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
  std::string file_name;
  std::optional<std::string> mime;
  std::optional<std::string> bytes_base64;
  std::optional<std::string> stage_session_id;
  std::optional<std::string> chunk_base64;
  std::optional<bool> finish;
};

const json::RecordSpec<LocalNodeFilePathRequest>& json_spec(json::Tag<LocalNodeFilePathRequest>);
const json::RecordSpec<ReadLocalReplyIndexRequest>& json_spec(
    json::Tag<ReadLocalReplyIndexRequest>);
const json::RecordSpec<StageLocalAttachmentRequest>& json_spec(
    json::Tag<StageLocalAttachmentRequest>);

Result<LocalNodeFilePathRequest> read_node_file_path_request(const json::Node& req);
Result<ReadLocalReplyIndexRequest> read_reply_index_request(const json::Node& req);
Result<StageLocalAttachmentRequest> read_stage_request(const json::Node& req);

template <typename Request>
NodeSessionFields session_fields_of(const Request& r) {
  return {r.node_id, r.server_url, r.token, r.network_id};
}

}  // namespace ravo::local_node_fs
