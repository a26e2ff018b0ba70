#include "hub_http/curl_loop.h"

#include "hub_http/loopback_test_servers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <time.h>

namespace ravo::hub_http {
namespace {

using namespace std::chrono_literals;

// What the transfers of one test reported, by name.
class Outcomes {
 public:
  void record(const std::string& name, CURLcode rc, bool cancelled) {
    std::lock_guard lock(mutex_);
    ++completions_[name];
    results_[name] = {rc, cancelled};
    cv_.notify_all();
  }
  bool wait_for(size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return completions_.size() >= count; });
  }
  int completions(const std::string& name) {
    std::lock_guard lock(mutex_);
    return completions_[name];
  }
  std::pair<CURLcode, bool> result(const std::string& name) {
    std::lock_guard lock(mutex_);
    return results_[name];
  }
  size_t finished() {
    std::lock_guard lock(mutex_);
    return completions_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, int> completions_;
  std::map<std::string, std::pair<CURLcode, bool>> results_;
};

class GetTransfer : public CurlTransfer {
 public:
  using OnHeader = std::function<void()>;
  GetTransfer(std::string name, const std::string& url, Outcomes& outcomes, long timeout_ms = 0,
              OnHeader on_header = {})
      : name_(std::move(name)), easy_(curl_easy_init()), outcomes_(outcomes),
        on_header_(std::move(on_header)) {
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  }
  ~GetTransfer() override { curl_easy_cleanup(easy_); }
  CURL* easy() const override { return easy_; }
  void complete(CURLcode rc, bool cancelled) override { outcomes_.record(name_, rc, cancelled); }

 private:
  static size_t discard(char*, size_t size, size_t count, void*) { return size * count; }
  static size_t header(char*, size_t size, size_t count, void* self) {
    auto* t = static_cast<GetTransfer*>(self);
    if (t->on_header_) std::exchange(t->on_header_, {})();
    return size * count;
  }

  std::string name_;
  CURL* easy_;
  Outcomes& outcomes_;
  OnHeader on_header_;
};

class CurlLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(1500ms);
      res.set_content("late", "text/plain");
    });
    // Answers only at the test's end: no reply can wake the loop meanwhile.
    s.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(held_mutex_);
      held_cv_.wait_for(lock, 30s, [this] { return released_; });
      res.set_content("late", "text/plain");
    });
    // A held keep-alive connection would take one of the server's few
    // threads for its whole time-out.
    s.set_keep_alive_max_count(1);
    server_.start();
    // cpp-httplib listens with a backlog of 5: a burst of new connections
    // beyond what its accept loop takes in time loses SYNs, and their
    // retransmissions wait for seconds. Transfers beyond four connections
    // wait inside curl instead.
    auto loop = CurlLoop::start("test-loop", [](CURLM* multi) {
      curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 4L);
    });
    ASSERT_TRUE(loop.ok()) << loop.error();
    loop_ = std::move(loop).value();
  }
  void TearDown() override {
    {
      std::lock_guard lock(held_mutex_);
      released_ = true;
    }
    held_cv_.notify_all();
    loop_.reset();  // closes the pooled connections the server waits on
    server_.stop();
  }

  std::mutex held_mutex_;
  std::condition_variable held_cv_;
  bool released_ = false;
  testing::LoopbackHttpServer server_;
  std::unique_ptr<CurlLoop> loop_;
  Outcomes outcomes_;
};

// Submitters race each other and the loop thread for the multi handle: every
// transfer still completes exactly once.
TEST_F(CurlLoopTest, ConcurrentSubmittersEachCompleteOnce) {
  constexpr int kThreads = 6;
  constexpr int kEach = 30;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string name = std::to_string(t) + "/" + std::to_string(i);
        loop_->submit(std::make_unique<GetTransfer>(name, server_.url("/ok"), outcomes_));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(outcomes_.wait_for(kThreads * kEach));
  std::this_thread::sleep_for(50ms);  // a second completion would show now
  EXPECT_EQ(outcomes_.finished(), static_cast<size_t>(kThreads * kEach));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      std::string name = std::to_string(t) + "/" + std::to_string(i);
      EXPECT_EQ(outcomes_.completions(name), 1) << name;
      EXPECT_EQ(outcomes_.result(name), std::make_pair(CURLE_OK, false)) << name;
    }
  }
}

// A callback runs with the loop's lock held; a submit from there must not
// wait for that lock.
TEST_F(CurlLoopTest, SubmitFromInsideACallback) {
  CurlLoop* loop = loop_.get();
  std::string url = server_.url("/ok");
  loop_->submit(std::make_unique<GetTransfer>("outer", url, outcomes_, 0, [loop, url, this] {
    loop->submit(std::make_unique<GetTransfer>("inner", url, outcomes_));
  }));
  ASSERT_TRUE(outcomes_.wait_for(2));
  EXPECT_EQ(outcomes_.result("outer"), std::make_pair(CURLE_OK, false));
  EXPECT_EQ(outcomes_.result("inner"), std::make_pair(CURLE_OK, false));
}

// The loop sleeps in epoll; curl's time-out must still wake it. The server
// answers only when the test ends, so a loop that waited for socket activity
// would not finish the transfer within the wait.
TEST_F(CurlLoopTest, TimeoutsFireWhileTheLoopSleeps) {
  auto started = std::chrono::steady_clock::now();
  loop_->submit(std::make_unique<GetTransfer>("timed", server_.url("/held"), outcomes_, 300));
  ASSERT_TRUE(outcomes_.wait_for(1, 10s));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(outcomes_.result("timed"), std::make_pair(CURLE_OPERATION_TIMEDOUT, false));
  EXPECT_GE(took, 290ms);
}

// The CPU time of the whole process: reading it opens no descriptor that
// could take the number of a socket the loop is still letting go of.
std::chrono::nanoseconds process_cpu_time() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Each request is submitted as soon as the previous one completed, when the
// loop thread is still awake polling: handed over, every one completes.
TEST_F(CurlLoopTest, RequestsRightAfterACompletionAreHandedOver) {
  constexpr int kRequests = 60;
  for (int i = 0; i < kRequests; ++i) {
    loop_->submit(std::make_unique<GetTransfer>(std::to_string(i), server_.url("/ok"), outcomes_));
    ASSERT_TRUE(outcomes_.wait_for(i + 1)) << i;
    EXPECT_EQ(outcomes_.result(std::to_string(i)), std::make_pair(CURLE_OK, false)) << i;
  }
  // A post right after them still reaches the loop.
  std::mutex mutex;
  std::condition_variable cv;
  bool ran = false;
  loop_->post([&] {
    std::lock_guard lock(mutex);
    ran = true;
    cv.notify_all();
  });
  std::unique_lock lock(mutex);
  EXPECT_TRUE(cv.wait_for(lock, 2s, [&] { return ran; }));
}

// Polling follows activity only: a loop with nothing to do blocks.
TEST_F(CurlLoopTest, AnIdleLoopThreadDoesNotPoll) {
  loop_->submit(std::make_unique<GetTransfer>("one", server_.url("/ok"), outcomes_));
  ASSERT_TRUE(outcomes_.wait_for(1));
  std::this_thread::sleep_for(100ms);
  auto before = process_cpu_time();
  std::this_thread::sleep_for(400ms);
  // A polling loop thread alone would have used nearly all of it.
  EXPECT_LT(process_cpu_time() - before, 100ms);
}

TEST_F(CurlLoopTest, CancelAndShutdownCompleteAsCancelled) {
  uint64_t ticket =
      loop_->submit(std::make_unique<GetTransfer>("cancelled", server_.url("/slow"), outcomes_));
  loop_->submit(std::make_unique<GetTransfer>("running", server_.url("/slow"), outcomes_));
  std::this_thread::sleep_for(100ms);
  loop_->cancel(ticket);
  ASSERT_TRUE(outcomes_.wait_for(1, 2s));
  EXPECT_EQ(outcomes_.result("cancelled"), std::make_pair(CURLE_ABORTED_BY_CALLBACK, true));

  loop_->shutdown();
  EXPECT_EQ(outcomes_.result("running"), std::make_pair(CURLE_ABORTED_BY_CALLBACK, true));
  // After shutdown a submit completes at once, on the caller's thread.
  loop_->submit(std::make_unique<GetTransfer>("late", server_.url("/ok"), outcomes_));
  EXPECT_EQ(outcomes_.completions("late"), 1);
  EXPECT_EQ(outcomes_.result("late"), std::make_pair(CURLE_ABORTED_BY_CALLBACK, true));
}

}  // namespace
}  // namespace ravo::hub_http
