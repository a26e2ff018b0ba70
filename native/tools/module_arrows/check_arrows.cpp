/*
 * Checks the quoted includes of a source tree against the arrow table. check_module_arrows first
 * makes sure that the rows match what is on disk, then lists the sources and finds each file's
 * module; resolve turns an include into a path under the root and refusal judges it. Forbidden
 * includes are collected in the report, whereas a stale row or an unreadable file ends the run
 * with an error and no report.
 */
#include "module_arrows/check_arrows.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "module_arrows/module_paths.h"
#include "module_arrows/quoted_includes.h"

namespace ravo::module_arrows {
namespace {

namespace fs = std::filesystem;

// What every test may include besides its row: the shared fixtures and the
// in-memory desktop services.
constexpr std::string_view kTestingModule = "testing";
constexpr std::string_view kHeadlessModule = "platform/headless";

bool is_source(const fs::path& path) {
  static constexpr std::string_view kExtensions[] = {".cpp", ".cc", ".c", ".h", ".hpp"};
  std::string extension = path.extension().string();
  return std::find(std::begin(kExtensions), std::end(kExtensions), extension) !=
         std::end(kExtensions);
}

Result<std::string> read_source(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::format("cannot read {}", path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators stop at a read failure just as at the end of the file, so without this test a
  // half-read file would pass as a whole one.
  if (in.bad()) return Error::format("cannot read {}", path.string());
  return bytes;
}

// The header's path relative to the root, or nothing when it leaves the root.
std::optional<std::string> resolve(const fs::path& root, const std::string& file,
                                   const std::string& header) {
  fs::path beside = fs::path(file).parent_path() / header;
  std::error_code ec;
  // A header beside the including file wins over one under the root. From `profiles/a.cpp`, `b.h`
  // means `profiles/b.h` if that exists, else `b.h` at the root. With `ec`, a failed lookup counts
  // as absent and doesn't throw.
  fs::path chosen = fs::exists(root / beside, ec) ? beside : fs::path(header);
  std::string normal = chosen.lexically_normal().generic_string();
  if (chosen.is_absolute() || normal == ".." || normal.starts_with("../")) return std::nullopt;
  return normal;
}

// `row` points into the table and must not be null, as refusal uses it unchecked.
struct Source {
  std::string module;
  bool test_code = false;
  const ModuleRow* row = nullptr;
};

// Why `source` may not include `header` (resolved to `path`), or nothing when
// it may.
std::optional<std::string> refusal(const ArrowTable& table, const Source& source,
                                   const std::optional<std::string>& path) {
  std::optional<std::string> target = path ? module_of(table, *path) : std::nullopt;
  if (!target) {
    std::string_view stand_in = path ? stand_in_of(*path) : std::string_view();
    if (stand_in.empty()) return "under no module";
    if (source.test_code) return std::nullopt;
    return fmt::format("stand-in {}", stand_in);
  }
  bool target_is_test_code = is_test_code(*path, *target);
  if (!source.test_code) {
    // Tested before the module itself, so ordinary code may not include even its own module's test
    // code.
    if (target_is_test_code) return fmt::format("test code of {}", *target);
    if (*target == source.module || source.row->allows(*target)) return std::nullopt;
    return fmt::format("module {}", *target);
  }
  if (*target == source.module || source.row->allows_in_tests(*target) ||
      *target == kTestingModule || *target == kHeadlessModule ||
      in_testing_folder(*path, *target)) {
    return std::nullopt;
  }
  if (target_is_test_code) return fmt::format("test code of {}", *target);
  return fmt::format("module {}", *target);
}

Result<void> check_rows_have_folders(const fs::path& root, const ArrowTable& table) {
  for (const ModuleRow& row : table.rows) {
    std::error_code ec;
    // The entry module is backed by a single file, so its row is checked against that file and not
    // a folder.
    bool present = row.module == kEntryModule ? fs::is_regular_file(root / kEntryFile, ec)
                                              : fs::is_directory(root / row.module, ec);
    if (!present) {
      return Error::format("the row of {} (line {}) names no folder of {}", row.module, row.line,
                           root.string());
    }
  }
  return ok();
}

}  // namespace

Result<ArrowsReport> check_module_arrows(const fs::path& root, const ArrowTable& table) {
  TRY(check_rows_have_folders(root, table));

  std::vector<std::string> files;
  std::error_code ec;
  // Errors from opening or advancing the iterator land in `ec` and end the loop; the test after it
  // tells a failed listing from a finished one.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && is_source(it->path())) {
      files.push_back(it->path().lexically_relative(root).generic_string());
    }
  }
  if (ec) return Error::format("cannot list {}: {}", root.string(), ec.message());
  // Finding nothing is an error, so that a wrong root can't pass as a tree without violations.
  if (files.empty()) return Error::format("no sources under {}", root.string());
  // Directory order is unspecified; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());

  ArrowsReport report;
  for (const std::string& file : files) {
    ++report.files;
    std::optional<std::string> module = module_of(table, file);
    if (!module) {
      report.violations.push_back({file, 0, "under no module of the table"});
      continue;
    }
    Source source{
        .module = *module, .test_code = is_test_code(file, *module), .row = table.find(*module)};
    std::string who = source.test_code ? *module + " test code" : *module;
    for (const QuotedInclude& include : quoted_includes(TRY(read_source(root / file)))) {
      std::optional<std::string> path = resolve(root, file, include.header);
      // The message quotes the header as written, with the reason in brackets, as in `profiles may
      // not include app/window.h (module app)`.
      if (std::optional<std::string> why = refusal(table, source, path)) {
        report.violations.push_back(
            {file, include.line,
             fmt::format("{} may not include {} ({})", who, include.header, *why)});
      }
    }
  }
  return report;
}

}  // namespace ravo::module_arrows
