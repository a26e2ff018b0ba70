/*
 * Holds the one process-wide observer in an atomic pointer, so registering and notifying need no
 * lock of their own.
 */
#include "profiles/profile_switch_observer.h"

#include <atomic>

namespace ravo::profiles {

namespace {

std::atomic<ProfileSwitchObserver>& observer_slot() {
  static std::atomic<ProfileSwitchObserver> slot{nullptr};
  return slot;
}

}  // namespace

ProfileSwitchObserver set_profile_switch_observer(ProfileSwitchObserver observer) noexcept {
  return observer_slot().exchange(observer);
}

void notify_profile_switch() noexcept {
  // Loaded once into a local, so a concurrent reset to null cannot come between the test and the
  // call.
  if (ProfileSwitchObserver observer = observer_slot().load()) observer();
}

}  // namespace ravo::profiles
