// The argument `req` of `read_node_log`: one of four operations tagged by
// `op`, as an object or as an array [op, fields...] in table order. Unknown
// and repeated keys are refused; null counts as not given for optional
// fields. Texts are taken as given.
#pragma once

#include "common/json/node.h"
#include "common/json/record_table.h"
#include "common/json/tagged_table.h"
#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ravo::node_logs {

struct ReadLogRequest {
  std::string node_id;
  std::optional<std::string> profile_id;
  std::optional<std::string> network_id;
  std::optional<std::uint64_t> lines;
  std::optional<std::uint64_t> cursor;
  std::optional<std::string> level;
  std::optional<std::string> grep;
  std::optional<std::int64_t> since_ts;
};

struct WatchStartRequest {
  std::string watch_id;
  std::string node_id;
  std::optional<std::string> profile_id;
  std::optional<std::string> network_id;
  std::optional<std::string> level;
  std::optional<std::string> grep;
};

struct WatchStopRequest {
  std::string watch_id;
};

struct ListAuthorizedRequest {
  std::optional<std::string> profile_id;
  std::optional<std::string> network_id;
  std::optional<bool> refresh;
};

using ReadNodeLogRequest =
    std::variant<ReadLogRequest, WatchStartRequest, WatchStopRequest, ListAuthorizedRequest>;

const json::RecordSpec<ReadLogRequest>& json_spec(json::Tag<ReadLogRequest>);
const json::RecordSpec<WatchStartRequest>& json_spec(json::Tag<WatchStartRequest>);
const json::RecordSpec<WatchStopRequest>& json_spec(json::Tag<WatchStopRequest>);
const json::RecordSpec<ListAuthorizedRequest>& json_spec(json::Tag<ListAuthorizedRequest>);
const json::TaggedSpec<ReadNodeLogRequest>& json_spec(json::Tag<ReadNodeLogRequest>);

// The reader's text on failure, e.g. "missing field `node_id`".
Result<ReadNodeLogRequest> read_node_log_request(const json::Node& req);

}  // namespace ravo::node_logs
