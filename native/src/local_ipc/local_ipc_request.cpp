#include "local_ipc/local_ipc_request.h"

#include "common/json/read.h"

namespace ravo::local_ipc {

using json::field;
using json::RecordSpec;

const RecordSpec<ConnectRequest>& json_spec(json::Tag<ConnectRequest>) {
  static const RecordSpec<ConnectRequest> spec{
      .expecting = "struct variant LocalIpcRequest::Connect",
      .array_form = json::ArrayForm::accepted,
      .fields = {field<&ConnectRequest::node_id>("node_id"),
                 field<&ConnectRequest::server_url>("server_url"),
                 field<&ConnectRequest::token>("token"),
                 field<&ConnectRequest::network_id>("network_id"),
                 field<&ConnectRequest::after_seq>("after_seq")}};
  return spec;
}

const RecordSpec<StatusRequest>& json_spec(json::Tag<StatusRequest>) {
  static const RecordSpec<StatusRequest> spec{
      .expecting = "struct variant LocalIpcRequest::Status",
      .array_form = json::ArrayForm::accepted,
      .fields = {field<&StatusRequest::node_id>("node_id"),
                 field<&StatusRequest::server_url>("server_url"),
                 field<&StatusRequest::token>("token"),
                 field<&StatusRequest::network_id>("network_id")}};
  return spec;
}

namespace {

template <typename Control>
RecordSpec<Control> task_control_spec(std::string_view expecting) {
  // The fields live in the shared base; the member pointers are the base's.
  RecordSpec<Control> spec{
      .expecting = expecting, .array_form = json::ArrayForm::accepted, .fields = {}};
  spec.fields = {
      {"node_id", json::Presence::required,
       [](Control& r, const json::Node& v, json::ReadContext& ctx) -> Result<void> {
         r.node_id = TRY(json::TypeReader<std::string>::read(v, ctx));
         return ok();
       }},
      {"server_url", json::Presence::required,
       [](Control& r, const json::Node& v, json::ReadContext& ctx) -> Result<void> {
         r.server_url = TRY(json::TypeReader<std::string>::read(v, ctx));
         return ok();
       }},
      {"token", json::Presence::required,
       [](Control& r, const json::Node& v, json::ReadContext& ctx) -> Result<void> {
         r.token = TRY(json::TypeReader<std::string>::read(v, ctx));
         return ok();
       }},
      {"network_id", json::Presence::optional,
       [](Control& r, const json::Node& v, json::ReadContext& ctx) -> Result<void> {
         r.network_id = TRY(json::TypeReader<std::optional<std::string>>::read(v, ctx));
         return ok();
       }},
      {"task_id", json::Presence::optional,
       [](Control& r, const json::Node& v, json::ReadContext& ctx) -> Result<void> {
         r.task_id = TRY(json::TypeReader<std::optional<std::string>>::read(v, ctx));
         return ok();
       }},
  };
  return spec;
}

}  // namespace

const RecordSpec<InterruptRequest>& json_spec(json::Tag<InterruptRequest>) {
  static const RecordSpec<InterruptRequest> spec =
      task_control_spec<InterruptRequest>("struct variant LocalIpcRequest::Interrupt");
  return spec;
}

const RecordSpec<StopRequest>& json_spec(json::Tag<StopRequest>) {
  static const RecordSpec<StopRequest> spec =
      task_control_spec<StopRequest>("struct variant LocalIpcRequest::Stop");
  return spec;
}

const RecordSpec<DisconnectRequest>& json_spec(json::Tag<DisconnectRequest>) {
  static const RecordSpec<DisconnectRequest> spec{
      .expecting = "struct variant LocalIpcRequest::Disconnect",
      .array_form = json::ArrayForm::accepted,
      .fields = {field<&DisconnectRequest::node_id>("node_id")}};
  return spec;
}

const RecordSpec<ClearScopeRequest>& json_spec(json::Tag<ClearScopeRequest>) {
  static const RecordSpec<ClearScopeRequest> spec{
      .expecting = "struct variant LocalIpcRequest::ClearScope",
      .array_form = json::ArrayForm::accepted,
      .fields = {field<&ClearScopeRequest::scope>("scope")},
      .array_min_elements = 0};
  return spec;
}

const json::TaggedSpec<LocalIpcRequest>& json_spec(json::Tag<LocalIpcRequest>) {
  using Spec = json::TaggedSpec<LocalIpcRequest>;
  static const Spec spec{
      .expecting = "internally tagged enum LocalIpcRequest",
      .tag = "op",
      .variants = {Spec::variant<ConnectRequest>("connect"), Spec::variant<StatusRequest>("status"),
                   Spec::variant<InterruptRequest>("interrupt"), Spec::variant<StopRequest>("stop"),
                   Spec::variant<DisconnectRequest>("disconnect"),
                   Spec::variant<ClearScopeRequest>("clear_scope")}};
  return spec;
}

Result<LocalIpcRequest> read_local_ipc_request(const json::Node& req) {
  return json::read_value<LocalIpcRequest>(req);
}

}  // namespace ravo::local_ipc
