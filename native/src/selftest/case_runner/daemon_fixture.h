// The daemon installation's surroundings: loopback npm registries and a
// Node.js distribution, npm kept off every other registry, and a login PATH
// whose first `node` is too old, so the private runtime is downloaded on
// every machine.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "case_fixtures.h"
#include "common/result.h"

namespace ravo::selftest {

// Starts the fixture servers as a child of this harness (so its descendant
// clean-up also covers them), lays out the login PATH and private runtime
// for `fixture`, and returns the run's added environment.
Result<std::vector<std::string>> start_daemon_servers(Fixture fixture, const CaseDirs& dirs,
                                                      const Programs& programs,
                                                      const std::vector<std::string>& environment,
                                                      pid_t& servers);

// Ends the fixture servers and reaps them.
void stop_daemon_servers(pid_t servers);

// What a passed installation must have left: no Hub token in the temporary
// credentials, the daemon token only in a 0600 secrets file, the extra PATH
// in the node config, and no daemon process still running. Empty when all
// hold.
std::string check_daemon_leftovers(const CaseDirs& dirs, std::set<pid_t>& reaped);

// After the refused installation: no user `ravo` was asked to stop a daemon
// and nothing of ours still runs from the data root (the Hub included).
// Empty when both hold.
std::string check_refused_daemon_run(const CaseDirs& dirs, std::set<pid_t>& reaped);

}  // namespace ravo::selftest
