/*
 * Describes how three command requests are read from JSON, as one field table for each record
 * type. The read functions hand a node to json::read_value, which works from the json_spec table
 * of the requested type and returns either the record or an error.
 */
#include "local_node_fs/file_requests.h"

#include "common/json/read.h"

namespace ravo::local_node_fs {

using json::field;

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Field order is also the position in the array form, so reordering changes what array
// callers mean. Five elements are required: max_bytes may be left off, but network_id must keep
// its place although it is optional.
const json::RecordSpec<LocalNodeFilePathRequest>& json_spec(json::Tag<LocalNodeFilePathRequest>) {
  using R = LocalNodeFilePathRequest;
  static const json::RecordSpec<R> spec{
      .expecting = "struct LocalNodeFilePathRequest",
      .array_form = json::ArrayForm::accepted,
      .unknown_fields = json::UnknownFields::ignore,
      .fields = {field<&R::node_id>("node_id"), field<&R::server_url>("server_url"),
                 field<&R::token>("token"), field<&R::network_id>("network_id"),
                 field<&R::local_rel_path>("local_rel_path"), field<&R::max_bytes>("max_bytes")},
      .array_min_elements = 5};
  return spec;
}

// Four elements are required, so just task_ids may be missing from the array form.
const json::RecordSpec<ReadLocalReplyIndexRequest>& json_spec(
    json::Tag<ReadLocalReplyIndexRequest>) {
  using R = ReadLocalReplyIndexRequest;
  static const json::RecordSpec<R> spec{
      .expecting = "struct ReadLocalReplyIndexRequest",
      .array_form = json::ArrayForm::accepted,
      .unknown_fields = json::UnknownFields::ignore,
      .fields = {field<&R::node_id>("node_id"), field<&R::server_url>("server_url"),
                 field<&R::token>("token"), field<&R::network_id>("network_id"),
                 field<&R::task_ids>("task_ids")},
      .array_min_elements = 4};
  return spec;
}

// The array form must reach file_name, the fifth field; the five optional fields after it may be
// cut from the end.
const json::RecordSpec<StageLocalAttachmentRequest>& json_spec(
    json::Tag<StageLocalAttachmentRequest>) {
  using R = StageLocalAttachmentRequest;
  static const json::RecordSpec<R> spec{
      .expecting = "struct StageLocalAttachmentRequest",
      .array_form = json::ArrayForm::accepted,
      .unknown_fields = json::UnknownFields::ignore,
      .fields = {field<&R::node_id>("node_id"), field<&R::server_url>("server_url"),
                 field<&R::token>("token"), field<&R::network_id>("network_id"),
                 field<&R::file_name>("file_name"), field<&R::mime>("mime"),
                 field<&R::bytes_base64>("bytes_base64"),
                 field<&R::stage_session_id>("stage_session_id"),
                 field<&R::chunk_base64>("chunk_base64"), field<&R::finish>("finish")},
      .array_min_elements = 5};
  return spec;
}

Result<LocalNodeFilePathRequest> read_node_file_path_request(const json::Node& req) {
  return json::read_value<LocalNodeFilePathRequest>(req);
}
Result<ReadLocalReplyIndexRequest> read_reply_index_request(const json::Node& req) {
  return json::read_value<ReadLocalReplyIndexRequest>(req);
}
Result<StageLocalAttachmentRequest> read_stage_request(const json::Node& req) {
  return json::read_value<StageLocalAttachmentRequest>(req);
}

}  // namespace ravo::local_node_fs
