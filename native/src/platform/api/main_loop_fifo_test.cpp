/*
 * Checks ordering, drain scheduling and exception handling, first through a manual main loop fed
 * by worker threads, then on bare MainLoopFifo objects. There the hook only counts or does
 * nothing, so the tests call drain themselves.
 */
#include "platform/api/main_loop_fifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "common/executor.h"
#include "platform/headless/manual_main_loop.h"

namespace ravo::platform {
namespace {

TEST(MainLoopFifo, PostsFromThreeWorkersKeepEachWorkersOrder) {
  headless::ManualMainLoop loop;
  constexpr int kThreads = 3;
  constexpr int kPosts = 1000;
  // Written only by the posted tasks, which the loop runs on one thread, so it needs no lock.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<bool> off_main_thread{false};
  Executor workers(kThreads, 1);
  for (int t = 0; t < kThreads; ++t) {
    workers.spawn([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        loop.post([&, t, i] {
          if (!loop.is_main_thread()) off_main_thread = true;
          seen[t].push_back(i);
        });
      }
    });
  }
  // Drained while the posters are still posting.
  bool all = loop.run_until([&] {
    std::size_t n = 0;
    for (const auto& s : seen) n += s.size();
    // Three workers with 1000 posts each: the run ends once 3000 numbers have been recorded.
    return n == kThreads * kPosts;
  });
  ASSERT_TRUE(all);
  EXPECT_FALSE(off_main_thread.load());
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST(MainLoopFifo, SchedulesOneDrainPerBatchAndRunsLatePostsInTheNext) {
  int scheduled = 0;
  MainLoopFifo fifo([&] { ++scheduled; });
  std::vector<std::string> order;

  fifo.push([&] { order.push_back("a"); });
  // When b posts, the drain running it still counts as pending, so that push schedules nothing;
  // the end of the drain does.
  fifo.push([&] {
    order.push_back("b");
    fifo.push([&] { order.push_back("posted by b"); });
  });
  EXPECT_EQ(scheduled, 1) << "a push while a drain is pending schedules none";

  EXPECT_EQ(fifo.drain(), 2u) << "a task posted during the drain waits for the next one";
  EXPECT_EQ(scheduled, 2) << "the drain scheduled a follow-up for the late task";
  EXPECT_EQ(fifo.drain(), 1u);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "posted by b"}));

  EXPECT_TRUE(fifo.empty());
  fifo.push([] {});
  EXPECT_EQ(scheduled, 3) << "the first push after the queue emptied schedules again";
}

TEST(MainLoopFifo, AThrowingTaskDoesNotStopTheOthers) {
  MainLoopFifo fifo([] {});
  std::vector<int> ran;
  fifo.push([&] { ran.push_back(1); });
  fifo.push([] { throw std::runtime_error("task failed"); });
  fifo.push([&] { ran.push_back(3); });
  // The throwing task counts as run, so the result is 3 although only 1 and 3 were recorded.
  EXPECT_EQ(fifo.drain(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_EQ(fifo.failed_tasks(), 1u);
}

}  // namespace
}  // namespace ravo::platform
