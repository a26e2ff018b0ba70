// Where the case runner finds the rest of its build tree: the programs it
// runs beside itself in the build's bin directory, and the packed stand-ins,
// the Node.js archive cache and the case directories at their places
// relative to it, so that a caller names only the case. A command-line flag
// overrides each.
#pragma once

#include <string>

#include "case_fixtures.h"

namespace ravo::selftest {

struct CaseRunnerLayout {
  Programs programs;
  std::string work_dir;  // where each case makes its directory
};

// The layout of the build tree whose bin directory is `bin_dir`.
CaseRunnerLayout layout_beside(const std::string& bin_dir);

}  // namespace ravo::selftest
