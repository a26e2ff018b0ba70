// Declarative readers for records: a table of fields bound to members.
//
//   struct TrayItem {
//     std::string alias;
//     std::uint32_t count = 0;
//   };
//   // Found by argument-dependent lookup: declare it in TrayItem's namespace.
//   inline const ravo::json::RecordSpec<TrayItem>& json_spec(ravo::json::Tag<TrayItem>) {
//     using namespace ravo::json;
//     static const RecordSpec<TrayItem> spec{
//         .expecting = "struct TrayItem",
//         .array_form = ArrayForm::accepted,
//         .fields = {field<&TrayItem::alias>("alias"),
//                    field<&TrayItem::count, U32Count>("count")}};
//     return spec;
//   }
//
// An object is read by key: keys in any order, a repeated known key is
// "duplicate field `x`", other keys are skipped (or, with UnknownFields::deny,
// "unknown field `x`, expected …"), and after the last member the first
// missing required field in table order is "missing field `x`". With
// ArrayForm::accepted an array of the values in table order is read too; an
// array shorter than `array_min_elements` or longer than the table is
// "invalid length N, expected {expecting} with K elements". Anything else is
// "invalid type: {found}, expected {expecting}".
//
// A field's presence follows its type: std::optional<...> may be absent or
// null; any other type is required, unless declared with field_or_default,
// which keeps the member's initial value when the key is absent.
// The record type must be default-constructible.
#pragma once

#include "common/json/found_text.h"
#include "common/json/key_set.h"
#include "common/json/node.h"
#include "common/json/read_context.h"
#include "common/json/type_reader.h"
#include "common/result.h"

#include <algorithm>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ravo::json {

enum class ArrayForm : std::uint8_t { refused, accepted };
enum class UnknownFields : std::uint8_t { ignore, deny };
enum class Presence : std::uint8_t { required, optional, defaulted };

inline constexpr std::size_t kAllFields = static_cast<std::size_t>(-1);

template <typename Record>
struct FieldSpec {
  std::string_view name;
  Presence presence = Presence::required;
  Result<void> (*read)(Record& record, const Node& value, ReadContext& ctx) = nullptr;
};

template <typename Record>
struct RecordSpec {
  // How faults name the whole record: "struct TrayItem".
  std::string_view expecting;
  ArrayForm array_form = ArrayForm::refused;
  UnknownFields unknown_fields = UnknownFields::ignore;
  std::vector<FieldSpec<Record>> fields;
  // In the array form, the number of leading values that must be present;
  // the optional fields after them may be left off. All fields by default.
  std::size_t array_min_elements = kAllFields;
};

// The key of json_spec() lookups.
template <typename T>
struct Tag {};

// Ordinary lookup finds this; argument-dependent lookup finds the real ones.
void json_spec() = delete;

template <typename T>
concept HasRecordSpec = requires {
  { json_spec(Tag<T>{}) } -> std::same_as<const RecordSpec<T>&>;
};

namespace detail {

template <typename>
struct MemberPointer;
template <typename C, typename M>
struct MemberPointer<M C::*> {
  using owner = C;
  using member = M;
};
template <auto Member>
using OwnerOf = typename MemberPointer<decltype(Member)>::owner;
template <auto Member>
using MemberOf = typename MemberPointer<decltype(Member)>::member;

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <auto Member, typename As>
Result<void> read_field(OwnerOf<Member>& record, const Node& value, ReadContext& ctx) {
  auto v = TypeReader<As>::read(value, ctx);
  if (!v.ok()) return v.release_error();
  record.*Member = std::move(v).release_value();
  return ok();
}

template <typename Record>
std::vector<std::string_view> field_names(const RecordSpec<Record>& spec) {
  std::vector<std::string_view> names;
  names.reserve(spec.fields.size());
  for (const auto& f : spec.fields) names.push_back(f.name);
  return names;
}

template <typename Record>
Result<Record> read_record_object(const RecordSpec<Record>& spec, const Node& node,
                                  ReadContext& ctx, std::string_view tag) {
  assert(spec.fields.size() <= 64 && "a record reader tracks its fields in 64 bits");
  Record record{};
  std::uint64_t seen = 0;
  KeySet others;
  for (const Member m : node.members()) {
    if (!tag.empty() && m.key == tag) continue;  // the tagged reader's own member
    std::size_t i = 0;
    while (i < spec.fields.size() && spec.fields[i].name != m.key) ++i;
    if (i == spec.fields.size()) {
      if (spec.unknown_fields == UnknownFields::deny) {
        return ctx.fault(m.key_offset, unknown_field(m.key, field_names(spec)));
      }
      // Skipped, but a record's keys are unique all the same.
      if (!others.insert(m.key)) return ctx.fault(m.key_offset, duplicate_field(m.key));
      continue;
    }
    const std::uint64_t bit = std::uint64_t{1} << i;
    if ((seen & bit) != 0) return ctx.fault(m.key_offset, duplicate_field(m.key));
    seen |= bit;
    if (m.value == nullptr) return ctx.incomplete();
    TRY(spec.fields[i].read(record, *m.value, ctx));
  }
  if (!node.closed()) return ctx.incomplete();
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if ((seen & (std::uint64_t{1} << i)) == 0 && spec.fields[i].presence == Presence::required) {
      return ctx.fault(node.close_offset(), missing_field(spec.fields[i].name));
    }
  }
  return record;
}

// Reads the elements from `first` on as the fields in table order.
template <typename Record>
Result<Record> read_record_array(const RecordSpec<Record>& spec, const Node& node, ReadContext& ctx,
                                 std::size_t first) {
  Record record{};
  const std::size_t count = node.size() > first ? node.size() - first : 0;
  auto it = node.elements().begin();
  for (std::size_t skipped = 0; skipped < first && skipped < node.size(); ++skipped) ++it;
  const std::size_t readable = std::min(count, spec.fields.size());
  for (std::size_t i = 0; i < readable; ++i, ++it) {
    TRY(spec.fields[i].read(record, *it, ctx));
  }
  if (!node.closed()) return ctx.incomplete();
  std::size_t min = std::min(spec.array_min_elements, spec.fields.size());
  for (std::size_t i = min; i < spec.fields.size(); ++i) {
    if (spec.fields[i].presence == Presence::required) min = i + 1;
  }
  if (count < min || count > spec.fields.size()) {
    return ctx.fault(node.close_offset(),
                     invalid_length(count, spec.expecting, spec.fields.size()));
  }
  return record;
}

// `tag` is set when the record is the variant of a tagged request: its
// object then carries the tag member, its array starts with the tag value.
template <typename Record>
Result<Record> read_record(const RecordSpec<Record>& spec, const Node& node, ReadContext& ctx,
                           std::string_view tag = {}) {
  if (node.kind() == Kind::object) return read_record_object(spec, node, ctx, tag);
  if (node.kind() == Kind::array && (spec.array_form == ArrayForm::accepted || !tag.empty())) {
    return read_record_array(spec, node, ctx, tag.empty() ? 0 : 1);
  }
  return ctx.fault(node, invalid_type(node, spec.expecting));
}

}  // namespace detail

// A field read as the member's own type, or as `As` (field<&T::n, U32Count>).
template <auto Member, typename As = detail::MemberOf<Member>>
  requires(Readable<As>)
FieldSpec<detail::OwnerOf<Member>> field(std::string_view name) {
  return {name, detail::is_optional<As> ? Presence::optional : Presence::required,
          &detail::read_field<Member, As>};
}

// A field that keeps the member's initial value when its key is absent.
template <auto Member, typename As = detail::MemberOf<Member>>
  requires(Readable<As>)
FieldSpec<detail::OwnerOf<Member>> field_or_default(std::string_view name) {
  return {name, Presence::defaulted, &detail::read_field<Member, As>};
}

template <HasRecordSpec T>
struct TypeReader<T> {
  using value_type = T;
  static Result<T> read(const Node& node, ReadContext& ctx) {
    const RecordSpec<T>& spec = json_spec(Tag<T>{});
    return detail::read_record(spec, node, ctx);
  }
};

}  // namespace ravo::json
