// Result<T>: a value or exactly one error text.
//
// Errors in this program are texts that reach the user or a peer verbatim
// ("profile not found", "write failed: No such file or directory (os error 2)"),
// so the error side is a plain UTF-8 string rather than a code. Exceptions never
// cross a module boundary; a function that can fail returns a Result.
//
//   Result<int> parse_port(std::string_view s);
//   Result<void> save(...);
//
//   auto port = TRY(parse_port(text));   // returns the error from the caller
//   return Error("invalid profile path");
//   return Error::format("write failed: {}", os_error_text(errno));
#pragma once

#include <fmt/format.h>

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace ravo {

// The error side of a Result. Implicitly converts into any Result<T>.
struct Error {
  std::string text;

  Error() = default;
  explicit Error(std::string t) : text(std::move(t)) {}
  explicit Error(const char* t) : text(t) {}
  explicit Error(std::string_view t) : text(t) {}

  template <typename... Args>
  static Error format(fmt::format_string<Args...> f, Args&&... args) {
    return Error(fmt::format(f, std::forward<Args>(args)...));
  }

  // Prepends `prefix` to the text ("write failed: " + text).
  Error with_prefix(std::string_view prefix) const& { return Error(std::string(prefix) + text); }
};

template <typename T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}
  template <typename U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Error> && !std::is_same_v<std::decay_t<U>, Result>)
  // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): the requires-clause excludes Result
  Result(U&& value) : data_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  bool ok() const { return data_.index() == 0; }
  bool is_error() const { return data_.index() == 1; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(data_));
  }
  T release_value() { return std::move(value()); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const& {
    assert(is_error());
    return std::get<1>(data_).text;
  }
  std::string error() && {
    assert(is_error());
    return std::move(std::get<1>(data_).text);
  }
  Error release_error() {
    assert(is_error());
    return std::move(std::get<1>(data_));
  }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;

  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  bool is_error() const { return error_.has_value(); }
  explicit operator bool() const { return ok(); }

  void value() const { assert(ok()); }
  void release_value() const { assert(ok()); }

  const std::string& error() const& {
    assert(is_error());
    return error_->text;
  }
  std::string error() && {
    assert(is_error());
    return std::move(error_->text);
  }
  Error release_error() {
    assert(is_error());
    return std::move(*error_);
  }

 private:
  std::optional<Error> error_;
};

// The success value of Result<void>, for readability: `return ok();`.
inline Result<void> ok() { return {}; }

}  // namespace ravo

// TRY(expr): evaluates a Result; on error returns the error from the
// enclosing function (whose return type must be some Result), otherwise
// yields the value. Uses a GNU statement expression (g++ and clang).
#define TRY(expr)                                                             \
  ({                                                                          \
    auto&& _ravo_try_result = (expr);                                         \
    if (_ravo_try_result.is_error()) return _ravo_try_result.release_error(); \
    std::move(_ravo_try_result).release_value();                              \
  })
