// The strict JSON reader against nlohmann's own parser: whatever we accept,
// nlohmann accepts too, with the same values.
#include "common/json/dom.h"
#include "common/json/read.h"
#include "common/json/test_records.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace ravo::json;
using nlohmann::ordered_json;

// Unlike assert(), this also stops the fuzzer in builds with NDEBUG defined.
void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_json_reader: %s\n", what);
    std::abort();
  }
}

// The member `key` of an object, or the element `index` of an array.
const ordered_json* field_of(const ordered_json& value, const char* key, std::size_t index) {
  // A record may be written as an object or as an array of its fields in order, so callers give
  // both key and position. {"alias":"a","count":2} and ["a",2] both yield 2 for ("count", 1). A
  // missing field or a scalar gives null, which the same_ helpers count as a mismatch.
  if (value.is_object()) {
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
  }
  if (value.is_array() && index < value.size()) return &value[index];
  return nullptr;
}

bool same_string(const ordered_json* v, const std::string& expected) {
  return v != nullptr && v->is_string() && v->get_ref<const std::string&>() == expected;
}

bool same_unsigned(const ordered_json* v, std::uint64_t expected) {
  if (v == nullptr || !v->is_number_integer()) return false;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>() == expected;
  // nlohmann stores a number with a minus sign as signed, so "-0" lands here with value 0 and
  // matches an expected 0, while "-1" never matches.
  return v->get<std::int64_t>() == 0 && expected == 0;  // "-0"
}

void check_tree(std::string_view text, const ordered_json& dom) {
  auto doc = parse(text);
  if (doc.ok()) {
    require(!dom.is_discarded(), "we accepted a text nlohmann refuses");
    // ordered_json keeps members in a sequence, so this comparison also catches a difference in
    // member order.
    require(to_ordered_json(doc->root()) == dom, "trees disagree");
  } else if (!dom.is_discarded()) {
    // Nesting depth is the one permitted disagreement: the reader may refuse for it a text that
    // nlohmann accepts.
    require(doc.error().starts_with("recursion limit exceeded"), "we refused a good text");
  }
}

void check_tray_items(std::string_view text, const ordered_json& dom) {
  auto items = read_text<std::vector<test::TrayItem>>(text);
  // A refusal proves nothing here, since good JSON can still have the wrong shape for this type.
  if (!items.ok()) return;
  // The array test comes first and also fails for a discarded dom, so dom[i] below stays in range.
  require(dom.is_array() && dom.size() == items->size(), "tray item count");
  for (std::size_t i = 0; i < items->size(); ++i) {
    const ordered_json& e = dom[i];
    require(same_string(field_of(e, "alias", 0), (*items)[i].alias), "tray item alias");
    require(same_unsigned(field_of(e, "count", 1), (*items)[i].count), "tray item count");
  }
}

void check_request(std::string_view text, const ordered_json& dom) {
  auto request = read_text<test::Request>(text);
  if (!request.ok()) return;
  require(dom.is_object() || dom.is_array(), "request shape");
  const ordered_json* op = field_of(dom, "op", 0);
  // Guards the dereferences of op in the branches below.
  require(op != nullptr && op->is_string(), "request op");
  if (const auto* connect = std::get_if<test::Connect>(&*request)) {
    require(*op == "connect", "connect op");
    require(same_string(field_of(dom, "node_id", 1), connect->node_id), "connect node_id");
    // Positions count fields of the array form, so token is element 3 and after_seq element 5.
    require(same_string(field_of(dom, "token", 3), connect->token), "connect token");
    // Compared only when the reader produced a value; an absent one is not checked against the
    // dom.
    if (connect->after_seq) {
      require(same_unsigned(field_of(dom, "after_seq", 5), *connect->after_seq), "after_seq");
    }
  } else if (const auto* disconnect = std::get_if<test::Disconnect>(&*request)) {
    require(*op == "disconnect", "disconnect op");
    require(same_string(field_of(dom, "node_id", 1), disconnect->node_id), "disconnect node_id");
  } else {
    require(*op == "clear_scope", "clear_scope op");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // With exceptions off, a bad text gives a discarded value, which check_tree() uses as nlohmann's
  // refusal.
  const ordered_json dom = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  check_tree(text, dom);
  check_tray_items(text, dom);
  check_request(text, dom);
  return 0;
}
