// Checks every quoted include of native/src against the module arrows.
//
// An include is resolved as the compiler does: beside the including file when
// the header is there, otherwise from native/src (or a stand-in's folder, or
// a generated header, which need not exist). Then:
//   - product code may include its own module and the modules its row names,
//     but no test code of any module;
//   - test code may also include the row's test-only names, `testing`,
//     `platform/headless`, any module's `testing/` folder and the stand-ins;
//   - a header under no module, and a source file under no module, are
//     reported too: neither can be checked.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "module_arrows/arrow_table.h"

namespace ravo::module_arrows {

struct Violation {
  std::string file;  // relative to the checked folder
  int line = 0;      // 0: the file as a whole
  std::string what;  // "local_ipc may not include app/x.h (module app)"
};

struct ArrowsReport {
  int files = 0;                      // sources read
  std::vector<Violation> violations;  // by file, then line
};

// Errors: the folder cannot be read, it holds no sources, or a row of the
// table names no folder of it.
Result<ArrowsReport> check_module_arrows(const std::filesystem::path& src_root,
                                         const ArrowTable& table);

}  // namespace ravo::module_arrows
