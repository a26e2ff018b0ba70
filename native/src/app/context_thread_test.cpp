/*
 * Checks the context thread from its caller's side, by status, standard error text and what the
 * build itself saw, and fixes the order of the framework services.
 */
#include "app/context_thread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "app/framework_services.h"

namespace ravo {
namespace {

// Takes the place of pthread_create and starts nothing. EAGAIN is 11 on Linux, hence the "os error
// 11" in the expected line.
int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(ContextThread, BuildsOnAThreadWithTheLargeStack) {
  std::size_t stack = 0;
  pthread_t builder{};
  int status = build_on_context_thread([&] {
    // The build writes to locals of the test through references; they can be read without a lock
    // afterwards because the thread has been joined by then.
    builder = pthread_self();
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(pthread_equal(builder, pthread_self()));
  // At least, not equal, leaves room for a thread library that reports more than was asked for.
  EXPECT_GE(stack, kContextThreadStack);
}

TEST(ContextThread, ReportsAThreadThatCannotStart) {
  ::testing::internal::CaptureStderr();
  bool ran = false;
  EXPECT_EQ(build_on_context_thread([&] { ran = true; }, refuse_thread), 101);
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n");
  EXPECT_FALSE(ran);
}

TEST(ContextThread, ReportsABuildThatThrows) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(build_on_context_thread([] { throw std::runtime_error("table broken"); }), 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "generated application context panicked during creation: table broken\n");
}

TEST(FrameworkServices, RegisterInTheirOrder) {
  EXPECT_EQ(std::vector<std::string_view>(kFrameworkServices.begin(), kFrameworkServices.end()),
            (std::vector<std::string_view>{"http", "opener", "dialog", "process", "updater",
                                           "notification", "clipboard-manager"}));
}

}  // namespace
}  // namespace ravo
