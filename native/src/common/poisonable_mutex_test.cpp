#include "common/poisonable_mutex.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "common/result.h"

namespace ravo {
namespace {

void throw_while_holding(PoisonableMutex& m) {
  try {
    auto locked = m.lock();
    throw std::runtime_error("midway");
  } catch (const std::runtime_error&) {
  }
}

TEST(PoisonableMutex, AThrowThatUnwindsTheGuardPoisons) {
  PoisonableMutex m;
  throw_while_holding(m);
  EXPECT_TRUE(m.is_poisoned());

  auto [guard, poisoned] = m.lock();
  EXPECT_TRUE(poisoned);
  EXPECT_TRUE(guard.owns_lock()) << "a poisoned lock is still held, so the caller may inspect";
}

TEST(PoisonableMutex, ErrorsAndExceptionsHandledInsideLeaveItHealthy) {
  PoisonableMutex m;
  auto fails_under_lock = [&]() -> Result<void> {
    auto locked = m.lock();
    return Error("profile not found");
  };
  EXPECT_TRUE(fails_under_lock().is_error());
  {
    auto locked = m.lock();
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(m.is_poisoned());
  EXPECT_FALSE(m.lock().poisoned);
}

// Clean-up code that runs in a destructor while another exception unwinds
// must be able to lock without poisoning: the count did not grow while it held
// the guard.
TEST(PoisonableMutex, ALockTakenAndReleasedDuringUnwindingDoesNotPoison) {
  PoisonableMutex m;
  struct Cleanup {
    PoisonableMutex& m;
    ~Cleanup() { auto locked = m.lock(); }
  };
  try {
    Cleanup cleanup{m};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(m.is_poisoned());
}

TEST(PoisonableMutex, ExplicitUnlockAndMovedGuardsNeverPoisonOrDoubleUnlock) {
  PoisonableMutex m;
  try {
    auto locked = m.lock();
    locked.guard.unlock();
    throw std::runtime_error("after unlock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(m.is_poisoned());

  PoisonableMutex::Guard outer;
  {
    auto locked = m.lock();
    outer = std::move(locked.guard);
    EXPECT_FALSE(locked.guard.owns_lock());
  }
  EXPECT_TRUE(outer.owns_lock());
  EXPECT_EQ(m.try_lock().status, PoisonableMutex::TryLockStatus::kWouldBlock)
      << "the moved-from guard must not have released the lock";
  outer.unlock();
  EXPECT_EQ(m.try_lock().status, PoisonableMutex::TryLockStatus::kAcquired);
}

TEST(PoisonableMutex, TryLockReportsAcquiredPoisonedAndWouldBlock) {
  using Status = PoisonableMutex::TryLockStatus;
  PoisonableMutex m;
  {
    auto attempt = m.try_lock();
    EXPECT_EQ(attempt.status, Status::kAcquired);
    EXPECT_TRUE(attempt.guard.owns_lock());
  }

  // Held by another thread (try_lock on a mutex the caller holds is undefined).
  std::promise<void> held, release;
  std::thread holder([&] {
    auto locked = m.lock();
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  {
    auto attempt = m.try_lock();
    EXPECT_EQ(attempt.status, Status::kWouldBlock);
    EXPECT_FALSE(attempt.guard.owns_lock());
  }
  release.set_value();
  holder.join();

  throw_while_holding(m);
  {
    auto attempt = m.try_lock();
    EXPECT_EQ(attempt.status, Status::kPoisoned);
    EXPECT_TRUE(attempt.guard.owns_lock()) << "the caller releases it and refuses";
  }
  EXPECT_EQ(m.try_lock().status, Status::kPoisoned) << "releasing does not heal it";

  m.clear_poison();
  EXPECT_EQ(m.try_lock().status, Status::kAcquired);
}

}  // namespace
}  // namespace ravo
