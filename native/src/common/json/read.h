// The strict JSON reader: the entry points.
//
// Records and command arguments are read from the positioned tree of
// document.h by declarative specs (record_table.h, tagged_table.h) and the
// scalar readers of type_reader.h; every fault is one text of a fixed family
// ("missing field `alias`", "invalid type: null, expected a string", ...).
//
// Reading a whole text (records in files, bodies):
//
//   auto config = ravo::json::read_text<LocalHubConfig>(text);
//   // "invalid value: integer `70000`, expected u16 at line 5 column 17"
//
// The fault text ends in " at line L column C", the place it was found. The
// first fault of the text wins: when the text also has a syntax error, a
// fault in a value that was complete before it is reported, otherwise the
// syntax error ({"count":"x","count":1} gives the type error of "x";
// {"port":70000, gives the value error of 70000 for a u16 port).
//
// Reading command arguments (no position: the argument texts carry none):
//
//   auto doc = ravo::json::parse(payload_text);     // Result<Document>
//   const ravo::json::Node& root = doc->root();
//   // Every member called `key`, so a repeated argument can be refused.
//   std::vector<const Node*> values = ravo::json::find_members(root, "targetPath");
//   auto s = ravo::json::read_value<std::string>(*values[0]);
//     // "invalid type: integer `5`, expected a string"
//   auto n = ravo::json::read_value<ravo::json::U32Count>(node);  // Result<std::uint32_t>
//     // "invalid value: integer `-1`, expected u32"
//   auto items = ravo::json::read_value<std::vector<TrayItem>>(node);
//     // "invalid type: map, expected a sequence"
//     // "invalid type: string \"x\", expected struct TrayItem"
//     // "invalid length 1, expected struct TrayItem with 2 elements"
#pragma once

#include "common/json/document.h"
#include "common/json/node.h"
#include "common/json/position.h"
#include "common/json/read_context.h"
#include "common/json/record_table.h"
#include "common/json/tagged_table.h"
#include "common/json/type_reader.h"
#include "common/result.h"

#include <string_view>
#include <vector>

namespace ravo::json {

// Reads one value of a parsed document as T.
template <Readable T>
Result<ValueOf<T>> read_value(const Node& node) {
  ReadContext ctx;
  return TypeReader<T>::read(node, ctx);
}

// Parses `text` and reads it as T; faults carry their line and column.
template <Readable T>
Result<ValueOf<T>> read_text(std::string_view text) {
  PartialParse parsed = parse_partial(text);
  if (!parsed.document.empty()) {
    ReadContext ctx(parsed.fault.has_value());
    auto value = TypeReader<T>::read(parsed.document.root(), ctx);
    if (value.ok() && !parsed.fault) return value;
    if (!value.ok() && !ctx.is_incomplete()) {
      return Error(with_position(value.error(), text, ctx.fault_offset()));
    }
  }
  return Error(with_position(parsed.fault->message, text, parsed.fault->offset));
}

// The values of every member of `object` named `key`, in order; empty when
// `object` is not an object.
std::vector<const Node*> find_members(const Node& object, std::string_view key);

// The value of the first member named `key`, or null.
const Node* find_member(const Node& object, std::string_view key);

}  // namespace ravo::json
