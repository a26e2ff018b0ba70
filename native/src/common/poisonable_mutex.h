// PoisonableMutex: a mutex that remembers that a critical section was left by
// an exception.
//
// Process-wide state (registries, the tray model, ...) is guarded by one of
// these. When code holding the lock is unwound by an exception, the state it
// was changing may be half-updated; the mutex is then poisoned so that later
// users can see it and refuse or fall back, instead of trusting the state.
// An error returned as a Result, or an exception caught inside the critical
// section, leaves the mutex healthy: only unwinding through the guard
// poisons it.
//
//   auto [guard, poisoned] = registry_mutex.lock();
//   if (poisoned) return Error("profile registry lock poisoned");
//
//   auto attempt = slot_mutex.try_lock();
//   switch (attempt.status) { ... }
//
// The mutex carries no name: callers name the state in their own error texts.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace ravo {

class PoisonableMutex {
 public:
  // Holds the lock until destroyed or unlock()ed. Move-only. Destroyed while
  // more exceptions are in flight than when it was made, it poisons the mutex.
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept
        : mutex_(std::exchange(other.mutex_, nullptr)), uncaught_at_lock_(other.uncaught_at_lock_) {
    }
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        mutex_ = std::exchange(other.mutex_, nullptr);
        uncaught_at_lock_ = other.uncaught_at_lock_;
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { release(); }

    // Whether this guard currently holds the lock.
    bool owns_lock() const { return mutex_ != nullptr; }
    explicit operator bool() const { return owns_lock(); }

    // Releases the lock early. An explicit unlock never poisons.
    void unlock() {
      if (mutex_ == nullptr) return;
      std::exchange(mutex_, nullptr)->mutex_.unlock();
    }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex* m) : mutex_(m), uncaught_at_lock_(std::uncaught_exceptions()) {}

    void release() {
      if (mutex_ == nullptr) return;
      if (std::uncaught_exceptions() > uncaught_at_lock_)
        mutex_->poisoned_.store(true, std::memory_order_relaxed);
      std::exchange(mutex_, nullptr)->mutex_.unlock();
    }

    PoisonableMutex* mutex_ = nullptr;
    int uncaught_at_lock_ = 0;
  };

  // The result of lock(): the guard always holds the lock; `poisoned` tells
  // whether an earlier holder was unwound by an exception.
  struct Locked {
    Guard guard;
    bool poisoned = false;
  };

  enum class TryLockStatus {
    kAcquired,    // the lock is held and the state is sound
    kPoisoned,    // the lock is held but the state is suspect: release and refuse
    kWouldBlock,  // another thread holds it; nothing is held
  };

  // The result of try_lock(): `guard` holds the lock unless kWouldBlock.
  struct TryLocked {
    TryLockStatus status = TryLockStatus::kWouldBlock;
    Guard guard;
  };

  PoisonableMutex() = default;
  PoisonableMutex(const PoisonableMutex&) = delete;
  PoisonableMutex& operator=(const PoisonableMutex&) = delete;

  // Blocks until the lock is held.
  [[nodiscard]] Locked lock() {
    mutex_.lock();
    return Locked{Guard(this), is_poisoned()};
  }

  // Takes the lock only if it is free.
  [[nodiscard]] TryLocked try_lock() {
    if (!mutex_.try_lock()) return TryLocked{TryLockStatus::kWouldBlock, Guard()};
    return TryLocked{is_poisoned() ? TryLockStatus::kPoisoned : TryLockStatus::kAcquired,
                     Guard(this)};
  }

  bool is_poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

  // Tests only: makes a poisoned mutex healthy again.
  void clear_poison() { poisoned_.store(false, std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace ravo
