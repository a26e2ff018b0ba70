// Building a case's fixture in its directory before the self-test runs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "case_table.h"
#include "common/result.h"

namespace ravo::selftest {

struct CaseDirs {
  std::string case_dir;     // absolute, under the build tree
  std::string root;         // the smoke root
  std::string home;         // HOME and XDG_DATA_HOME
  std::string cwd;          // the self-test's working directory
  std::string runtime_dir;  // XDG_RUNTIME_DIR, short and 0700
};

struct Programs {
  std::string desktop;
  std::string tessiva;
  // The daemon cases only.
  std::string fixture_servers;
  std::string packs;            // the packed stand-in npm packages
  std::string node_dist_cache;  // where the node-dist set-up assembles its archive
};

// What the fixture adds to the self-test's environment and which processes
// it started.
struct FixtureOutcome {
  std::vector<std::string> environment;  // NAME=VALUE
  std::optional<pid_t> old_hub;
  std::optional<pid_t> foreign_owner;
  std::optional<pid_t> daemon_servers;
};

// `environment` is the base the fixture's own processes run with.
Result<FixtureOutcome> build_fixture(const CaseSpec& spec, const CaseDirs& dirs,
                                     const Programs& programs,
                                     const std::vector<std::string>& environment);

// posix_spawn with `cwd`, stdin from /dev/null, stdout and stderr appended
// to `output` (inherited when empty), an empty signal mask and default
// dispositions; `new_session` detaches it as a Hub left running would be.
Result<pid_t> spawn_process(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment, const std::string& cwd,
                            const std::string& output, bool new_session);

}  // namespace ravo::selftest
