// The `#include "..."` directives of one C++ source text. Includes in
// angle brackets are the system's and libraries' and are not listed; a
// directive inside a comment or a string literal (a raw string holding a
// source for a test, say) is not one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ravo::module_arrows {

struct QuotedInclude {
  std::string header;  // as written: "common/result.h", "case_table.h"
  int line = 0;        // 1-based
};

std::vector<QuotedInclude> quoted_includes(std::string_view source);

}  // namespace ravo::module_arrows
