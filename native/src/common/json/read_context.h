// State of one typed read: where its fault was found, and whether the tree
// it reads was cut short by a syntax error.
//
// In a cut-short tree the readers still report faults in values that were
// complete before the syntax error (the first fault of the text wins), but a
// check that needs the end of a container (a missing field, an array's
// length) or a value that never arrived gives `incomplete()` instead: then
// the syntax error is the first fault.
#pragma once

#include "common/json/node.h"
#include "common/result.h"

#include <cstdint>
#include <string>

namespace ravo::json {

class ReadContext {
 public:
  ReadContext() = default;
  explicit ReadContext(bool cut_short) : cut_short_(cut_short) {}

  Error fault(std::uint32_t offset, std::string message) {
    offset_ = offset;
    return Error(std::move(message));
  }
  Error fault(const Node& at, std::string message) {
    return fault(at.offset(), std::move(message));
  }

  // Only in a cut-short tree: the read cannot go on, and no fault was found.
  Error incomplete() {
    incomplete_ = true;
    return Error("incomplete");
  }

  bool cut_short() const { return cut_short_; }
  bool is_incomplete() const { return incomplete_; }
  std::uint32_t fault_offset() const { return offset_; }

 private:
  bool cut_short_ = false;
  bool incomplete_ = false;
  std::uint32_t offset_ = 0;
};

}  // namespace ravo::json
