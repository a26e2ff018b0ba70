/*
 * Builds the strings an Answer carries and picks the right factory for a Result. Each factory sets
 * the success flag, the bytes flag and the body, and the answer_of overloads choose by whether the
 * Result holds a value. Texts and errors go through one quoting routine, so both are escaped
 * alike.
 */
#include "app/answer.h"

namespace ravo {

std::string json_string_literal(std::string_view text) {
  // Wrapping the text as a JSON string quotes it without parsing: the input null comes out in
  // quotes, unlike Answer::null().
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Answer Answer::null() { return Answer(true, false, "null"); }

Answer Answer::text(std::string_view text) {
  return Answer(true, false, json_string_literal(text));
}

Answer Answer::optional_text(const std::optional<std::string>& text) {
  return text ? Answer::text(*text) : Answer::null();
}

Answer Answer::value(const nlohmann::ordered_json& value) {
  return Answer(true, false,
                value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

Answer Answer::bytes(std::string bytes) { return Answer(true, true, std::move(bytes)); }

Answer Answer::failure(std::string_view error) {
  return Answer(false, false, json_string_literal(error), std::string(error));
}

Answer answer_of(const Result<std::string>& result) {
  return result.ok() ? Answer::text(*result) : Answer::failure(result.error());
}

Answer answer_of(const Result<std::optional<std::string>>& result) {
  return result.ok() ? Answer::optional_text(*result) : Answer::failure(result.error());
}

Answer answer_of(const Result<void>& result) {
  return result.ok() ? Answer::null() : Answer::failure(result.error());
}

}  // namespace ravo
