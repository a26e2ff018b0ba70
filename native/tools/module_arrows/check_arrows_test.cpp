/*
 * Runs check_module_arrows over small source trees built in temporary folders and compares the
 * violations word for word, then runs the built program for its exit status and output.
 * put_modules lays down a tree that fits the table of kRows and breaks none of its rows, so
 * whatever a report lists comes from the sources a case adds. violations_text flattens a report
 * into one string, which pins order and wording at once. The tables go through parse_arrow_table,
 * so row syntax and line numbers count here too.
 */
#include "module_arrows/check_arrows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace ravo::module_arrows {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The cases lean on the gaps in these rows. `-` marks a row that names nothing, and a name in
// parentheses is for test code alone. profiles names neither common/json nor platform/api, and
// common does not name its sub-folder common/json, so a name added here can turn an expected
// refusal into an allowed include. A new row also needs its folder in put_modules and moves the
// line number expected for the desktop row below.
constexpr const char* kRows = "common             -\n"
                              "common/json        common\n"
                              "platform/api       common\n"
                              "platform/headless  common platform/api\n"
                              "storage            common (platform/api)\n"
                              "testing            common\n"
                              "profiles           common storage\n"
                              "main               profiles\n";

std::string document(const std::string& rows) {
  return "<!-- module-arrows:begin -->\n```\nmodule  may include\n" + rows +
         "```\n<!-- module-arrows:end -->\n";
}

ArrowTable fixture_table() {
  auto table = parse_arrow_table(document(kRows));
  EXPECT_TRUE(table.ok()) << table.error();
  return table.release_value();
}

void put(const fs::path& root, const std::string& rel, const std::string& text) {
  // Parent folders come first, so a case can name a file in a folder the tree lacks, such as
  // platform/gtk/window.cpp.
  fs::create_directories((root / rel).parent_path());
  ravo::testing::write_file(root / rel, text);
}

// A tree with a folder for every row of the fixture table and a few headers
// to include; the cases add one source each.
void put_modules(const fs::path& root) {
  // These headers hold no includes and so add no violations, but each one counts in
  // ArrowsReport::files.
  for (const char* header :
       {"common/result.h", "common/json/reader.h", "platform/api/clipboard.h",
        "platform/headless/memory_clipboard.h", "storage/data_root.h",
        "storage/storage_for_tests.h", "storage/testing/tree_fixture.h", "testing/temp_dir.h",
        "profiles/profile.h", "profiles/profile_for_tests.h", "profiles/sub/part.h"}) {
    put(root, header, "#pragma once\n");
  }
  // The row main stands for this file, not for a folder; its one include is allowed by that row.
  put(root, "main.cpp", "#include \"profiles/profile.h\"\n");
}

std::string violations_text(const ArrowsReport& report) {
  std::string text;
  for (const Violation& v : report.violations) {
    text += v.file + ":" + std::to_string(v.line) + ": " + v.what + "\n";
  }
  return text;
}

TEST(CheckModuleArrows, JudgesEachIncludeByItsRowAndTheKindOfCode) {
  struct Case {
    const char* file;
    // Put between the quotes as it stands, so it may be relative to the folder of `file`. It need
    // not exist in the tree: config.h and node/standin_node.h do not.
    const char* header;
    const char* refusal;  // "" when the include is allowed
  };
  const std::vector<Case> cases = {
      // Product code: its own module and its row.
      {"profiles/profile.cpp", "profiles/profile.h", ""},
      {"profiles/profile.cpp", "storage/data_root.h", ""},
      {"profiles/profile.cpp", "platform/api/clipboard.h",
       "profiles may not include platform/api/clipboard.h (module platform/api)"},
      // A sub-folder with a row of its own is not part of the folder above.
      {"profiles/profile.cpp", "common/json/reader.h",
       "profiles may not include common/json/reader.h (module common/json)"},
      {"common/text.cpp", "common/json/reader.h",
       "common may not include common/json/reader.h (module common/json)"},
      // A header of a module that does not exist yet (generated) goes by its folder.
      {"profiles/profile.cpp", "storage/generated/build_config.h", ""},
      // Beside the including file first, as the compiler looks; a relative
      // path does not get round the table.
      {"profiles/sub/part.cpp", "part.h", ""},
      {"profiles/profile.cpp", "../profiles/sub/part.h", ""},
      {"common/text.cpp", "../profiles/profile.h",
       "common may not include ../profiles/profile.h (module profiles)"},
      // What only test code may include.
      {"profiles/profile.cpp", "testing/temp_dir.h",
       "profiles may not include testing/temp_dir.h (module testing)"},
      {"profiles/profile_test.cpp", "testing/temp_dir.h", ""},
      {"profiles/profile.cpp", "platform/headless/memory_clipboard.h",
       "profiles may not include platform/headless/memory_clipboard.h (module "
       "platform/headless)"},
      {"profiles/profile_test.cpp", "platform/headless/memory_clipboard.h", ""},
      {"profiles/profile.cpp", "node/standin_node.h",
       "profiles may not include node/standin_node.h (stand-in node)"},
      {"profiles/profile_test.cpp", "node/standin_node.h", ""},
      {"profiles/profile_gui_test.cpp", "tessiva/testing/tessiva_process.h", ""},
      {"profiles/profile.cpp", "storage/testing/tree_fixture.h",
       "profiles may not include storage/testing/tree_fixture.h (test code of storage)"},
      {"profiles/profile_test.cpp", "storage/testing/tree_fixture.h", ""},
      // Any module's testing/ folder, but only the helpers of the row's modules.
      {"common/json/reader_test.cpp", "storage/testing/tree_fixture.h", ""},
      {"common/json/reader_test.cpp", "storage/storage_for_tests.h",
       "common/json test code may not include storage/storage_for_tests.h (test code of "
       "storage)"},
      {"profiles/profile_test_fixtures.h", "storage/storage_for_tests.h", ""},
      {"profiles/profile.cpp", "profiles/profile_for_tests.h",
       "profiles may not include profiles/profile_for_tests.h (test code of profiles)"},
      {"profiles/testing/driver/driver.cpp", "testing/temp_dir.h", ""},
      // Test code is bound by its row all the same.
      {"profiles/profile_test.cpp", "common/json/reader.h",
       "profiles test code may not include common/json/reader.h (module common/json)"},
      {"profiles/profile_test_support.h", "common/json/reader.h",
       "profiles test code may not include common/json/reader.h (module common/json)"},
      // A test-only arrow.
      {"storage/data_root.cpp", "platform/api/clipboard.h",
       "storage may not include platform/api/clipboard.h (module platform/api)"},
      {"storage/data_root_test.cpp", "platform/api/clipboard.h", ""},
      // The program's entry has a row of its own.
      {"main.cpp", "storage/data_root.h",
       "main may not include storage/data_root.h (module storage)"},
      // Headers no row holds cannot be checked.
      {"profiles/profile.cpp", "config.h", "profiles may not include config.h (under no module)"},
      {"profiles/profile_test.cpp", "platform/gtk/window.h",
       "profiles test code may not include platform/gtk/window.h (under no module)"},
      {"profiles/profile.cpp", "../../outside.h",
       "profiles may not include ../../outside.h (under no module)"},
  };
  for (const Case& c : cases) {
    // A fresh tree for each case keeps one case's source from being judged in the next.
    ravo::testing::TempDir dir;
    put_modules(dir.path());
    put(dir.path(), c.file,
        "// A source.\n#include <vector>\n#include \"" + std::string(c.header) + "\"\n");
    auto report = check_module_arrows(dir.path(), fixture_table());
    ASSERT_TRUE(report.ok()) << report.error();
    // An allowed case expects an empty report. A refused one expects exactly one line, such as
    // "main.cpp:3: main may not include storage/data_root.h (module storage)", so a second
    // violation fails it too.
    std::string expected = *c.refusal ? std::string(c.file) + ":3: " + c.refusal + "\n"
                                      : std::string();
    EXPECT_EQ(violations_text(*report), expected) << c.file << " including " << c.header;
  }
}

TEST(CheckModuleArrows, ReportsEveryBreachInFileAndLineOrder) {
  ravo::testing::TempDir dir;
  put_modules(dir.path());
  put(dir.path(), "storage/b.cpp",
      "#include \"profiles/profile.h\"\n#include \"storage/data_root.h\"\n"
      "\n#include \"testing/temp_dir.h\"\n");
  put(dir.path(), "storage/a.h", "#pragma once\n#include \"profiles/profile.h\"\n");
  // A source under no row: nothing says what it may include.
  put(dir.path(), "platform/gtk/window.cpp", "#include \"common/result.h\"\n");
  auto report = check_module_arrows(dir.path(), fixture_table());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(violations_text(*report),
            "platform/gtk/window.cpp:0: under no module of the table\n"
            "storage/a.h:2: storage may not include profiles/profile.h (module profiles)\n"
            "storage/b.cpp:1: storage may not include profiles/profile.h (module profiles)\n"
            "storage/b.cpp:4: storage may not include testing/temp_dir.h (module testing)\n");
  // Eleven headers and main.cpp from put_modules plus the three sources above make 15, so the file
  // under no module is counted as well. A file added to put_modules changes this number.
  EXPECT_EQ(report->files, 15);
}

TEST(CheckModuleArrows, RefusesATableThatDoesNotFitTheTree) {
  ravo::testing::TempDir dir;
  put_modules(dir.path());
  auto table = parse_arrow_table(document(std::string(kRows) + "desktop  common\n"));
  ASSERT_TRUE(table.ok()) << table.error();
  auto report = check_module_arrows(dir.path(), *table);
  ASSERT_FALSE(report.ok());
  EXPECT_THAT(report.error(), HasSubstr("the row of desktop (line 12) names no folder"));

  ravo::testing::TempDir empty;
  auto table_without_main = parse_arrow_table(document("common -\n"));
  ASSERT_TRUE(table_without_main.ok()) << table_without_main.error();
  // With its only row's folder in place the table fits the tree, so the refusal must come from the
  // lack of sources: an empty tree is an error, not a pass with 0 files.
  fs::create_directories(empty.path() / "common");
  auto nothing = check_module_arrows(empty.path(), *table_without_main);
  ASSERT_FALSE(nothing.ok());
  EXPECT_THAT(nothing.error(), HasSubstr("no sources under"));
}

// The CTest runs the program: its exit status is what fails the build.
TEST(ModuleArrowsProgram, ExitsByWhatItFound) {
  struct Case {
    const char* what;
    std::string rows;
    std::string source;  // profiles/profile.cpp
    int exit_code;
    // `out` and `err` are looked for as parts of the two streams. "" is found in any text, so it
    // checks nothing and does not demand an empty stream.
    const char* out;
    const char* err;
  };
  const std::vector<Case> cases = {
      {"clean", kRows, "#include \"storage/data_root.h\"\n", 0, "keep to the table", ""},
      {"a breach", kRows, "\n#include \"platform/api/clipboard.h\"\n", 1,
       "profiles/profile.cpp:2: profiles may not include platform/api/clipboard.h (module "
       "platform/api)\n",
       ""},
      {"a malformed table", std::string(kRows) + "desktop\n", "", 2, "",
       "the row of desktop names nothing"},
  };
  for (const Case& c : cases) {
    ravo::testing::TempDir dir;
    // The tree gets a sub-folder of its own so that architecture.md lies outside what is checked.
    fs::path src = dir.path() / "src";
    put_modules(src);
    put(src, "profiles/profile.cpp", c.source);
    put(dir.path(), "architecture.md", document(c.rows));
    auto run = ravo::testing::run_binary({RAVO_MODULE_ARROWS_BIN, "--src", src.string(), "--doc",
                                          (dir.path() / "architecture.md").string()});
    // A run that exits with 1 or 2 must still be ok here; the status itself is compared next.
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code(), c.exit_code) << c.what << "\n" << run->out << run->err;
    EXPECT_THAT(run->out, HasSubstr(c.out)) << c.what;
    EXPECT_THAT(run->err, HasSubstr(c.err)) << c.what;
  }
}

}  // namespace
}  // namespace ravo::module_arrows
