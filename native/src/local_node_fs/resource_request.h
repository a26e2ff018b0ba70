// The `req` argument of read_local_node_resource: one of five operations,
// tagged by `op` (anywhere in the object), or an array [op, fields...].
#pragma once

#include "common/json/node.h"
#include "common/json/record_table.h"
#include "common/json/tagged_table.h"
#include "common/result.h"
#include "local_node_fs/node_preamble.h"

#include <optional>
#include <string>
#include <variant>

namespace ravo::local_node_fs {

// The four session fields are repeated in each request struct instead of being inherited.
// session_field_specs and session_fields_of reach them by name, so a new request type needs the
// same four members.
struct ReadRulesRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
};
struct ListSkillsRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
};
struct ReadSkillRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
  // Declared with plain field in its table, so it has no default there.
  std::string name;
};
struct ListFilesRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
  std::string path;  // the working directory itself when absent
};
struct ReadFileRequest {
  std::string node_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
  // Unlike the path of ListFilesRequest, this one is given no default.
  std::string path;
};

using LocalNodeResourceRequest = std::variant<ReadRulesRequest, ListSkillsRequest, ReadSkillRequest,
                                              ListFilesRequest, ReadFileRequest>;

// Each overload returns a reference to a static table, so callers need not copy or free it.
const json::RecordSpec<ReadRulesRequest>& json_spec(json::Tag<ReadRulesRequest>);
const json::RecordSpec<ListSkillsRequest>& json_spec(json::Tag<ListSkillsRequest>);
const json::RecordSpec<ReadSkillRequest>& json_spec(json::Tag<ReadSkillRequest>);
const json::RecordSpec<ListFilesRequest>& json_spec(json::Tag<ListFilesRequest>);
const json::RecordSpec<ReadFileRequest>& json_spec(json::Tag<ReadFileRequest>);
const json::TaggedSpec<LocalNodeResourceRequest>& json_spec(json::Tag<LocalNodeResourceRequest>);

// The operation is known afterwards from the alternative held, as `op` itself is not stored in the
// structs.
Result<LocalNodeResourceRequest> read_local_node_resource_request(const json::Node& req);

// Works on whichever alternative is held, so a caller gets the session fields without branching on
// the operation.
NodeSessionFields session_fields_of(const LocalNodeResourceRequest& req);

}  // namespace ravo::local_node_fs
