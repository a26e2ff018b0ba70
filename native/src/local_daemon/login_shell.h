// Running commands through the user's login shell, so that they see the PATH,
// version managers and environment the user has in a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "local_daemon/child_spawn.h"

namespace ravo::local_daemon {

struct ShellCommandOutput {
  std::string output;  // stdout and stderr merged, invalid UTF-8 as U+FFFD
  bool exited = false;
  int code = -1;  // the exit status, -1 after a signal or the time-out kill
  bool timed_out = false;

  bool succeeded() const { return exited && code == 0; }
};

// The passwd entry's shell of the current user, when it can be read.
using PasswdShellLookup = std::function<std::optional<std::string>()>;
std::optional<std::string> passwd_login_shell();

// SHELL when it is valid UTF-8, not blank and names a regular file (used as
// written, untrimmed); else the passwd shell when it is a regular file; else
// "/bin/sh".
std::string choose_login_shell(const char* shell_env, const PasswdShellLookup& passwd_shell);
std::string user_login_shell();

// `shell -l -i -c "<command> 2>&1"` in its own session, TERM=dumb and `env`
// set over our environment. Once more than `timeout_s` seconds have passed
// the shell's whole process group is killed.
Result<ShellCommandOutput> run_in_login_shell(std::string_view command,
                                              const std::optional<std::string>& cwd,
                                              const EnvPairs& env, std::uint64_t timeout_s);

// Same, with the time-out in milliseconds (the seconds form multiplies).
Result<ShellCommandOutput> run_in_login_shell_ms(std::string_view command,
                                                 const std::optional<std::string>& cwd,
                                                 const EnvPairs& env, std::uint64_t timeout_ms);

// One single-quoted shell word: ' + text with each ' as '\'' + '.
std::string shell_single_quote(std::string_view text);

// export PATH='<dirs>':"$PATH"; <command>
std::string prefix_shell_path(std::string_view path_dirs, std::string_view command);

// The private tool, quoted, with fixed argument words, behind the PATH prefix.
Result<ShellCommandOutput> run_private_cli(const std::string& cli_path,
                                           const std::vector<std::string>& words,
                                           const std::optional<std::string>& cwd,
                                           const EnvPairs& env, std::string_view path_dirs,
                                           std::uint64_t timeout_s);

}  // namespace ravo::local_daemon
