// A login shell for the daemon commands' probes that sees an empty PATH, set
// as SHELL while it lives: no tool of this machine is ever run by a test.
#pragma once

#include <filesystem>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::testing {

class EmptyPathLoginShell {
 public:
  EmptyPathLoginShell() {
    auto shell = dir_ / "login-shell";
    write_file(shell, "#!/bin/sh\nPATH=/nonexistent; export PATH\nexec /bin/sh -c \"$4\"\n");
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
    env_.set("SHELL", shell.string());
  }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

}  // namespace ravo::testing
