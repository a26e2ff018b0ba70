/*
 * Reads the system clock, or a replacement kept in a mutex-guarded slot, and turns it into whole
 * Unix seconds.
 */
#include "profiles/profile_clock.h"

#include <mutex>

namespace ravo::profiles {

namespace {

struct ClockSlot {
  std::mutex mutex;
  std::function<std::chrono::system_clock::time_point()> replacement;
};

ClockSlot& clock_slot() {
  // Allocated once and never freed, so a call during static destruction still finds a live mutex
  // and function.
  static ClockSlot& slot = *new ClockSlot;
  return slot;
}

std::chrono::system_clock::time_point now() {
  ClockSlot& slot = clock_slot();
  std::lock_guard lock(slot.mutex);
  // The replacement runs with the mutex held, so it must not call back into this clock.
  return slot.replacement ? slot.replacement() : std::chrono::system_clock::now();
}

}  // namespace

Result<std::uint64_t> profile_clock_unix_seconds() {
  const auto tp = now();
  // Compared as time points: a cast to seconds would truncate -0.5 s to 0.
  if (tp < std::chrono::system_clock::time_point{})
    return Error(std::string(kClockBeforeEpochText));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(tp.time_since_epoch());
  return static_cast<std::uint64_t>(seconds.count());
}

void set_profile_clock_for_testing(std::function<std::chrono::system_clock::time_point()> clock) {
  ClockSlot& slot = clock_slot();
  std::lock_guard lock(slot.mutex);
  slot.replacement = std::move(clock);
}

}  // namespace ravo::profiles
