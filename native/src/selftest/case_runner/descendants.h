// The processes this harness is responsible for: its own descendants. As a
// child subreaper it inherits every orphan of the run (a Hub in a session of
// its own, gnome-keyring-daemon), so walking /proc/self's children finds
// them all; nothing is ever looked up by name.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ravo::selftest {

// Every descendant, parents before their children.
std::vector<pid_t> list_descendants();

// The command name of a process ("?" when gone).
std::string process_name(pid_t pid);

// Reaps every ended child without blocking, recording the pids.
void reap_ended_children(std::set<pid_t>& reaped);

// After a short grace for processes ending on their own: SIGTERM to every
// descendant, reaping for up to 3 s, then SIGKILL to what is left and a
// final reap. `on_stopped` hears of each pid signalled.
void stop_descendants(std::set<pid_t>& reaped,
                      const std::function<void(pid_t, const std::string&)>& on_stopped);

}  // namespace ravo::selftest
