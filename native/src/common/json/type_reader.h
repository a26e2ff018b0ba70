// Typed reading of one tree node: TypeReader<T>::read(node, context) gives a
// Result<ValueOf<T>> whose error is one text of the fault family.
//
//   std::string, bool         "a string", "a boolean"
//   u8, u16, u32, u64         a non-negative integer in range; out of range or
//                             negative is an invalid value, a number with a
//                             fraction, an exponent or more than 64 bits an
//                             invalid type
//   std::int64_t              "i64", the same way
//   U32Count                  a u32 where any integer literal out of range,
//                             even beyond 64 bits, is an invalid value (the
//                             count arguments of commands)
//   std::optional<T>          null is none (a record field may also be absent)
//   std::vector<T>            "a sequence" of T
//   records, tagged requests  see record_table.h and tagged_table.h
#pragma once

#include "common/json/found_text.h"
#include "common/json/node.h"
#include "common/json/read_context.h"
#include "common/result.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::json {

template <typename T>
struct TypeReader;  // no reader for this type

template <typename T>
using ValueOf = typename TypeReader<T>::value_type;

template <typename T>
concept Readable = requires {
  typename TypeReader<T>::value_type;
};

// Reads a u32 by the count rule; the value is a plain std::uint32_t.
struct U32Count {};

namespace detail {
Result<std::string> read_string(const Node& node, ReadContext& ctx);
Result<bool> read_bool(const Node& node, ReadContext& ctx);
Result<std::uint64_t> read_unsigned(const Node& node, ReadContext& ctx, std::uint64_t max,
                                    std::string_view wanted);
Result<std::int64_t> read_i64(const Node& node, ReadContext& ctx);
Result<std::uint32_t> read_count(const Node& node, ReadContext& ctx);
}  // namespace detail

template <>
struct TypeReader<std::string> {
  using value_type = std::string;
  static Result<std::string> read(const Node& node, ReadContext& ctx) {
    return detail::read_string(node, ctx);
  }
};

template <>
struct TypeReader<bool> {
  using value_type = bool;
  static Result<bool> read(const Node& node, ReadContext& ctx) {
    return detail::read_bool(node, ctx);
  }
};

template <typename T>
  requires(std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
struct TypeReader<T> {
  using value_type = T;
  static constexpr std::string_view wanted() {
    if constexpr (sizeof(T) == 1) return "u8";
    if constexpr (sizeof(T) == 2) return "u16";
    if constexpr (sizeof(T) == 4) return "u32";
    if constexpr (sizeof(T) == 8) return "u64";
  }
  static Result<T> read(const Node& node, ReadContext& ctx) {
    auto v = detail::read_unsigned(node, ctx, std::numeric_limits<T>::max(), wanted());
    if (!v.ok()) return v.release_error();
    return static_cast<T>(*v);
  }
};

template <>
struct TypeReader<std::int64_t> {
  using value_type = std::int64_t;
  static Result<std::int64_t> read(const Node& node, ReadContext& ctx) {
    return detail::read_i64(node, ctx);
  }
};

template <>
struct TypeReader<U32Count> {
  using value_type = std::uint32_t;
  static Result<std::uint32_t> read(const Node& node, ReadContext& ctx) {
    return detail::read_count(node, ctx);
  }
};

template <Readable T>
struct TypeReader<std::optional<T>> {
  using value_type = std::optional<ValueOf<T>>;
  static Result<value_type> read(const Node& node, ReadContext& ctx) {
    if (node.is_null()) return value_type(std::nullopt);
    auto v = TypeReader<T>::read(node, ctx);
    if (!v.ok()) return v.release_error();
    return value_type(std::move(v).release_value());
  }
};

template <Readable T>
struct TypeReader<std::vector<T>> {
  using value_type = std::vector<ValueOf<T>>;
  static Result<value_type> read(const Node& node, ReadContext& ctx) {
    if (node.kind() != Kind::array) return ctx.fault(node, invalid_type(node, "a sequence"));
    value_type out;
    out.reserve(node.size());
    for (const Node& element : node.elements()) {
      auto v = TypeReader<T>::read(element, ctx);
      if (!v.ok()) return v.release_error();
      out.push_back(std::move(v).release_value());
    }
    if (!node.closed()) return ctx.incomplete();
    return out;
  }
};

}  // namespace ravo::json
