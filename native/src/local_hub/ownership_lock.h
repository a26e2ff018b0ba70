// "local-hub/supervisor.lock": the pid of the process that owns the local
// Hub's data, first the desktop itself, then the spawned child.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"

namespace ravo::local_hub {

// The open lock file, held until the start sequence ends.
class OwnershipLock {
 public:
  // Create-new, write-only, 0666 before the umask; then "<our pid>\n".
  // Create failure: "cannot acquire local Hub ownership: {}". Write failure:
  // the OS text, with the file removed again.
  static Result<OwnershipLock> acquire(const std::string& path);

  // Truncates and rewrites the file with the child's pid.
  Result<void> hand_to(pid_t pid);

  const std::string& path() const { return path_; }

 private:
  OwnershipLock(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::string path_;
  UniqueFd fd_;
};

// The owner recorded in the text: trimmed, an optional "+", ASCII digits,
// 1..=2147483647; anything else (not UTF-8, empty, a sign, out of range) is
// no valid owner.
std::optional<std::int64_t> parse_lock_owner(std::string_view bytes);

// The file read back; none when it cannot be read.
std::optional<std::int64_t> read_lock_owner(const std::string& path);

}  // namespace ravo::local_hub
