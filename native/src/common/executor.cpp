#include "common/executor.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <fmt/format.h>

namespace ravo {
namespace {

// Pool threads join an asio pool built with no threads of its own, so that
// each can carry a name: Linux allows 15 characters ("ravo-blk-63" fits).
std::vector<std::thread> start_named_threads(asio::thread_pool& pool, std::size_t count,
                                             const char* prefix) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = fmt::format("{}-{}", prefix, i);
    if (name.size() > 15) name.resize(15);
    try {
      threads.emplace_back([&pool, name] {
        pthread_setname_np(pthread_self(), name.c_str());
        pool.attach();
      });
    } catch (...) {
      // Out of threads: run with those that started (at least one is needed
      // for the pool to make progress).
      static const char kMessage[] = "[executor] could not start every pool thread\n";
      (void)!::write(2, kMessage, sizeof kMessage - 1);
      if (threads.empty()) std::abort();
      break;
    }
  }
  return threads;
}

}  // namespace

std::size_t usable_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::size_t>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

Executor& Executor::shared() {
  static Executor& executor = *new Executor(usable_cpu_count(), kBlockingThreads);
  return executor;
}

Executor::Executor(std::size_t workers, std::size_t blocking_threads)
    : workers_(std::make_unique<asio::thread_pool>(0)),
      blocking_(std::make_unique<asio::thread_pool>(0)) {
  worker_threads_ = start_named_threads(*workers_, workers == 0 ? 1 : workers, "ravo-wrk");
  blocking_threads_ =
      start_named_threads(*blocking_, blocking_threads == 0 ? 1 : blocking_threads, "ravo-blk");
}

Executor::~Executor() {
  // wait() drops the pool's own keep-alive work: the attached threads return
  // once the queued tasks are done.
  workers_->wait();
  blocking_->wait();
  for (auto& t : worker_threads_) t.join();
  for (auto& t : blocking_threads_) t.join();
}

void Executor::run_guarded(UniqueTask& task, UniqueTask& on_exception,
                           std::atomic<std::size_t>& escaped) {
  try {
    task();
    return;
  } catch (...) {
    escaped.fetch_add(1, std::memory_order_relaxed);
  }
  // The task's captures stay alive until the callback has run, so that the
  // callback can answer through state it shares with the task.
  if (!on_exception) return;
  try {
    on_exception();
  } catch (...) {
    escaped.fetch_add(1, std::memory_order_relaxed);
  }
}

void Executor::post(asio::thread_pool& pool, UniqueTask task, UniqueTask on_exception) {
  asio::post(pool,
             [this, task = std::move(task), on_exception = std::move(on_exception)]() mutable {
               run_guarded(task, on_exception, escaped_);
             });
}

void Executor::spawn(UniqueTask task, UniqueTask on_exception) {
  post(*workers_, std::move(task), std::move(on_exception));
}

void Executor::spawn_blocking(UniqueTask task, UniqueTask on_exception) {
  post(*blocking_, std::move(task), std::move(on_exception));
}

}  // namespace ravo
