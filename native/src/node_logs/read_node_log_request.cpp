/*
 * Describes in static tables how the JSON argument maps onto the request structs, and reads it
 * through them. The `op` tag selects one of four record tables, and that table names the keys and
 * the members they fill. The order of a table's fields is also the order of the array form, so it
 * is part of the input format.
 */
#include "node_logs/read_node_log_request.h"

#include "common/json/read.h"

namespace ravo::node_logs {

using json::field;
using json::RecordSpec;

// Moving or inserting a field shifts the later array elements:
// ["read","n1","p","net",7,100,"warn","x",5] puts 7 in lines, 100 in cursor and 5 in since_ts. The
// minimum of 1 covers node_id, the one member that is not optional; `op` is not counted.
const RecordSpec<ReadLogRequest>& json_spec(json::Tag<ReadLogRequest>) {
  static const RecordSpec<ReadLogRequest> spec{
      .expecting = "struct variant ReadNodeLogRequest::Read",
      .array_form = json::ArrayForm::accepted,
      .unknown_fields = json::UnknownFields::deny,
      .fields = {field<&ReadLogRequest::node_id>("node_id"),
                 field<&ReadLogRequest::profile_id>("profile_id"),
                 field<&ReadLogRequest::network_id>("network_id"),
                 field<&ReadLogRequest::lines>("lines"), field<&ReadLogRequest::cursor>("cursor"),
                 field<&ReadLogRequest::level>("level"), field<&ReadLogRequest::grep>("grep"),
                 field<&ReadLogRequest::since_ts>("since_ts")},
      .array_min_elements = 1};
  return spec;
}

// Two elements are required, watch_id and node_id, so ["watch_start","w"] is refused with length
// 1.
const RecordSpec<WatchStartRequest>& json_spec(json::Tag<WatchStartRequest>) {
  static const RecordSpec<WatchStartRequest> spec{
      .expecting = "struct variant ReadNodeLogRequest::WatchStart",
      .array_form = json::ArrayForm::accepted,
      .unknown_fields = json::UnknownFields::deny,
      .fields = {field<&WatchStartRequest::watch_id>("watch_id"),
                 field<&WatchStartRequest::node_id>("node_id"),
                 field<&WatchStartRequest::profile_id>("profile_id"),
                 field<&WatchStartRequest::network_id>("network_id"),
                 field<&WatchStartRequest::level>("level"),
                 field<&WatchStartRequest::grep>("grep")},
      .array_min_elements = 2};
  return spec;
}

// Unknown keys are denied, so a stop request that also carries node_id is refused, not trimmed.
const RecordSpec<WatchStopRequest>& json_spec(json::Tag<WatchStopRequest>) {
  static const RecordSpec<WatchStopRequest> spec{
      .expecting = "struct variant ReadNodeLogRequest::WatchStop",
      .array_form = json::ArrayForm::accepted,
      .unknown_fields = json::UnknownFields::deny,
      .fields = {field<&WatchStopRequest::watch_id>("watch_id")},
      .array_min_elements = 1};
  return spec;
}

// No field is required, so ["list_authorized"] is enough. In array form, nulls hold the places
// before refresh: ["list_authorized",null,null,true].
const RecordSpec<ListAuthorizedRequest>& json_spec(json::Tag<ListAuthorizedRequest>) {
  static const RecordSpec<ListAuthorizedRequest> spec{
      .expecting = "struct variant ReadNodeLogRequest::ListAuthorized",
      .array_form = json::ArrayForm::accepted,
      .unknown_fields = json::UnknownFields::deny,
      .fields = {field<&ListAuthorizedRequest::profile_id>("profile_id"),
                 field<&ListAuthorizedRequest::network_id>("network_id"),
                 field<&ListAuthorizedRequest::refresh>("refresh")},
      .array_min_elements = 0};
  return spec;
}

// The order of the variants shows in the error for an unknown `op`, which lists them as they stand
// here.
const json::TaggedSpec<ReadNodeLogRequest>& json_spec(json::Tag<ReadNodeLogRequest>) {
  using Spec = json::TaggedSpec<ReadNodeLogRequest>;
  static const Spec spec{.expecting = "internally tagged enum ReadNodeLogRequest",
                         .tag = "op",
                         .variants = {Spec::variant<ReadLogRequest>("read"),
                                      Spec::variant<WatchStartRequest>("watch_start"),
                                      Spec::variant<WatchStopRequest>("watch_stop"),
                                      Spec::variant<ListAuthorizedRequest>("list_authorized")}};
  return spec;
}

Result<ReadNodeLogRequest> read_node_log_request(const json::Node& req) {
  return json::read_value<ReadNodeLogRequest>(req);
}

}  // namespace ravo::node_logs
