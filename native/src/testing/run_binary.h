// Child processes for tests: running a built binary with a chosen argv[0] and
// environment, and running a piece of code under a file-size limit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace ravo::testing {

struct BinaryRun {
  int wait_status = 0;  // as waitpid gives it
  std::string out;
  std::string err;

  bool exited() const;
  int exit_code() const;  // -1 unless exited()
};

// Runs argv[0] (searched in PATH when it has no "/") with `argv`, standard
// input from /dev/null, and captures standard output and error. `env` is the
// child's whole environment ("NAME=value"); nullopt inherits ours. `argv0`
// replaces the argv[0] the child sees, the program file staying argv[0].
// SIGPIPE is reset to its default in the child (the program ignores it, and an
// ignored disposition survives exec). The output is what reached the pipes
// by the child's end: a process it left behind does not keep the run open.
Result<BinaryRun> run_binary(const std::vector<std::string>& argv,
                             const std::optional<std::vector<std::string>>& env = std::nullopt,
                             const std::optional<std::string>& argv0 = std::nullopt);

// Runs `fn` in a forked child whose RLIMIT_FSIZE is `max_file_bytes` and which
// ignores SIGXFSZ, so a write beyond the limit fails with EFBIG instead of
// killing the child. The child's answer comes back through a pipe (its stdout
// may be a file and hit the limit too). Fails when the child dies or answers
// nothing.
Result<std::string> with_fsize_limit(std::uint64_t max_file_bytes,
                                     const std::function<std::string()>& fn);

}  // namespace ravo::testing
