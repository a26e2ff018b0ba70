/*
 * Parses a request body once into a JSON value, from which the field readers then pick typed
 * values. Failures come back as error results, with separate messages for a body that is not an
 * object, a missing field and a wrong type.
 */
#include "request_body.h"

#include "common/json/document.h"
#include "common/json/dom.h"

#include <set>
#include <string_view>

namespace tessiva {

namespace {

// The shared reader keeps repeated keys; a body must not have any, since two
// readers of one request could otherwise see different values.
bool has_duplicate_key(const ravo::json::Node& node) {
  if (node.kind() == ravo::json::Kind::array) {
    for (const auto& element : node.elements()) {
      if (has_duplicate_key(element)) return true;
    }
    return false;
  }
  if (node.kind() != ravo::json::Kind::object) return false;
  // One set per object, so a name may recur at another level: {"a":{"a":1}} passes and
  // {"a":1,"a":2} does not. The views point into the parsed document, which outlives the check.
  std::set<std::string_view> keys;
  for (const auto& member : node.members()) {
    if (!keys.insert(member.key).second) return true;
    if (member.value != nullptr && has_duplicate_key(*member.value)) return true;
  }
  return false;
}

// Takes only the field's name and the expected type, which keeps the value out of the message.
std::string type_error(std::string_view name, std::string_view expected) {
  return "invalid type for field `" + std::string(name) + "`, expected " + std::string(expected);
}

}  // namespace

ravo::Result<nlohmann::json> parse_request_body(std::string_view body) {
  // The server's own limit is larger only for the test echo route.
  if (body.size() > kMaxJsonBodyBytes) return ravo::Error("request body too large");
  auto document = ravo::json::parse(body);
  if (!document) return ravo::Error(document.error());
  // Has to run on the parsed tree, because nlohmann::json holds one value per key and the repeat
  // would be gone after the conversion below.
  if (has_duplicate_key(document->root())) return ravo::Error("duplicate field in request body");
  return nlohmann::json(ravo::json::to_ordered_json(document->root()));
}

// Three outcomes: an error for a wrong type or a non-object body, none for a missing key or null,
// otherwise the string, which may be empty.
ravo::Result<std::optional<std::string>> optional_string_field(const nlohmann::json& body,
                                                               std::string_view name) {
  if (!body.is_object()) return ravo::Error("request body must be a JSON object");
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return ravo::Error(type_error(name, "a string"));
  return std::optional<std::string>(it->get_ref<const std::string&>());
}

// An explicit null counts as missing here, but an empty string is accepted, so callers check for
// emptiness themselves.
ravo::Result<std::string> string_field(const nlohmann::json& body, std::string_view name) {
  auto value = TRY(optional_string_field(body, name));
  if (!value) return ravo::Error("missing field `" + std::string(name) + "`");
  return *value;
}

ravo::Result<std::optional<bool>> optional_bool_field(const nlohmann::json& body,
                                                      std::string_view name) {
  if (!body.is_object()) return ravo::Error("request body must be a JSON object");
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::optional<bool>();
  // No conversion is made: 1 and "true" are type errors.
  if (!it->is_boolean()) return ravo::Error(type_error(name, "a boolean"));
  return std::optional<bool>(it->get<bool>());
}

ravo::Result<std::optional<int64_t>> optional_integer_field(const nlohmann::json& body,
                                                            std::string_view name) {
  if (!body.is_object()) return ravo::Error("request body must be a JSON object");
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::optional<int64_t>();
  if (!it->is_number_integer()) return ravo::Error(type_error(name, "an integer"));
  // Larger unsigned values would turn negative in the int64_t conversion, so 9223372036854775808
  // is refused while 9223372036854775807 passes.
  if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) {
    return ravo::Error(type_error(name, "an integer"));
  }
  return std::optional<int64_t>(it->get<int64_t>());
}

}  // namespace tessiva
