/*
 * Turns nlohmann values into text and tree nodes into nlohmann values. The dump functions differ
 * only in indentation and share one policy for invalid UTF-8. to_ordered_json() walks a node depth
 * first, building each child before it is stored in its parent, and copies the texts, so the
 * result does not depend on the Document.
 */
#include "common/json/dom.h"

namespace ravo::json {
namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

}  // namespace

std::string dump_compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, kReplace);
}
std::string dump_compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, kReplace);
}

std::string dump_pretty(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, kReplace);
}
std::string dump_pretty(const nlohmann::json& value) { return value.dump(2, ' ', false, kReplace); }

nlohmann::ordered_json to_ordered_json(const Node& node) {
  using nlohmann::ordered_json;
  switch (node.kind()) {
    case Kind::null: return nullptr;
    case Kind::boolean: return node.boolean();
    case Kind::integer:
      if (node.is_negative()) return node.signed_value();
      return node.unsigned_value();
    case Kind::floating: return node.floating_value();
    case Kind::string:
    case Kind::key: return std::string(node.string());
    case Kind::array: {
      ordered_json out = ordered_json::array();
      out.get_ref<ordered_json::array_t&>().reserve(node.size());
      for (const Node& element : node.elements()) out.push_back(to_ordered_json(element));
      return out;
    }
    case Kind::object: {
      ordered_json out = ordered_json::object();
      auto& members = out.get_ref<ordered_json::object_t&>();
      for (const Member m : node.members()) {
        // A tree cut short by a syntax error can end in a key without a value; that member is left
        // out.
        if (m.value == nullptr) continue;
        // Assigning by key overwrites in place: `{"k":1,"k":2}` gives `{"k":2}`.
        members[std::string(m.key)] = to_ordered_json(*m.value);
      }
      return out;
    }
  }
  return nullptr;
}

nlohmann::ordered_json optional_text_value(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

}  // namespace ravo::json
