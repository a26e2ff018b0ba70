/*
 * Builds the texts of reading faults. describe_found() names the value that was met and
 * expected_names() lists what would have been accepted; the other functions set these, or words
 * given by the caller, into fixed sentences. Names and strings taken from the input pass through
 * quoted_value_excerpt() first, while the expected names are printed as given.
 */
#include "common/json/found_text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/text.h"

namespace ravo::json {

std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string describe_found(const Node& node) {
  switch (node.kind()) {
    case Kind::null: return "null";
    case Kind::boolean: return node.boolean() ? "boolean `true`" : "boolean `false`";
    case Kind::integer:
      // The sign picks the accessor: a negative value read as unsigned would print as a huge
      // positive number.
      return node.is_negative() ? fmt::format("integer `{}`", node.signed_value())
                                : fmt::format("integer `{}`", node.unsigned_value());
    case Kind::floating:
      // Dumping the double keeps a whole number recognisable as floating: `1e3` prints as
      // `1000.0`, not `1000`.
      return fmt::format("floating point `{}`", nlohmann::json(node.floating_value()).dump());
    case Kind::string:
    // The excerpt is taken before quoting, so it cannot cut through an escape or drop the closing
    // quote.
    case Kind::key: return "string " + json::quoted(quoted_value_excerpt(node.string()));
    case Kind::array: return "sequence";
    case Kind::object: return "map";
  }
  return "value";
}

std::string expected_names(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 0: return "nothing";
    case 1: return fmt::format("`{}`", names[0]);
    case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: {
      std::string out = "one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
      }
      return out;
    }
  }
}

std::string invalid_type(const Node& found, std::string_view wanted) {
  return fmt::format("invalid type: {}, expected {}", describe_found(found), wanted);
}

std::string invalid_value(std::string_view found, std::string_view wanted) {
  return fmt::format("invalid value: {}, expected {}", found, wanted);
}

std::string invalid_length(std::size_t length, std::string_view expecting, std::size_t elements) {
  // Only a count of exactly 1 drops the plural: 0 gives `0 elements`, 1 gives `1 element`.
  return fmt::format("invalid length {}, expected {} with {} element{}", length, expecting,
                     elements, elements == 1 ? "" : "s");
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string duplicate_field(std::string_view name) {
  return fmt::format("duplicate field `{}`", quoted_value_excerpt(name));
}

std::string unknown_field(std::string_view name, std::span<const std::string_view> expected) {
  // Handled apart because expected_names() would turn an empty list into `expected nothing`.
  if (expected.empty()) {
    return fmt::format("unknown field `{}`, there are no fields", quoted_value_excerpt(name));
  }
  return fmt::format("unknown field `{}`, expected {}", quoted_value_excerpt(name),
                     expected_names(expected));
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  if (expected.empty()) {
    return fmt::format("unknown variant `{}`, there are no variants", quoted_value_excerpt(name));
  }
  return fmt::format("unknown variant `{}`, expected {}", quoted_value_excerpt(name),
                     expected_names(expected));
}

}  // namespace ravo::json
