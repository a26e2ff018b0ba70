// Reads a command's named arguments from its payload with the exact error
// texts the page sees: "invalid args `{key}` for command `{name}`: {reason}".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command_row.h"
#include "app/invocation.h"
#include "common/json/read.h"
#include "common/result.h"

namespace ravo {

class ArgReader {
 public:
  ArgReader(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<bool> flag(std::string_view key) const;
  Result<std::optional<bool>> optional_flag(std::string_view key) const;
  Result<std::uint32_t> count(std::string_view key) const;
  // The node of a required record argument, for the body's own record reader.
  Result<const json::Node*> record_node(std::string_view key) const;

  // A record read with its declared reader; the reader's error becomes the
  // reason.
  template <typename T>
  Result<T> record(std::string_view key) const {
    const json::Node* node = TRY(record_node(key));
    auto value = json::read_value<T>(*node);
    if (value.is_error()) return frame(key, value.error());
    return value.release_value();
  }

  // Reads every argument of `args` in order and stops at the first error.
  // For commands whose body is not built yet: their argument errors are
  // already the real ones.
  Result<void> read_all(std::span<const ArgSpec> args) const;

  // "invalid args `{key}` for command `{name}`: {reason}"
  Error frame(std::string_view key, std::string_view reason) const;

 private:
  // The one member named `key`: nullptr when absent (or the payload is not an
  // object); an error for a bytes payload or a repeated key.
  Result<const json::Node*> find(std::string_view key) const;
  Error missing(std::string_view key) const;

  std::string_view command_;
  const Payload& payload_;
};

}  // namespace ravo
