// Executor: the program's two thread pools.
//
// Work that must not hold up the main (GTK) thread runs here. `spawn` posts
// short, CPU-bound or non-blocking work to the worker pool, one thread per
// usable processor; `spawn_blocking` posts work that waits on files,
// processes or the network to a separate pool of 64 threads, so that it never
// starves the workers. These two calls are the only ways to post.
//
// An exception escaping a task would end the process (asio's pool threads
// call std::terminate), so every task runs inside a catch-all. When a task
// throws, its `on_exception` callback runs on the same thread, so that the
// caller can still answer ("internal error in command {name}"); the pool
// thread carries on with the next task.
//
//   Executor::shared().spawn([r = std::move(responder)]() mutable { ... },
//                            [name] { answer_internal_error(name); });
//
// `shared()` is created on first use and never destroyed: pool threads may
// still be running while the process exits.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_function.h"

namespace asio {
class thread_pool;
}

namespace ravo {

class Executor {
 public:
  static constexpr std::size_t kBlockingThreads = 64;

  // The process-wide executor: usable_cpu_count() workers and
  // kBlockingThreads blocking threads, started on first use.
  static Executor& shared();

  // An executor of its own (tests). Destroying it waits for every posted
  // task to finish, then joins its threads.
  Executor(std::size_t workers, std::size_t blocking_threads);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Runs `task` on a worker thread. Any thread may call it.
  void spawn(UniqueTask task, UniqueTask on_exception = nullptr);
  // Runs `task` on a blocking-pool thread. Any thread may call it.
  void spawn_blocking(UniqueTask task, UniqueTask on_exception = nullptr);

  std::size_t worker_count() const { return worker_threads_.size(); }
  std::size_t blocking_thread_count() const { return blocking_threads_.size(); }

  // How many tasks (or on_exception callbacks) ended with an exception.
  std::size_t escaped_exceptions() const { return escaped_.load(std::memory_order_relaxed); }

 private:
  static void run_guarded(UniqueTask& task, UniqueTask& on_exception,
                          std::atomic<std::size_t>& escaped);
  void post(asio::thread_pool& pool, UniqueTask task, UniqueTask on_exception);

  std::unique_ptr<asio::thread_pool> workers_;
  std::unique_ptr<asio::thread_pool> blocking_;
  std::vector<std::thread> worker_threads_;
  std::vector<std::thread> blocking_threads_;
  std::atomic<std::size_t> escaped_{0};
};

// The processors this process may run on (sched_getaffinity), at least 1.
std::size_t usable_cpu_count();

}  // namespace ravo
