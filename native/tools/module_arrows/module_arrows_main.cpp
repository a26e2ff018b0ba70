// module_arrows: checks every include of native/src against the module
// arrows of docs/architecture.md.
//
//   module_arrows --src native/src --doc docs/architecture.md
//
// Prints one line "file:line: <module> may not include <header> (<why>)" for
// each include the table does not allow and exits 1; exits 0 when every
// include is allowed, 2 when the table or the tree cannot be read.
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "module_arrows/arrow_table.h"
#include "module_arrows/check_arrows.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  fprintf(stderr, "usage: module_arrows --src DIR --doc FILE\n");
  return 2;
}

int fail(const std::string& text) {
  fprintf(stderr, "module_arrows: %s\n", text.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string src, doc;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view flag = argv[i];
    if (flag == "--src") {
      src = argv[i + 1];
    } else if (flag == "--doc") {
      doc = argv[i + 1];
    } else {
      return usage();
    }
  }
  if (argc % 2 == 0 || src.empty() || doc.empty()) return usage();

  std::ifstream in(doc, std::ios::binary);
  if (!in) return fail("cannot read " + doc);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + doc);
  auto table = ravo::module_arrows::parse_arrow_table(text);
  if (!table.ok()) return fail(doc + ": " + table.error());

  auto report = ravo::module_arrows::check_module_arrows(src, *table);
  if (!report.ok()) return fail(report.error());
  for (const auto& v : report->violations) {
    std::string file = (fs::path(src) / v.file).generic_string();
    if (v.line > 0) {
      printf("%s:%d: %s\n", file.c_str(), v.line, v.what.c_str());
    } else {
      printf("%s: %s\n", file.c_str(), v.what.c_str());
    }
  }
  if (!report->violations.empty()) {
    printf("module_arrows: breaches of the table of %s: %zu (a new arrow is a change of the "
           "table first)\n",
           doc.c_str(), report->violations.size());
    return 1;
  }
  printf("module_arrows: %d files of %s keep to the table of %s\n", report->files, src.c_str(),
         doc.c_str());
  return 0;
}
