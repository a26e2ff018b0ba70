// What a command answers the page: one JSON document or raw bytes on
// success, or one error text.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo {

class Answer {
 public:
  // JSON null: commands without a result.
  static Answer null();
  // A JSON string holding `text`, never the document `text` may contain.
  static Answer text(std::string_view text);
  // A JSON string, or null when there is none.
  static Answer optional_text(const std::optional<std::string>& text);
  // A JSON value built by the command. Invalid UTF-8 becomes U+FFFD, so
  // writing cannot fail.
  static Answer value(const nlohmann::ordered_json& value);
  // A raw byte body.
  static Answer bytes(std::string bytes);
  // A failure: the page's call rejects with exactly `error`.
  static Answer failure(std::string_view error);

  bool ok() const { return ok_; }
  bool is_bytes() const { return bytes_; }
  // The body as sent: JSON text, or the raw bytes. A failure's body is the
  // error as a JSON string.
  const std::string& body() const { return body_; }
  // The error text of a failure (the body without its JSON quoting).
  const std::string& error_text() const { return error_; }

 private:
  Answer(bool ok, bool bytes, std::string body, std::string error = {})
      : ok_(ok), bytes_(bytes), body_(std::move(body)), error_(std::move(error)) {}
  bool ok_;
  bool bytes_;
  std::string body_;
  std::string error_;
};

// A body's result as its answer: the text, the text or null, or null; an
// error as the failure.
Answer answer_of(const Result<std::string>& result);
Answer answer_of(const Result<std::optional<std::string>>& result);
Answer answer_of(const Result<void>& result);

// A JSON string literal for `text` (quotes and escapes; invalid UTF-8 as
// U+FFFD).
std::string json_string_literal(std::string_view text);

}  // namespace ravo
