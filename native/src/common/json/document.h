// A parsed JSON text as a positioned tree.
//
// Our readers need what a DOM throws away: every member of an object in
// order with duplicate keys kept (a repeated key is an error for our
// records, while nlohmann's DOM silently keeps the last), the raw literal of
// numbers (a count of 4294967296 and one of 1e3 are different faults), and
// the place of every value in the text for "at line L column C".
//
//   auto doc = ravo::json::parse(text);      // Result<Document>
//   if (!doc.ok()) return doc.release_error(); // "expected `,` or `}` at line 1 column 9"
//   const ravo::json::Node& root = doc->root();
//
// The syntax is RFC 8259 as nlohmann reads it (a leading UTF-8 byte order
// mark is skipped), nested at most 128 deep.
#pragma once

#include "common/json/node.h"
#include "common/json/position.h"
#include "common/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::json {

// Containers nested deeper than this are refused ("recursion limit exceeded"):
// every reader and the teardown recurse.
inline constexpr int kMaxDepth = 128;

class Document {
 public:
  Document() = default;
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The top-level value. A document returned by parse() always has one.
  const Node& root() const { return nodes_.front(); }
  bool empty() const { return nodes_.empty(); }
  std::size_t node_count() const { return nodes_.size(); }

 private:
  friend class TreeBuilder;
  std::vector<Node> nodes_;
  std::unique_ptr<char[]> texts_;
};

// Parses a whole JSON text; a syntax fault is reported with its position.
Result<Document> parse(std::string_view text);

// A syntax fault: one of our fixed messages and the offset it was found at.
struct SyntaxFault {
  std::string message;
  std::uint32_t offset;
};

// The tree of as much of the text as was well-formed, and the syntax fault
// that ended it, if any. Containers still open at the fault are not closed().
// The typed readers use it to report a fault that comes before a syntax error.
struct PartialParse {
  Document document;
  std::optional<SyntaxFault> fault;
};
PartialParse parse_partial(std::string_view text);

}  // namespace ravo::json
