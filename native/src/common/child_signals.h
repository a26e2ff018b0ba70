// What a child process starts with: no blocked signals and every signal at
// its default action. The program ignores SIGPIPE and its pool threads block
// signals; a child inheriting either would misbehave.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace ravo {

// Sets the mask, the defaults and their flags (plus `extra_flags`, such as
// POSIX_SPAWN_SETSID) on `attr`; 0, or the first error number.
inline int reset_child_signals(posix_spawnattr_t* attr, short extra_flags = 0) {
  sigset_t empty;
  sigset_t all;
  ::sigemptyset(&empty);
  ::sigfillset(&all);
  int rc = ::posix_spawnattr_setsigmask(attr, &empty);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(attr, &all);
  if (rc == 0) {
    rc = ::posix_spawnattr_setflags(
        attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags));
  }
  return rc;
}

}  // namespace ravo
