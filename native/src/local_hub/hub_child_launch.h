// Starting the Hub child: where `tessiva` is, its log, and the one launch
// function that the start sequence and the self-tests' extra Hubs share.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "common/unique_fd.h"
#include "local_hub/hub_child.h"

namespace ravo::local_hub {

// `tessiva` beside the running executable (/proc/self/exe, which the kernel
// gives resolved: a symlink to the program does not count). Does not test
// that the file exists.
Result<std::string> bundled_hub_executable_path();

// Rotates a log of 2 MiB or more to "tessiva.previous.log" (replacing an
// older one), then opens it for appending (created 0666 before the umask).
Result<UniqueFd> open_local_hub_log(const std::string& log_path);

// A second close-on-exec descriptor of the same open file, for stderr.
Result<UniqueFd> duplicate_log_fd(int log_fd);

struct HubLaunch {
  std::string executable;
  std::string working_dir;  // local-hub/data
  std::string database;     // TESSIVA_DB
  std::string uploads;      // TESSIVA_UPLOADS_DIR
  std::uint16_t port = 0;   // PORT; HOST is always 127.0.0.1
  int stdout_fd = -1;
  int stderr_fd = -1;
};

// posix_spawn with no arguments, the working directory, our environment
// minus TESSIVA_DEV_OPEN and TESSIVA_AUTH_TOKEN with the four settings
// replaced, stdout and stderr on the log, an empty signal mask, default
// dispositions, no inherited descriptor beyond 0-2 and a session of its own
// (so that a hang-up of our terminal does not end a Hub meant to outlive us).
// Failure: the OS text of the spawn.
Result<ChildHandle> spawn_hub_child(const HubLaunch& launch);

}  // namespace ravo::local_hub
