// The ready file tests read to learn the pid and the port a Hub chose:
// {"pid":P,"port":N,"version":V}, written to a temporary file (0600) and
// renamed over the path, so a reader never sees half of it.
#pragma once

#include "common/result.h"

#include <string>
#include <sys/types.h>

namespace tessiva {

ravo::Result<void> write_ready_file(const std::string& path, pid_t pid, int port,
                                    const std::string& version);

}  // namespace tessiva
