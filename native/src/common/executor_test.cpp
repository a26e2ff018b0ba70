/*
 * Exercises the executor with real threads: recovery from throwing tasks, the timing of the
 * exception callback, move-only captures, thread names and pool sizes. Tasks report back through
 * promises and atomics, and most waits are limited to ten seconds so that a lost task shows up as
 * a failure instead of a hang. The last test uses the process-wide executor; the others build
 * their own.
 */
#include "common/executor.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/poisonable_mutex.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;

std::string current_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Waits up to ten seconds for `condition`, which other threads make true.
template <typename Condition>
bool eventually(Condition condition) {
  // The steady clock keeps the deadline unaffected by changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Executor, AThrowingTaskIsAnsweredAndThePoolKeepsRunning) {
  Executor executor(2, 2);
  for (bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking pool" : "worker pool");
    auto spawn = [&](UniqueTask task, UniqueTask on_exception = nullptr) {
      if (blocking)
        executor.spawn_blocking(std::move(task), std::move(on_exception));
      else
        executor.spawn(std::move(task), std::move(on_exception));
    };

    // More throws than threads: a thread lost to an exception would show.
    constexpr int kThrows = 8;
    std::atomic<int> answered{0};
    for (int i = 0; i < kThrows; ++i) {
      spawn([] { throw std::runtime_error("body failed"); }, [&] { ++answered; });
    }
    // Without a callback the exception is still caught and counted, which makes nine per pool
    // together with the eight above.
    spawn([] { throw 42; });  // no callback, not even a std::exception
    spawn([] {}, [] { throw std::logic_error("callback must not run"); });

    std::promise<void> done;
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) {
      spawn([&] {
        // The atomic increment returns 20 to exactly one task, so the promise is set once; setting
        // it a second time would throw.
        if (++ran == 20) done.set_value();
      });
    }
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    // The other thread may still be in its callback.
    EXPECT_TRUE(eventually([&] { return answered.load() == kThrows; })) << answered.load();
  }
  // Eight bodies and the `throw 42` in each pool; the callback of a task that
  // did not throw never ran.
  EXPECT_TRUE(eventually([&] { return executor.escaped_exceptions() == 2u * 9u; }))
      << executor.escaped_exceptions();
}

TEST(Executor, AThrowUnderALockPoisonsItBeforeTheCallbackRuns) {
  Executor executor(1, 1);
  PoisonableMutex registry;
  std::promise<bool> poisoned_seen;
  executor.spawn(
      [&] {
        // Unwinding destroys `locked` before run_guarded's catch block is entered, and the
        // callback runs after that block. The callback therefore sees the mutex already released
        // and marked as poisoned.
        auto locked = registry.lock();
        throw std::runtime_error("half-updated");
      },
      [&] { poisoned_seen.set_value(registry.is_poisoned()); });
  auto seen = poisoned_seen.get_future();
  ASSERT_EQ(seen.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(seen.get());
}

TEST(Executor, TasksMayOwnMoveOnlyState) {
  Executor executor(1, 1);
  std::promise<int> result;
  auto value = std::make_unique<int>(7);
  // Capturing a unique_ptr makes the lambda move-only, which std::function would reject, so this
  // also checks that the task is moved all the way to the pool thread.
  executor.spawn_blocking([value = std::move(value), &result] { result.set_value(*value); });
  auto f = result.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f.get(), 7);
}

TEST(Executor, PoolThreadsCarryShortNames) {
  Executor executor(2, 3);
  std::promise<std::string> worker, blocking;
  executor.spawn([&] { worker.set_value(current_thread_name()); });
  executor.spawn_blocking([&] { blocking.set_value(current_thread_name()); });
  // rfind with position 0 can match only at the start, so a result of 0 means the name begins with
  // the prefix.
  EXPECT_EQ(worker.get_future().get().rfind("ravo-wrk-", 0), 0u);
  EXPECT_EQ(blocking.get_future().get().rfind("ravo-blk-", 0), 0u);
}

TEST(Executor, SharedRuntimeHasOneWorkerPerUsableCpuAndSixtyFourBlockingThreads) {
  Executor& shared = Executor::shared();
  EXPECT_EQ(&shared, &Executor::shared());
  EXPECT_EQ(shared.worker_count(), usable_cpu_count());
  EXPECT_EQ(shared.blocking_thread_count(), 64u);

  // All 64 blocking threads can wait at once: blocking work does not queue
  // behind other blocking work up to the pool's size.
  std::atomic<int> waiting{0};
  std::promise<void> all_waiting;
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  std::set<std::string> names;
  std::mutex names_mutex;
  for (int i = 0; i < 64; ++i) {
    // `opened` is copied so that each task waits on its own shared_future; the rest is captured by
    // reference and must outlive the tasks' use of it.
    shared.spawn_blocking([&, opened] {
      {
        std::lock_guard lock(names_mutex);
        names.insert(current_thread_name());
      }
      // Each task blocks after counting itself, so the count reaches 64 only if 64 threads are
      // inside the task at once.
      if (++waiting == 64) all_waiting.set_value();
      opened.wait();
    });
  }
  // EXPECT rather than ASSERT lets the test go on to open the gate even after a timeout.
  EXPECT_EQ(all_waiting.get_future().wait_for(10s), std::future_status::ready);
  gate->set_value();
  // Names are inserted before the count goes up, so once all 64 are waiting the set is no longer
  // written and can be read without the mutex. 64 different names mean 64 different threads.
  EXPECT_EQ(names.size(), 64u);
  for (const auto& name : names) EXPECT_LE(name.size(), 15u) << name;
}

}  // namespace
}  // namespace ravo
