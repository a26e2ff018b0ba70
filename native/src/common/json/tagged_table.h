// Declarative readers for internally tagged requests: one member (the tag,
// e.g. `op`) names the variant, and the variant's fields sit beside it.
//
//   using LocalIpcRequest = std::variant<Connect, Status, ...>;
//   inline const ravo::json::TaggedSpec<LocalIpcRequest>& json_spec(
//       ravo::json::Tag<LocalIpcRequest>) {
//     using Spec = ravo::json::TaggedSpec<LocalIpcRequest>;
//     static const Spec spec{
//         .expecting = "internally tagged enum LocalIpcRequest",
//         .tag = "op",
//         .variants = {Spec::variant<Connect>("connect"), Spec::variant<Status>("status")}};
//     return spec;
//   }
//
// Each alternative is a record with its own RecordSpec (expecting e.g.
// "struct variant LocalIpcRequest::Connect"), whose fields do not include the
// tag. The value may be an object holding the tag member, or an array whose
// first element is the tag value and whose further elements are the
// variant's fields in table order. Faults, in the order they occur in the
// text: a second tag "duplicate field `op`"; a tag that is not a string
// "invalid type: {found}, expected variant identifier"; an unknown tag
// "unknown variant `x`, expected one of `connect`, …" (variants in table
// order); no tag (or an empty array) "missing field `op`"; any other kind of
// value "invalid type: {found}, expected {expecting}"; then the variant's
// record faults.
#pragma once

#include "common/json/found_text.h"
#include "common/json/node.h"
#include "common/json/read_context.h"
#include "common/json/record_table.h"
#include "common/json/type_reader.h"
#include "common/result.h"

#include <concepts>
#include <string_view>
#include <vector>

namespace ravo::json {

template <typename Value>
struct TaggedSpec {
  struct Variant {
    std::string_view name;  // the tag's value
    Result<Value> (*read)(const Node& node, std::string_view tag, ReadContext& ctx) = nullptr;
  };

  std::string_view expecting;
  std::string_view tag;
  std::vector<Variant> variants;

  // A variant read as the record Alternative, which must have a RecordSpec.
  template <HasRecordSpec Alternative>
    requires std::constructible_from<Value, Alternative&&>
  static Variant variant(std::string_view name) {
    return {name, [](const Node& node, std::string_view tag, ReadContext& ctx) -> Result<Value> {
              auto v = detail::read_record(json_spec(Tag<Alternative>{}), node, ctx, tag);
              if (!v.ok()) return v.release_error();
              return Value(std::move(v).release_value());
            }};
  }
};

template <typename T>
concept HasTaggedSpec = requires {
  { json_spec(Tag<T>{}) } -> std::same_as<const TaggedSpec<T>&>;
};

namespace detail {

template <typename Value>
Result<const typename TaggedSpec<Value>::Variant*> select_variant(const TaggedSpec<Value>& spec,
                                                                  const Node& tag_value,
                                                                  ReadContext& ctx) {
  if (tag_value.kind() != Kind::string) {
    return ctx.fault(tag_value, invalid_type(tag_value, "variant identifier"));
  }
  for (const auto& v : spec.variants) {
    if (v.name == tag_value.string()) return &v;
  }
  std::vector<std::string_view> names;
  names.reserve(spec.variants.size());
  for (const auto& v : spec.variants) names.push_back(v.name);
  return ctx.fault(tag_value, unknown_variant(tag_value.string(), names));
}

template <typename Value>
Result<Value> read_tagged(const TaggedSpec<Value>& spec, const Node& node, ReadContext& ctx) {
  const typename TaggedSpec<Value>::Variant* selected = nullptr;
  if (node.kind() == Kind::object) {
    bool seen = false;
    for (const Member m : node.members()) {
      if (m.key != spec.tag) continue;
      if (seen) return ctx.fault(m.key_offset, duplicate_field(spec.tag));
      seen = true;
      if (m.value == nullptr) return ctx.incomplete();
      selected = TRY(select_variant(spec, *m.value, ctx));
    }
  } else if (node.kind() == Kind::array) {
    if (node.size() > 0) selected = TRY(select_variant(spec, *node.elements().begin(), ctx));
  } else {
    return ctx.fault(node, invalid_type(node, spec.expecting));
  }
  if (selected == nullptr) {
    if (!node.closed()) return ctx.incomplete();
    return ctx.fault(node.close_offset(), missing_field(spec.tag));
  }
  return selected->read(node, spec.tag, ctx);
}

}  // namespace detail

template <HasTaggedSpec T>
struct TypeReader<T> {
  using value_type = T;
  static Result<T> read(const Node& node, ReadContext& ctx) {
    return detail::read_tagged(json_spec(Tag<T>{}), node, ctx);
  }
};

}  // namespace ravo::json
