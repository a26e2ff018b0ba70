/*
 * Turns the relative paths set at build time into full ones, starting from the bin directory.
 */
#include "build_layout.h"

#include <filesystem>

namespace ravo::selftest {

CaseRunnerLayout layout_beside(const std::string& bin_dir) {
  const std::filesystem::path bin(bin_dir);
  // Normalising works on the text alone: "/b/bin" with "../x" gives "/b/x", whether or not it
  // exists.
  auto at = [&](const char* relative) { return (bin / relative).lexically_normal().string(); };
  CaseRunnerLayout layout;
  layout.programs.desktop = at(RAVO_CASE_DESKTOP);
  layout.programs.tessiva = at(RAVO_CASE_TESSIVA);
  layout.programs.fixture_servers = at(RAVO_CASE_FIXTURE_SERVERS);
  layout.programs.packs = at(RAVO_CASE_PACKS);
  layout.programs.node_dist_cache = at(RAVO_CASE_NODE_DIST_CACHE);
  layout.work_dir = at(RAVO_CASE_WORK_DIR);
  return layout;
}

}  // namespace ravo::selftest
