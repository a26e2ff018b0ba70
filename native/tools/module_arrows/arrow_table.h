// The module arrows: for every module of native/src, the modules its code may
// include. The table lives in docs/architecture.md between the markers
// `<!-- module-arrows:begin -->` and `<!-- module-arrows:end -->`, as one
// fenced block:
//
//   module                    may include
//   common                    -
//   profiles                  common storage (platform/secret_service)
//
// A module is a folder path under native/src; `-` names nothing; a name in
// parentheses is an arrow for the module's test code only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ravo::module_arrows {

struct ModuleRow {
  std::string module;                    // "platform/api"
  std::vector<std::string> arrows;       // what all of its code may include
  std::vector<std::string> test_arrows;  // what only its test code may include besides
  int line = 0;                          // in the document, for messages

  bool allows(std::string_view target) const;
  bool allows_in_tests(std::string_view target) const;
};

struct ArrowTable {
  std::vector<ModuleRow> rows;  // in the document's order

  // nullptr when no row names `module`.
  const ModuleRow* find(std::string_view module) const;
};

// The table of `document` (the whole Markdown text). A missing marker or
// fence, a malformed row, a repeated row and an arrow to a module without a
// row are errors naming the document's line.
Result<ArrowTable> parse_arrow_table(std::string_view document);

}  // namespace ravo::module_arrows
