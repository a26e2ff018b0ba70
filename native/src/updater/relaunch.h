// Starting the program again after an update: the stable launcher of a
// per-user installation (so the new version runs, not the one this process
// was started from), with the arguments this process got, in a session of
// its own, SIGPIPE at its default and only fds 0–2 inherited. No shell.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ravo::updater {

struct StartupImage {
  std::filesystem::path executable;    // /proc/self/exe as read at start-up
  std::vector<std::string> arguments;  // argv[1..]
};

// Read once, on the first call: call it early in start-up, before an update
// can replace the files.
const StartupImage& startup_image();

// <root>/current/bin/quillora-desktop for a per-user installation, else
// `executable` without a trailing " (deleted)" (a package upgrade replaced it).
std::filesystem::path relaunch_target(const std::filesystem::path& executable);

// A regular file that may be executed; else
// "could not relaunch {path}: {os_error_text}".
Result<void> check_relaunch_target(const std::filesystem::path& target);

// posix_spawn of `target` with {target, arguments...} and this environment;
// does not wait.
Result<void> spawn_relaunch(const std::filesystem::path& target,
                            const std::vector<std::string>& arguments);

// The relaunch the page asked for, run by the exit path once the windows are
// gone. Process-wide, behind its own lock.
void request_relaunch(std::filesystem::path target, std::vector<std::string> arguments);
bool relaunch_requested();

// Runs the requested relaunch, if any: 0 when there was none or it started,
// else prints "[process] relaunch failed: {text}" and answers 1.
int run_requested_relaunch();

}  // namespace ravo::updater
