// Reads a command's named arguments from its payload with the exact error
// texts the page sees: "invalid args `{key}` for command `{name}`: {reason}".
//
// Every binder of a table row reads its arguments through one of these, made
// from its row, in the row's order, and leaves on the first error with ARG
// (a synchronous binder) or ARG_OR_ANSWER (an asynchronous one):
//
//   ArgReader args(row, payload);
//   const std::string alias = ARG(args.text("alias"));
//   auto request = ARG_OR_ANSWER(invocation, args.record("req", read_request));
//
// A reader made from a row refuses a key the row does not declare with that
// type: the read fails as an internal error of the command, is counted and
// is written to stderr, so that a binder and its row (and with them the
// interface's generated command types) cannot drift apart unnoticed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/command_row.h"
#include "app/invocation.h"
#include "common/json/read.h"
#include "common/result.h"

namespace ravo {

struct CommandRow;

class ArgReader {
 public:
  // A table row's reader: only the row's declared arguments may be read.
  ArgReader(const CommandRow& row, const Payload& payload);
  // A reader for a command outside the table (the framework calls), which
  // declares nothing to check against.
  ArgReader(std::string_view command, const Payload& payload)
      : command_(command), payload_(payload) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<bool> flag(std::string_view key) const;
  Result<std::optional<bool>> optional_flag(std::string_view key) const;
  Result<std::uint32_t> count(std::string_view key) const;

  // A required record read by the reader of its type: `reader(node)`
  // answers Result<T>; its error becomes the reason.
  template <typename Reader>
  auto record(std::string_view key, Reader&& reader) const
      -> std::invoke_result_t<Reader, const json::Node&> {
    const json::Node* node = TRY(record_node(key));
    auto value = reader(*node);
    if (value.is_error()) return frame(key, value.error());
    return value;
  }

  // Reads every argument of the row in order and stops at the first error.
  // For commands whose body is not built yet: their argument errors are
  // already the real ones.
  Result<void> read_all() const;

  // "invalid args `{key}` for command `{name}`: {reason}"
  Error frame(std::string_view key, std::string_view reason) const;

  // How many reads of undeclared arguments this process refused.
  static std::size_t undeclared_reads();

 private:
  Result<const json::Node*> record_node(std::string_view key) const;
  // The one member named `key`: nullptr when absent (or the payload is not an
  // object); an error for an undeclared key, a bytes payload or a repeated key.
  Result<const json::Node*> find(std::string_view key, ArgType type) const;
  Result<void> check_declared(std::string_view key, ArgType type) const;
  Error missing(std::string_view key) const;

  std::string_view command_;
  const Payload& payload_;
  std::optional<std::span<const ArgSpec>> declared_;
};

// Reads one argument in a synchronous binder, or returns its error as the
// binder's answer.
#define ARG(expr)                                                        \
  ({                                                                     \
    auto _ravo_arg = (expr);                                             \
    if (_ravo_arg.is_error()) return Answer::failure(_ravo_arg.error()); \
    std::move(_ravo_arg).release_value();                                \
  })

// Reads one argument in an asynchronous binder, or answers its error through
// `invocation` and returns.
#define ARG_OR_ANSWER(invocation, expr)                         \
  ({                                                            \
    auto _ravo_arg = (expr);                                    \
    if (_ravo_arg.is_error()) {                                 \
      (invocation).respond(Answer::failure(_ravo_arg.error())); \
      return;                                                   \
    }                                                           \
    std::move(_ravo_arg).release_value();                       \
  })

}  // namespace ravo
