/*
 * Looks up one named field in a command's JSON arguments and converts it to a string, number or
 * boolean. Every reader goes through member(), which folds the ways a field can be absent into a
 * null pointer. The required readers then report absence and a wrong type as separate errors,
 * while the optional ones answer nullopt for both.
 */
#include "platform/gtk/framework_args.h"

namespace ravo::platform::gtk {

namespace {

// A JSON null counts as absent, so {"a": null} and {} read alike. The pointer refers into args and
// is valid only while args lives unchanged.
const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

Result<std::string> string_arg(const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (v == nullptr) return Error::format("missing field `{}`", key);
  if (!v->is_string()) return Error::format("invalid type for `{}`, expected a string", key);
  return v->get_ref<const std::string&>();
}

std::optional<std::string> optional_string_arg(const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get_ref<const std::string&>();
}

Result<double> number_arg(const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (v == nullptr) return Error::format("missing field `{}`", key);
  // Integers pass too: 3 comes back as 3.0, but magnitudes above 2^53 may be rounded.
  if (!v->is_number()) return Error::format("invalid type for `{}`, expected a number", key);
  return v->get<double>();
}

std::optional<double> optional_number_arg(const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

Result<bool> bool_arg(const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (v == nullptr) return Error::format("missing field `{}`", key);
  if (!v->is_boolean()) return Error::format("invalid type for `{}`, expected a boolean", key);
  return v->get<bool>();
}

std::optional<bool> optional_bool_arg(const Json& args, std::string_view key) {
  const Json* v = member(args, key);
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

}  // namespace ravo::platform::gtk
