/*
 * Reads scalar nodes for the TypeReader specialisations. Each reader checks the node's kind first,
 * where a mismatch is an invalid type, and the integer readers then check the range, where a miss
 * is an invalid value. read_count adds one case before passing on to read_unsigned.
 */
#include "common/json/type_reader.h"

#include <fmt/format.h>

#include "common/text.h"

namespace ravo::json::detail {
namespace {

// An integer literal: an optional minus and digits only.
bool is_integer_literal(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  // Without this an empty text or a lone minus would pass, since the loop would find nothing to
  // refuse.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

Result<std::string> read_string(const Node& node, ReadContext& ctx) {
  if (node.kind() != Kind::string) return ctx.fault(node, invalid_type(node, "a string"));
  return std::string(node.string());
}

Result<bool> read_bool(const Node& node, ReadContext& ctx) {
  if (node.kind() != Kind::boolean) return ctx.fault(node, invalid_type(node, "a boolean"));
  return node.boolean();
}

Result<std::uint64_t> read_unsigned(const Node& node, ReadContext& ctx, std::uint64_t max,
                                    std::string_view wanted) {
  if (node.kind() != Kind::integer) return ctx.fault(node, invalid_type(node, wanted));
  // The sign is tested first, so unsigned_value() is consulted only for non-negative nodes. max is
  // inclusive: with 255, 255 passes and 256 does not.
  if (node.is_negative() || node.unsigned_value() > max) {
    return ctx.fault(node, invalid_value(describe_found(node), wanted));
  }
  return node.unsigned_value();
}

Result<std::int64_t> read_i64(const Node& node, ReadContext& ctx) {
  if (node.kind() != Kind::integer) return ctx.fault(node, invalid_type(node, "i64"));
  if (node.is_negative()) return node.signed_value();
  if (node.unsigned_value() >
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return ctx.fault(node, invalid_value(describe_found(node), "i64"));
  }
  return static_cast<std::int64_t>(node.unsigned_value());
}

Result<std::uint32_t> read_count(const Node& node, ReadContext& ctx) {
  constexpr std::string_view kWanted = "u32";
  // 18446744073709551616 is caught here, while `1.5` and `1e3` fall through and become an invalid
  // type.
  if (node.kind() == Kind::floating && is_integer_literal(node.number_text())) {
    // Too large for 64 bits, but still an integer: out of range, not a type.
    return ctx.fault(
        node, invalid_value(fmt::format("integer `{}`", quoted_value_excerpt(node.number_text())),
                            kWanted));
  }
  auto v = read_unsigned(node, ctx, std::numeric_limits<std::uint32_t>::max(), kWanted);
  if (!v.ok()) return v.release_error();
  // Lossless, as the value was checked against the u32 maximum.
  return static_cast<std::uint32_t>(*v);
}

}  // namespace ravo::json::detail
