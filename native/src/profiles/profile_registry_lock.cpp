#include "profiles/profile_registry_lock.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace ravo::profiles {

namespace {

PoisonableMutex& registry_mutex() {
  // Never destroyed: a pool thread may still take it during process exit.
  static PoisonableMutex& mutex = *new PoisonableMutex;
  return mutex;
}

// The thread that holds the lock; a default id when nobody does.
std::atomic<std::thread::id>& owner() {
  static std::atomic<std::thread::id> id{};
  return id;
}

}  // namespace

ProfileRegistryGuard::~ProfileRegistryGuard() {
  if (guard_.owns_lock()) owner().store(std::thread::id{}, std::memory_order_relaxed);
  // guard_ releases (and, while unwinding, poisons) the mutex after this.
}

Result<ProfileRegistryGuard> lock_profile_registry(std::string_view poisoned_text) {
#ifndef NDEBUG
  // Re-locking a std::mutex on the same thread would hang silently.
  if (owner().load(std::memory_order_relaxed) == std::this_thread::get_id()) std::abort();
#endif
  auto [guard, poisoned] = registry_mutex().lock();
  if (poisoned) return Error(std::string(poisoned_text));
  owner().store(std::this_thread::get_id(), std::memory_order_relaxed);
  return ProfileRegistryGuard(std::move(guard));
}

bool profile_registry_held_by_this_thread() {
  return owner().load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void clear_profile_registry_poison_for_testing() { registry_mutex().clear_poison(); }

}  // namespace ravo::profiles
