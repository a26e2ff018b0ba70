/*
 * Keeps the closer in one atomic slot, so installing and closing need no lock; closing loads it
 * once, so the pointer tested is the one called.
 */
#include "profiles/local_ipc_close_hook.h"

#include <atomic>

namespace ravo::profiles {

namespace {

std::atomic<LocalIpcCloser>& closer_slot() {
  static std::atomic<LocalIpcCloser> slot{nullptr};
  return slot;
}

}  // namespace

LocalIpcCloser set_local_ipc_closer(LocalIpcCloser closer) noexcept {
  return closer_slot().exchange(closer);
}

void close_all_local_ipc_connections() noexcept {
  if (LocalIpcCloser closer = closer_slot().load()) closer();
}

}  // namespace ravo::profiles
