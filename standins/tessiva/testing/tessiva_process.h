// A `tessiva` child for tests: spawned with HOST=127.0.0.1, PORT=0 (unless
// a port is given), a database and uploads path, a ready file and any extra
// environment or arguments; waits for the ready file. It signals only its own
// pid and always reaps it (SIGKILL in the destructor if still running).
#pragma once

#include "common/result.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessiva::testing {

// The binary under test: $TESSIVA_EXE, else the path compiled in.
std::string tessiva_exe();

struct TessivaOptions {
  std::string db_path;
  std::string uploads_dir;  // empty: not set
  std::string work_dir;     // ready file and log go here
  int port = 0;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> args;
  bool wait_ready = true;
};

class TessivaProcess {
 public:
  // Fails when the child cannot be spawned, or (with wait_ready) when it
  // exits or is not ready within 10 s; the error then carries its log.
  static ravo::Result<std::unique_ptr<TessivaProcess>> start(const TessivaOptions& options);
  ~TessivaProcess();

  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& log_path() const { return log_path_; }
  std::string log() const;

  void term();
  void kill();
  // The exit code, or 128 + signal; none when still running after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool running();

 private:
  TessivaProcess() = default;
  ravo::Result<void> wait_ready(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int port_ = 0;
  bool reaped_ = false;
  int status_ = 0;
  std::string ready_path_;
  std::string log_path_;
};

}  // namespace tessiva::testing
