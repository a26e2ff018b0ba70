/*
 * Turns JSON, given as a parsed node or as the raw text of a frame head, into a FetchRequest. Each
 * form has a plain field struct and a table that binds keys to its members. read_fields picks the
 * table by the spelling of the time-out key and lets read_record fill the struct, whose members
 * then move into the request. A frame head goes to the quick plain reader first and is parsed into
 * a document only when that gives no answer.
 */
#include "hub_http/fetch_request_reader.h"

#include "common/json/read.h"
#include "hub_http/plain_meta_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ravo::hub_http {
namespace {

// One [name, value] pair of strings.
struct HeaderPairValue {};

// `data` is read as u8 numbers, which is why 256 or -1 in the array is an error, and becomes the
// string body only later.
struct RequestFields {
  std::string url;
  std::string method;
  HeaderPairs headers;
  std::optional<std::vector<std::uint8_t>> data;
  std::optional<std::uint64_t> timeout_ms;
};

// Without a `data` member, that key in a head is just an unknown field: any type is let through.
struct MetaFields {
  std::string url;
  std::string method;
  HeaderPairs headers;
  std::optional<std::uint64_t> timeout_ms;
};

}  // namespace
}  // namespace ravo::hub_http

namespace ravo::json {

// The empty tag selects this reader for the elements of `headers`, while value_type lets the
// result land in HeaderPairs as an ordinary pair.
template <>
struct TypeReader<hub_http::HeaderPairValue> {
  using value_type = std::pair<std::string, std::string>;
  static Result<value_type> read(const Node& node, ReadContext& ctx) {
    constexpr std::string_view kExpecting = "a tuple of size 2";
    if (node.kind() != Kind::array) return ctx.fault(node, invalid_type(node, kExpecting));
    // Comes before the size check, so an unclosed array is reported as incomplete and not as
    // having the wrong length.
    if (!node.closed()) return ctx.incomplete();
    if (node.size() != 2) {
      return ctx.fault(node.close_offset(),
                       fmt::format("invalid length {}, expected {}", node.size(), kExpecting));
    }
    // Exactly two elements are certain here, so both dereferences are valid. A bad name is
    // reported before a bad value.
    auto it = node.elements().begin();
    std::string name = TRY(detail::read_string(*it, ctx));
    ++it;
    std::string value = TRY(detail::read_string(*it, ctx));
    return value_type(std::move(name), std::move(value));
  }
};

}  // namespace ravo::json

namespace ravo::hub_http {
namespace {

constexpr std::string_view kTimeoutKey = "timeoutMs";
constexpr std::string_view kTimeoutAlias = "timeout_ms";

// The pointer only picks the overload, so null will do. The order of `fields` is also the order of
// the array form, so moving an entry changes what arrays mean.
json::RecordSpec<RequestFields> spec_of(RequestFields*, std::string_view timeout_key) {
  using namespace json;
  // `data` must be present in the array form (null for none); the time-out
  // may be left off.
  return RecordSpec<RequestFields>{
      .expecting = "struct HubFetchRequest",
      .array_form = ArrayForm::accepted,
      .unknown_fields = UnknownFields::ignore,
      .fields = {field<&RequestFields::url>("url"), field<&RequestFields::method>("method"),
                 field<&RequestFields::headers, std::vector<HeaderPairValue>>("headers"),
                 field<&RequestFields::data>("data"),
                 field<&RequestFields::timeout_ms>(timeout_key)},
      .array_min_elements = 4};
}

json::RecordSpec<MetaFields> spec_of(MetaFields*, std::string_view timeout_key) {
  using namespace json;
  // With no `data` the time-out is the fourth element, so the null in ["u","GET",[],null] means no
  // time-out.
  return RecordSpec<MetaFields>{
      .expecting = "struct HubFetchRequestMeta",
      .array_form = ArrayForm::accepted,
      .unknown_fields = UnknownFields::ignore,
      .fields = {field<&MetaFields::url>("url"), field<&MetaFields::method>("method"),
                 field<&MetaFields::headers, std::vector<HeaderPairValue>>("headers"),
                 field<&MetaFields::timeout_ms>(timeout_key)},
      .array_min_elements = 3};
}

// Reads with the field table of the time-out key the object uses. An object
// that gives both spellings names one field twice.
template <typename Fields>
Result<Fields> read_fields(const json::Node& node, json::ReadContext& ctx) {
  // Built once per Fields type, on the first call; the language makes that initialisation
  // thread-safe.
  static const json::RecordSpec<Fields> by_key =
      spec_of(static_cast<Fields*>(nullptr), kTimeoutKey);
  static const json::RecordSpec<Fields> by_alias =
      spec_of(static_cast<Fields*>(nullptr), kTimeoutAlias);
  // Arrays have no keys, so either table would read them alike.
  const json::RecordSpec<Fields>* spec = &by_key;
  if (node.kind() == json::Kind::object) {
    bool key = false;
    bool alias = false;
    for (const json::Member m : node.members()) {
      bool is_key = m.key == kTimeoutKey;
      bool is_alias = m.key == kTimeoutAlias;
      // Catches the two spellings in either order. Without it the table for the alias would treat
      // `timeoutMs` as unknown and drop its value silently. One spelling given twice passes here
      // and is left to read_record.
      if ((is_key && alias) || (is_alias && key)) {
        return ctx.fault(m.key_offset, json::duplicate_field(kTimeoutKey));
      }
      key = key || is_key;
      alias = alias || is_alias;
    }
    if (alias) spec = &by_alias;
  }
  return json::detail::read_record(*spec, node, ctx);
}

}  // namespace

Result<FetchRequest> read_hub_fetch_request(const json::Node& value) {
  json::ReadContext ctx;
  RequestFields fields = TRY(read_fields<RequestFields>(value, ctx));
  FetchRequest request{std::move(fields.url), std::move(fields.method), std::move(fields.headers),
                       std::nullopt, fields.timeout_ms};
  // Tests for presence, not for content: [] gives an empty body, null leaves none.
  if (fields.data) request.body.emplace(fields.data->begin(), fields.data->end());
  return request;
}

Result<void> check_hub_fetch_request(const json::Node& value) {
  TRY(read_hub_fetch_request(value));
  return ok();
}

Result<FetchRequest> read_hub_fetch_request_meta(std::string_view head) {
  // No value only means that the quick reader did not take this head; the strict reader then
  // decides and supplies the error.
  if (auto plain = read_plain_fetch_request_meta(head)) return std::move(*plain);
  return read_hub_fetch_request_meta_strictly(head);
}

Result<FetchRequest> read_hub_fetch_request_meta_strictly(std::string_view head) {
  // Must outlive the read, which works on its nodes; the returned strings are owned by the
  // request.
  json::Document document = TRY(json::parse(head));
  json::ReadContext ctx;
  MetaFields fields = TRY(read_fields<MetaFields>(document.root(), ctx));
  return FetchRequest{std::move(fields.url), std::move(fields.method), std::move(fields.headers),
                      std::nullopt, fields.timeout_ms};
}

}  // namespace ravo::hub_http
