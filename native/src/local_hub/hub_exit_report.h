// What the user is told about a Hub child that ended before it became
// ready: how it ended and the reason it logged.
#pragma once

#include <sys/types.h>

#include <string>

namespace ravo::local_hub {

// "the Hub exited with status 3" (or "the Hub ended with signal: 9
// (SIGKILL)"), then ": " and the message of the last error line that process
// `pid` wrote to the log at `log_path` ("<time> tessiva[<pid>] error
// <message>"), when there is one in the last 64 KiB. Lines of other
// processes, such as an earlier run's, never count.
std::string describe_hub_exit(pid_t pid, int wait_status, const std::string& log_path);

}  // namespace ravo::local_hub
