/*
 * Turns the JSON request for a node resource into one of five typed requests and pulls out the
 * session fields they have in common. A shared builder puts the four session fields at the head of
 * each variant's table, and a variant with its own field appends it after them. A tagged table
 * then picks the variant by the value of `op`. The json_spec overloads differ by tag type, so the
 * request type alone decides which table applies.
 */
#include "local_node_fs/resource_request.h"

#include "common/json/read.h"

namespace ravo::local_node_fs {

using json::field;

namespace {

// The member pointers are taken from R itself, so one list serves request structs that share no
// base. R must have members with exactly these four names or the template does not compile.
template <typename R>
std::vector<json::FieldSpec<R>> session_field_specs() {
  return {field<&R::node_id>("node_id"), field<&R::server_url>("server_url"),
          field<&R::token>("token"), field<&R::network_id>("network_id")};
}

template <typename R>
json::RecordSpec<R> variant_spec(std::string_view expecting,
                                 std::vector<json::FieldSpec<R>> extra = {}) {
  // The order matters in array form, where values carry no names: extras go after the session
  // fields, so `name` or `path` is the fifth field.
  auto fields = session_field_specs<R>();
  for (auto& f : extra) fields.push_back(f);
  // The minimum of four matches the number of session fields, so a change to session_field_specs
  // has to be matched here.
  return json::RecordSpec<R>{.expecting = expecting,
                             .array_form = json::ArrayForm::accepted,
                             .unknown_fields = json::UnknownFields::ignore,
                             .fields = std::move(fields),
                             .array_min_elements = 4};
}

}  // namespace

const json::RecordSpec<ReadRulesRequest>& json_spec(json::Tag<ReadRulesRequest>) {
  // A function-local static is built once, on first use and with thread-safe initialization, so
  // the returned reference stays valid afterwards.
  static const auto spec =
      variant_spec<ReadRulesRequest>("struct variant LocalNodeResourceRequest::ReadRules");
  return spec;
}
const json::RecordSpec<ListSkillsRequest>& json_spec(json::Tag<ListSkillsRequest>) {
  static const auto spec =
      variant_spec<ListSkillsRequest>("struct variant LocalNodeResourceRequest::ListSkills");
  return spec;
}
const json::RecordSpec<ReadSkillRequest>& json_spec(json::Tag<ReadSkillRequest>) {
  static const auto spec =
      variant_spec<ReadSkillRequest>("struct variant LocalNodeResourceRequest::ReadSkill",
                                     {field<&ReadSkillRequest::name>("name")});
  return spec;
}
const json::RecordSpec<ListFilesRequest>& json_spec(json::Tag<ListFilesRequest>) {
  // Here `path` is declared with a default, so a request without it is still accepted and leaves
  // the path empty.
  static const auto spec =
      variant_spec<ListFilesRequest>("struct variant LocalNodeResourceRequest::ListFiles",
                                     {json::field_or_default<&ListFilesRequest::path>("path")});
  return spec;
}
const json::RecordSpec<ReadFileRequest>& json_spec(json::Tag<ReadFileRequest>) {
  static const auto spec = variant_spec<ReadFileRequest>(
      "struct variant LocalNodeResourceRequest::ReadFile", {field<&ReadFileRequest::path>("path")});
  return spec;
}

const json::TaggedSpec<LocalNodeResourceRequest>& json_spec(json::Tag<LocalNodeResourceRequest>) {
  using Spec = json::TaggedSpec<LocalNodeResourceRequest>;
  // The first three names are repeated as the `op` value in the results of rules_skills.cpp, so
  // the two must stay in step.
  static const Spec spec{.expecting = "internally tagged enum LocalNodeResourceRequest",
                         .tag = "op",
                         .variants = {Spec::variant<ReadRulesRequest>("read_rules"),
                                      Spec::variant<ListSkillsRequest>("list_skills"),
                                      Spec::variant<ReadSkillRequest>("read_skill"),
                                      Spec::variant<ListFilesRequest>("list_files"),
                                      Spec::variant<ReadFileRequest>("read_file")}};
  return spec;
}

Result<LocalNodeResourceRequest> read_local_node_resource_request(const json::Node& req) {
  return json::read_value<LocalNodeResourceRequest>(req);
}

NodeSessionFields session_fields_of(const LocalNodeResourceRequest& req) {
  // The generic lambda is compiled for each alternative, so a new request type without one of the
  // four fields fails to build.
  return std::visit(
      [](const auto& r) {
        return NodeSessionFields{r.node_id, r.server_url, r.token, r.network_id};
      },
      req);
}

}  // namespace ravo::local_node_fs
