#include "module_arrows/module_paths.h"

#include <array>

namespace ravo::module_arrows {
namespace {

constexpr std::array<std::string_view, 2> kStandIns = {"node", "tessiva"};
constexpr std::array<std::string_view, 4> kTestHelperSuffixes = {
    "_for_tests.h", "_test_fixture.h", "_test_fixtures.h", "_test_support.h"};

std::string_view file_name(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The slash after the prefix is required, so `common` holds common/text.cpp but not
// commonplace/x.h, and a folder does not hold itself.
bool under(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace

std::optional<std::string> module_of(const ArrowTable& table, std::string_view path) {
  if (path == kEntryFile && table.find(kEntryModule)) return std::string(kEntryModule);
  const ModuleRow* best = nullptr;
  for (const ModuleRow& row : table.rows) {
    // The entry row matches main.cpp alone, so a path such as main/x.h does not belong to it.
    if (row.module == kEntryModule || !under(path, row.module)) continue;
    // The longest name wins whatever the order of rows: common/json/reader.h goes to common/json,
    // not common.
    if (!best || row.module.size() > best->module.size()) best = &row;
  }
  if (!best) return std::nullopt;
  return best->module;
}

bool in_testing_folder(std::string_view path, std::string_view module) {
  if (!under(path, module)) return false;
  return under(path.substr(module.size() + 1), "testing");
}

bool is_test_code(std::string_view path, std::string_view module) {
  std::string_view name = file_name(path);
  if (name.ends_with("_test.cpp")) return true;
  for (std::string_view suffix : kTestHelperSuffixes) {
    if (name.ends_with(suffix)) return true;
  }
  return in_testing_folder(path, module);
}

std::string_view stand_in_of(std::string_view header) {
  for (std::string_view stand_in : kStandIns) {
    // The view returned is of the constant table, not of `header`, so it outlives the argument.
    if (under(header, stand_in)) return stand_in;
  }
  return {};
}

}  // namespace ravo::module_arrows
