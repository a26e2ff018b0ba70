// Where a path of native/src belongs: its module, and whether it is test
// code. Paths are relative to native/src and '/'-separated.
//
// A module is the longest row of the table whose folder holds the path, so a
// sub-folder without a row of its own (`selftest/case_runner`,
// `local_hub/testing/driver`) belongs to the module above it, and
// `common/json`, which has a row, is not part of `common`. The program's
// entry `main.cpp` at the root is the row `main`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "module_arrows/arrow_table.h"

namespace ravo::module_arrows {

inline constexpr std::string_view kEntryFile = "main.cpp";
inline constexpr std::string_view kEntryModule = "main";

// The module of a source file or of an included header; nothing when no row
// holds it.
std::optional<std::string> module_of(const ArrowTable& table, std::string_view path);

// Inside the `testing/` folder of `module` ("local_hub/testing/driver/x.cpp").
bool in_testing_folder(std::string_view path, std::string_view module);

// Test code: a `*_test.cpp`, a test helper header (`*_for_tests.h`,
// `*_test_fixture.h`, `*_test_fixtures.h`, `*_test_support.h`) or anything in
// the module's `testing/` folder.
bool is_test_code(std::string_view path, std::string_view module);

// The stand-in a header comes from ("node", "tessiva": standins/ puts its
// folders on the tests' include path), or empty.
std::string_view stand_in_of(std::string_view header);

}  // namespace ravo::module_arrows
